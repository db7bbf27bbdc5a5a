#pragma once

// The instruction text of every model step: the persona sentence with the
// user's style, the 44 working rules (stored text, embedded at build) and the
// tool catalogue; and the storing of a job's final answer in the chat.

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "mitarbeiter/speicher/speicher.hpp"

namespace kelvo::mitarbeiter {

inline constexpr std::string_view kPersonaSatz =
    "Du bist Kel, der persönliche Mitarbeiter innerhalb Fenra Kelvo. Sprich Deutsch. Stil: ";
inline constexpr std::string_view kWerkzeugeVorspann = "Verfügbare Werkzeuge: ";
// Appended after an invalid model answer.
inline constexpr std::string_view kKorrekturabsatz =
    "Die letzte Antwort war ungültig. Liefere einen vollständigen JSON-Schritt mit antwort, "
    "werkzeug und argumente (Argumente als JSON-Zeichenkette). Verwende exakt einen "
    "Werkzeugnamen aus dem Katalog oder einen leeren Namen für die fertige Antwort. Keine "
    "erneute Ankündigung; protokollierte Aktionen niemals wiederholen.";

// The 44 paragraphs, each ended by one line feed.
[[nodiscard]] std::string_view arbeitsregeln();

[[nodiscard]] std::string persona_prompt_bauen(std::string_view persoenlichkeit,
                                               const nlohmann::json& katalog);

// A blank text stores nothing; otherwise the untrimmed text as the job's
// assistant entry in the handle's conversation.
[[nodiscard]] Ergebnis<void> assistentennachricht_speichern(MitarbeiterDb& db, std::int64_t arbeit,
                                                            std::string_view text,
                                                            std::int64_t zeit);

}  // namespace kelvo::mitarbeiter
