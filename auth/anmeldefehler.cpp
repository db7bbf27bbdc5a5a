/*
 * Builds the sign-in errors and turns them into German sentences. The factories fill only the
 * fields their kind needs, and `text()` picks the sentence by `art` and reads the same fields
 * back, so the two must change together. `text()` copies `detail` and `beschreibung` in
 * unfiltered; a JSON reader's message therefore has to pass through `lesefehler_ohne_werte` before
 * it becomes a `detail`.
 */
#include "auth/anmeldefehler.hpp"

#include <algorithm>
#include <string_view>
#include <utility>

#include "platform/systemfehler.hpp"

namespace kelvo::auth {

namespace {
// Covers the text fields only; `sekunden` and `fehlernummer` stay 0 unless the factory sets them
// afterwards.
Anmeldefehler fehler(Anmeldefehler::Art art, std::string detail = {},
                     std::string beschreibung = {}) {
    Anmeldefehler f;
    f.art = art;
    f.detail = std::move(detail);
    f.beschreibung = std::move(beschreibung);
    return f;
}
}  // namespace

Anmeldefehler Anmeldefehler::nicht_erreichbar(std::string detail) {
    return fehler(Art::NichtErreichbar, std::move(detail));
}
// The code lands in `detail`, which `text()` prints in the parentheses.
Anmeldefehler Anmeldefehler::abgelehnt(std::string code, std::string beschreibung) {
    return fehler(Art::Abgelehnt, std::move(code), std::move(beschreibung));
}
Anmeldefehler Anmeldefehler::unlesbar(std::string detail) {
    return fehler(Art::Unlesbar, std::move(detail));
}
Anmeldefehler Anmeldefehler::fremder_rueckruf() { return fehler(Art::FremderRueckruf); }
Anmeldefehler Anmeldefehler::zeitablauf(std::uint64_t sekunden) {
    auto f = fehler(Art::Zeitablauf);
    f.sekunden = sekunden;
    return f;
}
Anmeldefehler Anmeldefehler::speicher(std::string detail) {
    return fehler(Art::Speicher, std::move(detail));
}
Anmeldefehler Anmeldefehler::kein_mandant(std::string adresse) {
    return fehler(Art::KeinMandant, std::move(adresse));
}
// `detail` stays empty on purpose of the rule in `text()`: only then is the number turned into the
// system's wording.
Anmeldefehler Anmeldefehler::ein_ausgabe(int fehlernummer) {
    auto f = fehler(Art::EinAusgabe);
    f.fehlernummer = fehlernummer;
    return f;
}

// The text should not be empty, or `text()` falls back to error number 0.
Anmeldefehler Anmeldefehler::ein_ausgabe_text(std::string text) {
    return fehler(Art::EinAusgabe, std::move(text));
}

// Keeps the kind and the expectation around the quoted value: "invalid type: integer `5`, expected
// a string" becomes "invalid type: integer, expected a string". A message without this prefix or
// without ", expected " comes back unchanged.
std::string lesefehler_ohne_werte(std::string text) {
    constexpr std::string_view praefix = "invalid type: ";
    if (!text.starts_with(praefix)) return text;
    const auto ende = text.find(", expected ", praefix.size());
    if (ende == std::string::npos) return text;
    // A view into `text`, which must stay unmodified until the result is put together.
    auto art = std::string_view(text).substr(praefix.size(), ende - praefix.size());
    // The kind ends at the first space followed by a backtick or a quote. With neither, both
    // searches give `npos` and the whole part stays, as for "null".
    art = art.substr(0, std::min(art.find(" `"), art.find(" \"")));
    return std::string(praefix) + std::string(art) + text.substr(ende);
}

std::string Anmeldefehler::text() const {
    switch (art) {
        case Art::NichtErreichbar:
            return "Anmeldedienst nicht erreichbar: " + detail;
        case Art::Abgelehnt:
            return "Anmeldung abgelehnt (" + detail + "): " + beschreibung;
        case Art::Unlesbar:
            return "Antwort des Anmeldedienstes unlesbar: " + detail;
        case Art::FremderRueckruf:
            return "Der Rückruf gehört nicht zu dieser Anmeldung und wurde verworfen.";
        case Art::Zeitablauf:
            return "Die Anmeldung wurde nicht innerhalb von " + std::to_string(sekunden) +
                   " Sekunden abgeschlossen.";
        case Art::Speicher:
            return "Anmeldespeicher: " + detail;
        case Art::KeinMandant:
            return "Aus '" + detail +
                   "' laesst sich kein Mandant ableiten. Bitte die vollstaendige Mailadresse "
                   "angeben.";
        case Art::EinAusgabe:
            return "Ein-/Ausgabe: " +
                   (detail.empty() ? platform::systemfehler_text(fehlernummer) : detail);
    }
    // Reached only if `art` holds a value outside the enumeration.
    return {};
}

}  // namespace kelvo::auth
