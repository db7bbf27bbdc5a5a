#pragma once

// The words by which a final answer of the co-worker says that a call went through, one list per
// kind of change; a card names its kind (`Werkzeugkarte::worte`, and the co-worker's own cards).
// Lower case, found anywhere in a sentence.

#include <span>
#include <string_view>

namespace kelvo::app::werkzeugruf {

struct Erledigtworte {
    std::span<const std::string_view> woerter;
};

inline constexpr std::string_view kVersandwoerter[] = {
    "gesendet",       "geschickt",   "versendet", "verschickt",   "abgeschickt", "unterwegs",
    "weitergeleitet", "beantwortet", "zugestellt", "rausgegangen", "ist raus"};
inline constexpr std::string_view kVerschiebewoerter[] = {
    "verschoben", "liegt jetzt", "liegen jetzt", "einsortiert", "abgelegt", "archiviert"};
inline constexpr std::string_view kEntfernwoerter[] = {"gelöscht", "entfernt", "papierkorb"};
inline constexpr std::string_view kVorgabewoerter[] = {
    "gemerkt",   "gespeichert", "notiert",     "festgehalten", "merke mir",
    "angepasst", "umgestellt",  "eingestellt", "angelegt"};
inline constexpr std::string_view kAllgemeinwoerter[] = {
    "verschoben", "angelegt",    "erstellt", "gespeichert",    "gelöscht",      "entfernt",
    "gesendet",   "versendet",   "umbenannt", "abgesagt",      "zugesagt",      "eingetragen",
    "geändert",   "weitergeleitet", "abgeschlossen", "erledigt", "bestätigt"};

inline constexpr Erledigtworte kVersandworte{kVersandwoerter};
inline constexpr Erledigtworte kVerschiebeworte{kVerschiebewoerter};
inline constexpr Erledigtworte kEntfernworte{kEntfernwoerter};
// The co-worker's own standing orders, rules, memory and settings.
inline constexpr Erledigtworte kVorgabeworte{kVorgabewoerter};
// A card that names none.
inline constexpr Erledigtworte kAllgemeinworte{kAllgemeinwoerter};

}  // namespace kelvo::app::werkzeugruf
