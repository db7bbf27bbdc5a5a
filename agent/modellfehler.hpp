#pragma once

// The error of every call to the language-model endpoint (chat and
// embeddings) and the token usage such a call reports.

#include <cstdint>
#include <string>

namespace kelvo::agent {

struct Verbrauch {
    std::uint32_t eingabe_token = 0;
    std::uint32_t ausgabe_token = 0;

    friend bool operator==(const Verbrauch&, const Verbrauch&) = default;
};

struct ModellFehler {
    enum class Kind {
        NichtErreichbar,  // no connection, no answer in time, unusable address
        Status,           // an answer with a status outside 200–299
        Unlesbar,         // an answer without the expected form
        KeinEndpunkt,     // no endpoint configured
    };

    Kind kind = Kind::KeinEndpunkt;
    // Status only: the HTTP status.
    std::uint16_t status = 0;
    // NichtErreichbar and Unlesbar: the description; Status: the body excerpt.
    std::string detail;
    // Unlesbar only: the tokens the rejected answer reported.
    Verbrauch verbrauch;

    [[nodiscard]] static ModellFehler nicht_erreichbar(std::string detail);
    [[nodiscard]] static ModellFehler mit_status(std::uint16_t status, std::string auszug);
    [[nodiscard]] static ModellFehler unlesbar(std::string detail, Verbrauch verbrauch = {});
    [[nodiscard]] static ModellFehler kein_endpunkt();

    // "Modell nicht erreichbar: …", "Modell meldet einen Fehler (…): …",
    // "Antwort des Modells unlesbar: …", "Kein Endpunkt eingerichtet".
    [[nodiscard]] std::string text() const;

    friend bool operator==(const ModellFehler&, const ModellFehler&) = default;
};

[[nodiscard]] std::string einbettfehler_text(const ModellFehler& fehler);

}  // namespace kelvo::agent
