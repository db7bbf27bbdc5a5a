#include "mitarbeiter/freigabe/freigabefehler.hpp"

#include <string>

#include "app/mail/regeln/regeln.hpp"

namespace kelvo::mitarbeiter {

namespace {

constexpr std::string_view kAbsenderAbgelehnt =
    "Die Mailregel wurde wegen einer ungültigen Absenderadresse nicht angelegt. Die tatsächliche "
    "E-Mail-Adresse muss zuerst aus einer passenden Mail gelesen werden.";

struct Vorschlag {
    std::int64_t arbeit, gespraech;
    std::string werkzeug, argumente, inhalt, status;
};

bool absender_abgelehnt(std::string_view werkzeug, const nlohmann::json& argumente,
                        const nlohmann::json& fehler) {
    if (werkzeug != "mail.create_rule" || !fehler.is_string()) return false;
    const auto& text = fehler.get_ref<const std::string&>();
    const auto* s = json_feld(argumente, "sender");
    const auto pruefung =
        app::absenderadresse_pruefen(s && s->is_string() ? s->get_ref<const std::string&>() : "");
    if (!pruefung && text.ends_with(pruefung.error())) return true;
    return text.find("(400): /me/mailFolders/inbox/messageRules:") != std::string::npos &&
           text.find("ErrorCode: 'InvalidAddress'") != std::string::npos &&
           text.find("Field: 'Condition.FromAddresses'") != std::string::npos;
}

}  // namespace

Ergebnis<void> record_approval_failure(store::Verbindung& v, std::int64_t aktion,
                                       const nlohmann::json& fehler, std::int64_t jetzt) {
    auto a = v.vorbereiten(
        "SELECT a.arbeit,a.gespraech,a.werkzeug,a.argumente,b.inhalt,b.status FROM aktionen a JOIN "
        "arbeit b ON b.id=a.arbeit AND b.gespraech=a.gespraech WHERE a.id=?");
    if (!a) return std::unexpected(a.error().text());
    a->binden(aktion);
    auto z = a->erste([](const store::Zeile& z) -> std::expected<Vorschlag, store::StoreError> {
        Vorschlag s;
        auto arbeit = z.i64(0);
        if (!arbeit) return std::unexpected(arbeit.error());
        auto gespraech = z.i64(1);
        if (!gespraech) return std::unexpected(gespraech.error());
        s.arbeit = *arbeit;
        s.gespraech = *gespraech;
        for (auto [i, ziel] : {std::pair{2, &s.werkzeug}, std::pair{3, &s.argumente},
                               std::pair{4, &s.inhalt}, std::pair{5, &s.status}}) {
            auto t = z.text(i);
            if (!t) return std::unexpected(t.error());
            *ziel = std::move(*t);
        }
        return s;
    });
    if (!z) return std::unexpected(z.error().text());
    if (!*z) return std::unexpected(std::string("Query returned no rows"));
    const auto& s = **z;
    auto argumente = json_lesen(s.argumente);
    if (!argumente) return std::unexpected(argumente.error());
    const bool abgelehnt = absender_abgelehnt(s.werkzeug, *argumente, fehler);
    nlohmann::json ergebnis = fehler;
    std::string art = "approval_execution", meldung;
    if (abgelehnt) {
        ergebnis = {{"fehler", kAbsenderAbgelehnt},
                    {"ausgefuehrt", false},
                    {"failureKind", "validation"},
                    {"providerError", fehler}};
        art = "provider_validation";
        meldung = kAbsenderAbgelehnt;
    } else {
        meldung =
            s.werkzeug + ": " +
            (fehler.is_string() ? fehler.get<std::string>()
                                : std::string("Das Ergebnis der Aktion ist unklar")) +
            ". Der Ausgang muss geprüft werden; die Aktion wird nicht automatisch wiederholt.";
    }
    auto t = store::Transaktion::beginnen(v, store::Transaktion::Art::Immediate);
    if (!t) return std::unexpected(t.error().text());
    if (auto r = v.ausfuehren("UPDATE aktionen SET status=?,ergebnis=? WHERE id=? AND gespraech=?",
                              std::string(abgelehnt ? "failed" : "ausgang_pruefen"),
                              json_text(ergebnis), aktion, s.gespraech);
        !r)
        return std::unexpected(r.error().text());
    if (s.status == "freigabe") {
        auto inhalt = json_lesen(s.inhalt);
        if (!inhalt) return std::unexpected(inhalt.error());
        // Every job is stored with an object; anything else leaves all as it was.
        if (!inhalt->is_object())
            return std::unexpected(std::string("Der gespeicherte Auftrag ist kein JSON-Objekt."));
        auto dialog = inhalt->contains("dialog") && (*inhalt)["dialog"].is_array()
                          ? (*inhalt)["dialog"]
                          : nlohmann::json::array();
        dialog.push_back({{"werkzeug", s.werkzeug}, {"argumente", *argumente}});
        dialog.push_back({{"ergebnis", ergebnis}});
        (*inhalt)["dialog"] = std::move(dialog);
        (*inhalt)["failure"] = {{"kind", art}, {"message", meldung}, {"time", jetzt}};
        inhalt->erase("ausstehend");
        if (auto r = v.ausfuehren(
                "UPDATE arbeit SET status='fehler',inhalt=? WHERE id=? AND gespraech=? AND "
                "status='freigabe'",
                json_text(*inhalt), s.arbeit, s.gespraech);
            !r)
            return std::unexpected(r.error().text());
        if (auto r = v.ausfuehren(
                "INSERT INTO nachrichten(rolle,text,zeit,gespraech) VALUES('job',?,?,?)",
                json_text({{"jobId", s.arbeit}}), jetzt, s.gespraech);
            !r)
            return std::unexpected(r.error().text());
    }
    if (auto c = t->commit(); !c) return std::unexpected(c.error().text());
    return {};
}

}  // namespace kelvo::mitarbeiter
