#include "agent/modellfehler.hpp"

#include <fmt/format.h>

namespace kelvo::agent {

ModellFehler ModellFehler::nicht_erreichbar(std::string detail) {
    return {Kind::NichtErreichbar, 0, std::move(detail), {}};
}

ModellFehler ModellFehler::mit_status(std::uint16_t status, std::string auszug) {
    return {Kind::Status, status, std::move(auszug), {}};
}

ModellFehler ModellFehler::unlesbar(std::string detail, Verbrauch verbrauch) {
    return {Kind::Unlesbar, 0, std::move(detail), verbrauch};
}

ModellFehler ModellFehler::kein_endpunkt() { return {Kind::KeinEndpunkt, 0, {}, {}}; }

std::string ModellFehler::text() const {
    switch (kind) {
        case Kind::NichtErreichbar:
            return fmt::format("Modell nicht erreichbar: {}", detail);
        case Kind::Status:
            return fmt::format("Modell meldet einen Fehler ({}): {}", status, detail);
        case Kind::Unlesbar:
            return fmt::format("Antwort des Modells unlesbar: {}", detail);
        case Kind::KeinEndpunkt:
            break;
    }
    return "Kein Endpunkt eingerichtet";
}

std::string einbettfehler_text(const ModellFehler& fehler) { return fehler.text(); }

}  // namespace kelvo::agent
