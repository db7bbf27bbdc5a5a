// The mail preference and signature tools: AI scope and desktop notifications per account,
// and the user's signature list. Local settings only.

#include <utility>

#include "app/ki_umfang.hpp"
#include "app/komposition/signatur_wahl.hpp"
#include "app/komposition/signaturen.hpp"
#include "app/konten/einstellungen.hpp"
#include "app/werkzeuge/mailwerkzeuge/koerper.hpp"
#include "core/versuch.hpp"

namespace kelvo::app::werkzeugruf {

using nlohmann::json;

namespace {

namespace j = core::json;

// The setter hands these same arguments on to the reading tool, which parses them as Postfach, so
// that record has to accept the extra fields.
struct Einstellungen {
    std::string konto;
    // Absent leaves the stored scope alone, while the word "inherit" writes an empty one.
    std::optional<std::string> aiScope;
    std::optional<bool> notifications;
    std::optional<bool> globalNotifications;
    static constexpr auto json_fields() {
        using A = Einstellungen;
        return j::record("Einstellungen", j::field("konto", &A::konto, pflichtfeld),
                         j::field("aiScope", &A::aiScope),
                         j::field("notifications", &A::notifications),
                         j::field("globalNotifications", &A::globalNotifications))
            .lenient();
    }
};

// Gives an explicit null for no signature, so the answer keeps its key either way.
json signatur_oder_null(const std::optional<SignaturDto>& s) {
    return s ? core::json::to_value(*s) : json(nullptr);
}

}  // namespace

Mailwerkzeugantwort einstellungen_lesen_werkzeug(store::Store& s, const json& a) {
    KELVO_VERSUCH(auto postfach, argumente_lesen<Postfach>(a));
    const std::string& konto = postfach.konto;
    KELVO_SCHRITT(postfach_eingerichtet_pruefen(s, konto));
    // The account's own scope may be empty; the effective one below is the scope that applies.
    // Both are reported, so an inherited scope can be told from a chosen one.
    KELVO_VERSUCH(auto eigen, ki_umfang_lesen(s, konto));
    KELVO_VERSUCH(auto wirksam, ki_umfang_wirksam(s.db(), konto));
    KELVO_VERSUCH(bool meldungen, meldungen_an_fuer_konto(s, konto));
    KELVO_VERSUCH(bool global, meldungen_global_lesen(s));
    return json{{"aiScope", eigen ? json(ki_umfang_text(*eigen)) : json(nullptr)},
                {"effectiveAiScope", ki_umfang_text(wirksam)},
                {"notifications", meldungen},
                {"globalNotifications", global}};
}

// The scope word is checked before the first write; the writes are separate, so a later
// failure leaves the earlier ones done.
Mailwerkzeugantwort einstellungen_setzen_werkzeug(store::Store& s, const json& a, std::int64_t) {
    KELVO_VERSUCH(auto e, argumente_lesen<Einstellungen>(a));
    const std::string& konto = e.konto;
    KELVO_SCHRITT(postfach_eingerichtet_pruefen(s, konto));
    // "off" fills umfang with Aus. "inherit" passes the last test with umfang still empty, and
    // that empty value is written. A word such as "on" matches nothing and ends the call before
    // any write.
    if (const auto& wort = e.aiScope) {
        std::optional<KiUmfang> umfang;
        if (*wort == "off")
            umfang = KiUmfang::Aus;
        else if (*wort == "on_request")
            umfang = KiUmfang::Knopf;
        else if (*wort == "full")
            umfang = KiUmfang::Voll;
        else if (*wort != "inherit")
            return meldung("Unbekannter KI-Umfang.");
        KELVO_SCHRITT(ki_umfang_schreiben(s, konto, umfang));
    }
    // The test asks whether the field was given, not whether it is true, so a given false is
    // written and an absent field writes nothing.
    if (e.notifications) KELVO_SCHRITT(meldungen_an_schreiben(s, konto, *e.notifications));
    if (e.globalNotifications) KELVO_SCHRITT(meldungen_global_schreiben(s, *e.globalNotifications));
    // Answers with the state read back from the store, so the caller also sees the values it did
    // not set.
    return einstellungen_lesen_werkzeug(s, a);
}

Mailwerkzeugantwort signaturen_auflisten_werkzeug(store::Store& s, const json& a) {
    // The list is loaded before the arguments are read, so a failing store is reported ahead of a
    // missing account.
    KELVO_VERSUCH(auto liste, signaturen_laden(s));
    KELVO_VERSUCH(auto postfach, argumente_lesen<Postfach>(a));
    const std::string& konto = postfach.konto;
    json alle = json::array();
    for (const auto& sig : liste) alle.push_back(core::json::to_value(sig));
    // The flag asks for the default of a new message here and of a reply below. No signature is a
    // valid result and becomes null; only an error ends the call.
    auto neu = signatur_waehlen(liste, konto, false, std::nullopt);
    if (!neu) return meldung(std::move(neu.error()));
    auto antwort = signatur_waehlen(liste, konto, true, std::nullopt);
    if (!antwort) return meldung(std::move(antwort.error()));
    return json{{"signatures", std::move(alle)},
                {"newDefault", signatur_oder_null(*neu)},
                {"replyDefault", signatur_oder_null(*antwort)}};
}

Mailwerkzeugantwort signaturen_speichern_werkzeug(store::Store& s, const json& a) {
    auto liste = core::json::argument<std::vector<SignaturDto>>(a, "signatures");
    // A list that cannot be read is refused before the store is touched.
    if (!liste) return meldung("Ungültige Signaturliste.");
    KELVO_SCHRITT(signaturen_speichern(s, *liste));
    return json{{"saved", true}};
}

}  // namespace kelvo::app::werkzeugruf
