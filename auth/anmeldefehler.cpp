#include "auth/anmeldefehler.hpp"

#include <utility>

#include "platform/systemfehler.hpp"

namespace kelvo::auth {

namespace {
Anmeldefehler fehler(Anmeldefehler::Art art, std::string detail = {}, std::string beschreibung = {}) {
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
Anmeldefehler Anmeldefehler::ein_ausgabe(int fehlernummer) {
    auto f = fehler(Art::EinAusgabe);
    f.fehlernummer = fehlernummer;
    return f;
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
            return "Ein-/Ausgabe: " + platform::systemfehler_text(fehlernummer);
    }
    return {};
}

}  // namespace kelvo::auth
