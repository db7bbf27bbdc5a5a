/*
 * Keeps a planned mail call tied to the mail its job is about. The check compares the call's
 * arguments with the job's `kontext` and stops at the first mismatch with a text for the model; on
 * the way it writes the source account into the arguments. The second function records such a
 * refusal in the job's payload, where the count and the dialog carry over from one attempt to the
 * next, and turns the third one into a final failure.
 */
#include "mitarbeiter/mail/pruefung.hpp"

#include <algorithm>
#include <array>

#include "app/werkzeugruf/werkzeugtabelle.hpp"
#include "core/json_felder.hpp"
#include "core/text.hpp"
#include "mitarbeiter/mail/vorbereitung.hpp"
#include "mitarbeiter/werkzeuge/mitarbeiterkarte.hpp"
#include "platform/text.hpp"

namespace kelvo::mitarbeiter {

namespace {

using nlohmann::json;

const json& wert(const json& o, std::string_view schluessel) { return argumentwert(o, schluessel); }

}  // namespace

std::optional<std::string> mailbezug_pruefen(std::string_view werkzeug, const json& inhalt,
                                             json& argumente) {
    const auto* karte = app::werkzeugruf::kern_werkzeugdefinition_finden(werkzeug);
    // Tools that are unknown or not marked for this check pass untouched, as do jobs whose context
    // is not a mail; their arguments are not changed.
    if (!karte || !karte->quellmail_pruefen) return std::nullopt;
    const json& kontext = wert(inhalt, "kontext");
    if (wert(kontext, "art") != json("mail")) return std::nullopt;
    const json& quellkonto = wert(kontext, "konto");
    if (!quellkonto.is_string() || quellkonto.get_ref<const std::string&>().empty())
        return std::string(kQuellpostfachFehlt);
    const std::string& quelle = quellkonto.get_ref<const std::string&>();
    // Only an account that is given and differs is refused. Case is ignored for ASCII letters, so
    // "K" passes for "k"; a missing, empty or non-text account passes as well and is filled in
    // further down.
    if (const json& k = wert(argumente, "konto");
        k.is_string() && !k.get_ref<const std::string&>().empty() &&
        !platform::gleich_ohne_ascii_gross(k.get_ref<const std::string&>(), quelle))
        return "Die Quellmail gehört zum Postfach " + quelle +
               ". Die Aktion für ein anderes Postfach wurde nicht ausgeführt. Verwende das "
               "Quellpostfach; für einen abweichenden Absender zuerst im Chat nachfragen.";
    const json& kennung = wert(kontext, "kennung");
    // Either reference may be absent, but one that is given must equal the source id exactly. If
    // the context has no text id, any given reference is refused.
    for (const char* schluessel : {"antwortAuf", "weiterleitungVon"}) {
        const auto bezug = core::json::nichtleerer_text(argumente, schluessel);
        if (bezug && !(kennung.is_string() && kennung.get_ref<const std::string&>() == *bezug))
            return std::string(kBezugPasstNicht);
    }
    // When the job intends a reply, a text `id` must name the source mail too. Calls that revise
    // are exempt, and an `id` that is missing or no text is let through.
    if (karte->mailschreiben != app::werkzeugruf::Mailschreiben::Ueberarbeitung &&
        antwortabsicht(inhalt)) {
        const json& id = wert(argumente, "id");
        if (id.is_string() && !(kennung.is_string() && kennung == id))
            return std::string(kKennungPasstNicht);
    }
    // Also settles the spelling: "K" becomes the source's "k". This happens before the rule checks
    // below, so a refused rule call already has the changed account; whoever records the model's
    // own arguments must keep a copy from before this call.
    if (argumente.is_object()) argumente["konto"] = quelle;
    if (kernvorschau(werkzeug) == app::werkzeugruf::Vorschau::Regel) {
        // The sender is compared only if the context knows one; then the rule must name it, with
        // ASCII case ignored.
        if (const json& absender = wert(kontext, "senderEmail"); absender.is_string()) {
            const json& s = wert(argumente, "sender");
            if (!s.is_string() ||
                !platform::gleich_ohne_ascii_gross(s.get_ref<const std::string&>(),
                                                   absender.get_ref<const std::string&>()))
                return std::string(kAbsenderPasstNicht);
        }
        const auto teil = core::json::nichtleerer_text(argumente, "subjectContains");
        if (!teil) return std::string(kBetreffteilFehlt);
        // The part must occur in the source mail's title, both in lower case: for "AW: Lieferung
        // 12" the part "lieferung" passes and "Rechnung" is refused. A context without a text
        // title refuses every part.
        const json& titel = wert(kontext, "titel");
        if (!titel.is_string() ||
            core::klein(titel.get_ref<const std::string&>()).find(core::klein(*teil)) ==
                std::string::npos)
            return std::string(kBetreffPasstNicht);
    }
    return std::nullopt;
}

std::optional<kontext::Mitarbeiterfehler> mailvorbereitung_abgewiesen_vermerken(
    json& inhalt, std::string_view werkzeug, const json& argumente, std::string_view abweisung) {
    const json& bisher = wert(inhalt, "mailPreparationErrors");
    // A missing, negative or non-integer count is read as 0, so the first refusal always gives 1.
    // The sum is taken before the write below, because `bisher` may refer into the same object.
    const std::int64_t zahl =
        (bisher.is_number_integer() && bisher.get<std::int64_t>() >= 0 ? bisher.get<std::int64_t>()
                                                                       : 0) +
        1;
    inhalt["mailPreparationErrors"] = zahl;
    // The dialog must already be an array, since appending to null would silently start a new one.
    // The refusal has been counted by then.
    if (!wert(inhalt, "dialog").is_array()) return kontext::Mitarbeiterfehler(kArbeitsdialogFehlt);
    // The deferred call was this one; the correction comes from the model.
    inhalt.erase("ausstehend");
    // Call and result are appended as a pair in this order, on the third refusal too, so the
    // dialog is complete even when the job ends.
    inhalt["dialog"].push_back({{"argumente", argumente}, {"werkzeug", werkzeug}});
    inhalt["dialog"].push_back({{"ergebnis",
                                 {{"ausgefuehrt", false},
                                  {"fehler", abweisung},
                                  {"hint", kMailKorrekturHinweis},
                                  {"recoverable", true}}}});
    // Counts 1 and 2 let the job go on, 3 and above end it. Nothing here resets the count, so
    // refusals of different calls add up.
    if (zahl < 3) return std::nullopt;
    return kontext::Mitarbeiterfehler(kontext::Fehlerart::mailvorbereitung,
                                      std::string(kMailNachDreiVersuchen) + std::string(abweisung) +
                                          " Es wurde nichts gespeichert oder versendet.");
}

}  // namespace kelvo::mitarbeiter
