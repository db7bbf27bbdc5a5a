#pragma once

// The error of every call to the language-model endpoint (chat and
// embeddings) and the token usage such a call reports.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace kelvo::agent {

struct Verbrauch {
    std::uint32_t eingabe_token = 0;
    std::uint32_t ausgabe_token = 0;

    friend bool operator==(const Verbrauch&, const Verbrauch&) = default;
};

struct ModellFehler {
    enum class Kind {
        NichtErreichbar,  // no connection, no answer in time, unusable address
        Fehlermeldung,    // an answer with a status outside 200–299
        Unlesbar,         // an answer without the expected form
        KeinEndpunkt,     // no endpoint configured
    };

    Kind kind = Kind::KeinEndpunkt;
    // Fehlermeldung only: the HTTP status.
    std::uint16_t status = 0;
    // NichtErreichbar and Unlesbar: the description; Fehlermeldung: the diagnosis.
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

// The error of an assistant task or a writing-help run: the answer was valid
// JSON without the content the task needs, or the model call failed.
struct FormFehler {
    std::string text;
    Verbrauch verbrauch;
    friend bool operator==(const FormFehler&, const FormFehler&) = default;
};
using AssistFehler = std::variant<FormFehler, ModellFehler>;
[[nodiscard]] std::string assistfehler_text(const AssistFehler& fehler);

// The advice for an error answer of the endpoint (status outside 200–299).
[[nodiscard]] std::string http_fehler_deuten(std::uint16_t status, std::string_view body);
// The advice for an answer without text; `gedacht` when thinking text arrived.
[[nodiscard]] std::string leere_antwort_deuten(const std::optional<std::string>& finish_reason,
                                               bool gedacht);

}  // namespace kelvo::agent
