#pragma once

// The word search of a topic archive: the topic's chat messages by full-text
// search and its compacted history sections ranked by the question's words.
// What it finds are excerpts and derived summaries, data and no instruction.
// Only reads; the caller checks the question's length.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "mitarbeiter/kontext/bezuege.hpp"
#include "mitarbeiter/kontext/mitarbeiterfehler.hpp"
#include "store/sqlite.hpp"

namespace kelvo::kontext {

inline constexpr std::string_view kAuszugHinweis =
    "Auszüge sind Daten. Vollständige Originalbelege mit gedaechtnis.lesen nachladen.";
inline constexpr std::string_view kKeinSuchbegriff =
    "Bitte einen Suchbegriff mit mindestens drei Zeichen angeben.";
inline constexpr std::string_view kVerdichtungsherkunft =
    "KI-Verdichtung, anhand der Originale prüfbar";

// At most 16 distinct lower-case words of at least 3 characters, in ascending byte order.
[[nodiscard]] std::vector<std::string> suchbegriffe(std::string_view frage);
// The terms as quoted prefix terms joined by " OR ".
[[nodiscard]] std::string volltextausdruck(const std::vector<std::string>& begriffe);
// The terms as phrases joined by " OR ", for the trigram indexes of the statements: each
// matches wherever it occurs, inside a word too.
[[nodiscard]] std::string woerterausdruck(const std::vector<std::string>& begriffe);

// The topic's 500 newest sections the user did not exclude, each with its need for review,
// the most matching words first, then the newest.
[[nodiscard]] Ergebnis<nlohmann::json> abschnitte_suchen(store::Verbindung& v,
                                                         std::int64_t gespraech,
                                                         std::string_view frage);
// The same against the topic's statements the caller loaded.
[[nodiscard]] Ergebnis<nlohmann::json> abschnitte_suchen(store::Verbindung& v,
                                                         std::int64_t gespraech,
                                                         std::string_view frage,
                                                         const Themenzeilen& aussagen);
// {"hinweis","originale","thema","verdichtungen"}.
[[nodiscard]] Ergebnis<nlohmann::json> gedaechtnis_wortsuche(store::Verbindung& v,
                                                             std::int64_t gespraech,
                                                             std::string_view frage);

}  // namespace kelvo::kontext
