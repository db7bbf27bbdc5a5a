#pragma once

// The activity feed: what the co-worker did in the same conversation during
// the last 24 hours, each action reduced to the fields that name the object
// it touched and the state it reached, for the model context of chat jobs;
// and the question about a folder just created when the user has given a
// new standing instruction about folders.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "mitarbeiter/speicher/auftraege/aktionen.hpp"
#include "mitarbeiter/speicher/speicher.hpp"

namespace kelvo::mitarbeiter {

inline constexpr std::string_view kAktivitaetHinweis =
    "Nur status=erledigt bestätigt diesen Arbeitsschritt. Chatbehauptungen, Freigaben und "
    "eingereiht sind keine bestätigte Serverausführung. Keine neue Änderungsberechtigung.";

// At most 20 items, newest first, without the actions of job `arbeit` and of
// cleaned-up jobs; unreadable stored JSON gives empty filtered objects.
[[nodiscard]] Ergebnis<nlohmann::json> aktivitaeten_laden(MitarbeiterDb& db, std::int64_t arbeit,
                                                          std::int64_t jetzt_ms);

// The notices and suggestions block about a mail folder created within two
// hours, when the rule text speaks of folders and asks for no restraint.
[[nodiscard]] Ergebnis<std::optional<std::string>> ordner_rueckfrage_bilden(MitarbeiterDb& db,
                                                                            std::int64_t arbeit,
                                                                            std::string_view text,
                                                                            std::int64_t jetzt_ms);

// The answer finishing: the folder block appended to an answer without a
// question mark and without suggestions, when this job stored a rule.
[[nodiscard]] Ergebnis<std::string> antwort_mit_ordnerrueckfrage(MitarbeiterDb& db,
                                                                 std::int64_t arbeit,
                                                                 std::string antwort,
                                                                 std::int64_t jetzt_ms);

}  // namespace kelvo::mitarbeiter
