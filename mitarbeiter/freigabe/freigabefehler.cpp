/*
 * Records the failure of an approved action in its row and, while the loaded status is still
 * `freigabe`, in the job that proposed it, both in one transaction. The two public recorders share
 * fehlschlag_festhalten and differ in how the kind of failure is found: a fresh one is judged by
 * the approved arguments, a stored one by gespeicherten_fehlschlag_lesen. That kind selects the
 * action's new status, the stored result and the message.
 */
#include "mitarbeiter/freigabe/freigabefehler.hpp"

#include <functional>
#include <string>

#include "app/mail/regeln/regeln.hpp"
#include "core/json_felder.hpp"
#include "mitarbeiter/freigabe/freigaben.hpp"
#include "mitarbeiter/speicher/auftraege/aktionen.hpp"
#include "mitarbeiter/speicher/auftraege/auftraege.hpp"
#include "mitarbeiter/werkzeuge/mitarbeiterkarte.hpp"

namespace kelvo::mitarbeiter {

namespace {

constexpr std::string_view kAbsenderAbgelehnt =
    "Die Mailregel wurde wegen einer ungültigen Absenderadresse nicht angelegt. Die tatsächliche "
    "E-Mail-Adresse muss zuerst aus einer passenden Mail gelesen werden.";
// Written into the action's result and read back by gespeicherten_fehlschlag_lesen. After a
// rename, rows already stored would fall through to the checks of arguments and text.
constexpr std::string_view kFehlschlagsart = "failureKind";
constexpr std::string_view kAbgelehntArt = "validation";

// Applies to rule tools alone; for other tools the sender is not looked at. A missing or non-text
// `sender` goes to the address check as empty text.
bool absender_ungueltig(std::string_view werkzeug, const nlohmann::json& argumente) {
    if (kernvorschau(werkzeug) != app::werkzeugruf::Vorschau::Regel) return false;
    const auto* s = core::json::feld(argumente, "sender");
    return !app::absenderadresse_pruefen(s && s->is_string() ? s->get_ref<const std::string&>()
                                                             : "");
}

// `werkzeugdaten`: whether the tool's data named nothing it could use; none where that is not
// known (a failure stored earlier as its text).
Ergebnis<void> fehlschlag_festhalten(
    store::Verbindung& v, std::int64_t aktion, const nlohmann::json& fehler,
    const std::function<Fehlschlag(std::string_view, const nlohmann::json&)>& art_bestimmen,
    std::optional<bool> werkzeugdaten, std::int64_t jetzt) {
    auto s = vorgeschlagene_aktion_laden(v, aktion);
    if (!s) return std::unexpected(s.error());
    auto argumente = json_lesen(s->argumente);
    if (!argumente) return std::unexpected(argumente.error());
    // The kind is settled before the transaction begins, from the stored arguments and not from
    // the caller's.
    const bool abgelehnt = art_bestimmen(s->werkzeug, *argumente) == Fehlschlag::absender_abgelehnt;
    nlohmann::json ergebnis = fehler;
    std::string art = "approval_execution", meldung;
    if (abgelehnt) {
        // The refusal is stored with its kind, so a later reading need not search the text again;
        // the raw error is kept beside it.
        ergebnis = {{"fehler", kAbsenderAbgelehnt},
                    {"ausgefuehrt", false},
                    {kFehlschlagsart, kAbgelehntArt},
                    {"providerError", fehler}};
        art = "provider_validation";
        meldung = kAbsenderAbgelehnt;
    } else {
        // With the tool mail.senden and the error "timeout" this starts "mail.senden: timeout. Der
        // Ausgang muss geprüft werden". An error that is not text is replaced by the general
        // phrase.
        meldung =
            s->werkzeug + ": " +
            (fehler.is_string() ? fehler.get<std::string>()
                                : std::string("Das Ergebnis der Aktion ist unklar")) +
            ". Der Ausgang muss geprüft werden; die Aktion wird nicht automatisch wiederholt.";
    }
    auto t = store::Transaktion::beginnen(v, store::Transaktion::Art::Immediate);
    if (!t) return kontext::aus_speicher(t.error());
    // The action's outcome is written whatever the loaded status is; the job below is touched only
    // for `freigabe`. Returning before the commit gives up both writes.
    if (auto r = aktionsausgang_speichern(v, aktion, s->gespraech,
                                          abgelehnt ? "failed" : "ausgang_pruefen",
                                          json_kompakt(ergebnis));
        !r)
        return r;
    if (s->status == "freigabe") {
        auto inhalt = json_lesen(s->inhalt);
        if (!inhalt) return std::unexpected(inhalt.error());
        // Every job is stored with an object; anything else leaves all as it was.
        if (!inhalt->is_object())
            return kontext::ohne_art(std::string("Der gespeicherte Auftrag ist kein JSON-Objekt."));
        // A missing dialog, or one that is no array, is replaced by an empty one, so that the two
        // entries below can be appended.
        auto dialog = inhalt->contains("dialog") && (*inhalt)["dialog"].is_array()
                          ? (*inhalt)["dialog"]
                          : nlohmann::json::array();
        // Call first, then result: the stage report reads the dialog in this order.
        dialog.push_back({{"werkzeug", s->werkzeug},
                          {"argumente", argumente_fuer_modell(*argumente)},
                          {"aktion", aktion}});
        dialog.push_back({{"ergebnis", ergebnis}});
        (*inhalt)["dialog"] = std::move(dialog);
        (*inhalt)["failure"] = {{"kind", art}, {"message", meldung}, {"time", jetzt}};
        // An unknown value leaves the field out instead of storing false. Since `failure` was just
        // replaced as a whole, no older value remains.
        if (werkzeugdaten) (*inhalt)["failure"][kWerkzeugdatenFeld] = *werkzeugdaten;
        inhalt->erase("ausstehend");
        if (auto r = wartende_arbeit_mit_fehler_schliessen(v, s->arbeit, s->gespraech,
                                                           json_kompakt(*inhalt), jetzt);
            !r)
            return r;
    }
    if (auto c = t->commit(); !c) return kontext::aus_speicher(c.error());
    return {};
}

}  // namespace

Fehlschlag gespeicherten_fehlschlag_lesen(std::string_view werkzeug,
                                          const nlohmann::json& argumente,
                                          const nlohmann::json& gespeichert) {
    // A stored kind settles the matter before the arguments are looked at; a text other than
    // `validation` means unclear.
    if (const auto* art =
            gespeichert.is_object() ? core::json::textfeld(gespeichert, kFehlschlagsart) : nullptr)
        return *art == kAbgelehntArt ? Fehlschlag::absender_abgelehnt : Fehlschlag::ausgang_unklar;
    if (absender_ungueltig(werkzeug, argumente)) return Fehlschlag::absender_abgelehnt;
    // Rows stored without a kind: Microsoft Graph's refusal of the sender.
    if (kernvorschau(werkzeug) != app::werkzeugruf::Vorschau::Regel || !gespeichert.is_string())
        return Fehlschlag::ausgang_unklar;
    const auto& text = gespeichert.get_ref<const std::string&>();
    // All three fragments must occur. If one is missing the outcome stays unclear, and the user is
    // asked to check instead of being told that nothing changed.
    const bool graph =
        text.find("(400): /me/mailFolders/inbox/messageRules:") != std::string::npos &&
        text.find("ErrorCode: 'InvalidAddress'") != std::string::npos &&
        text.find("Field: 'Condition.FromAddresses'") != std::string::npos;
    return graph ? Fehlschlag::absender_abgelehnt : Fehlschlag::ausgang_unklar;
}

Ergebnis<void> record_approval_failure(store::Verbindung& v, std::int64_t aktion,
                                       const Mitarbeiterfehler& fehler, std::int64_t jetzt) {
    // The error text is passed on as a JSON string and so appears in the message. Its `art` only
    // sets the tool data flag and has no part in choosing the kind.
    return fehlschlag_festhalten(
        v, aktion, fehler.text,
        [](std::string_view werkzeug, const nlohmann::json& argumente) {
            return absender_ungueltig(werkzeug, argumente) ? Fehlschlag::absender_abgelehnt
                                                           : Fehlschlag::ausgang_unklar;
        },
        fehler.art == Fehlerart::werkzeugdaten, jetzt);
}

Ergebnis<void> record_stored_approval_failure(store::Verbindung& v, std::int64_t aktion,
                                              const nlohmann::json& gespeichert,
                                              std::int64_t jetzt) {
    // The stored value serves twice: as the error to record and, through the lambda, as the source
    // of its kind. The lambda may hold it by reference because it is called before this function
    // returns.
    return fehlschlag_festhalten(
        v, aktion, gespeichert,
        [&](std::string_view werkzeug, const nlohmann::json& argumente) {
            return gespeicherten_fehlschlag_lesen(werkzeug, argumente, gespeichert);
        },
        std::nullopt, jetzt);
}

}  // namespace kelvo::mitarbeiter
