#pragma once

// The words by which a final answer of the co-worker says that a call went through, one list per
// kind of change; a card names its kind (`Werkzeugkarte::worte`, and the co-worker's own cards).
// Lower case, found anywhere in a sentence. Beside them the stems by which a user asks for such
// a change (the start of a word) and what the answer says when a job made none of it.

#include <span>
#include <string_view>

namespace kelvo::app::werkzeugruf {

struct Erledigtworte {
    std::span<const std::string_view> woerter;
    std::span<const std::string_view> auftrag{};
    std::string_view nichts{};  // empty: what the journal confirms
};

inline constexpr std::string_view kVersandwoerter[] = {
    "gesendet",       "geschickt",   "versendet",  "verschickt",   "abgeschickt", "unterwegs",
    "weitergeleitet", "beantwortet", "zugestellt", "rausgegangen", "ist raus"};
inline constexpr std::string_view kVerschiebewoerter[] = {
    "verschoben", "liegt jetzt", "liegen jetzt", "einsortiert", "abgelegt", "archiviert"};
inline constexpr std::string_view kEntfernwoerter[] = {"gelöscht", "entfernt", "papierkorb"};
inline constexpr std::string_view kVorgabewoerter[] = {"gemerkt",      "gespeichert", "notiert",
                                                       "festgehalten", "merke mir",   "angepasst",
                                                       "umgestellt",   "eingestellt", "angelegt"};
inline constexpr std::string_view kAllgemeinwoerter[] = {
    "verschoben", "angelegt",       "erstellt",      "gespeichert", "gelöscht", "entfernt",
    "gesendet",   "versendet",      "umbenannt",     "abgesagt",    "zugesagt", "eingetragen",
    "geändert",   "weitergeleitet", "abgeschlossen", "erledigt",    "bestätigt"};

inline constexpr std::string_view kVersandauftrag[] = {
    "schick", "send", "antworte", "schreib", "leite", "weiterleit", "verschick"};
inline constexpr std::string_view kVerschiebeauftrag[] = {"verschieb",  "leg",     "ablegen",
                                                          "einsortier", "sortier", "archivier"};
inline constexpr std::string_view kEntfernauftrag[] = {"lösch", "entfern", "wirf"};
inline constexpr std::string_view kVorgabeauftrag[] = {"merk", "notier", "künftig", "stell"};

inline constexpr Erledigtworte kVersandworte{kVersandwoerter, kVersandauftrag,
                                             "Ich habe nichts gesendet."};
inline constexpr Erledigtworte kVerschiebeworte{kVerschiebewoerter, kVerschiebeauftrag,
                                                "Ich habe nichts verschoben."};
inline constexpr Erledigtworte kEntfernworte{kEntfernwoerter, kEntfernauftrag,
                                             "Ich habe nichts gelöscht."};
// The co-worker's own standing orders, rules, memory and settings.
inline constexpr Erledigtworte kVorgabeworte{kVorgabewoerter, kVorgabeauftrag,
                                             "Ich habe nichts gespeichert."};
// A card that names none.
inline constexpr Erledigtworte kAllgemeinworte{kAllgemeinwoerter};

}  // namespace kelvo::app::werkzeugruf
