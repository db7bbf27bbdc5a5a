#pragma once

// The settings questions per area (`rueckfragen`: the wish, due time, use and snapshot) and the
// questions asked (`rueckfragen_fragen`). Every statement acts in the caller's transaction.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "mitarbeiter/speicher/speicher.hpp"

namespace kelvo::mitarbeiter {

// The stored areas with the fingerprint of their settings snapshot.
[[nodiscard]] Ergebnis<std::vector<std::pair<std::string, std::string>>> rueckfragen_abdruecke(
    MitarbeiterDb& db);
// The area's first record; an area already there stays as it is.
[[nodiscard]] Ergebnis<void> rueckfragenbereich_eintragen(MitarbeiterDb& db,
                                                          std::string_view bereich,
                                                          std::int64_t seit, std::int64_t faellig,
                                                          std::string_view abdruck);
// A changed snapshot counts as use: stored with the time, no unanswered questions, due no earlier
// than `faellig` unless silenced.
[[nodiscard]] Ergebnis<void> rueckfragenbereich_abdruck_aendern(MitarbeiterDb& db,
                                                                std::string_view bereich,
                                                                std::string_view abdruck,
                                                                std::int64_t jetzt,
                                                                std::int64_t faellig);
// The same use without a changed snapshot.
[[nodiscard]] Ergebnis<void> rueckfragenbereich_genutzt(MitarbeiterDb& db, std::string_view bereich,
                                                        std::int64_t jetzt, std::int64_t faellig);
// The area's questions count as answered.
[[nodiscard]] Ergebnis<void> rueckfragen_beantwortet(MitarbeiterDb& db, std::string_view bereich);
// The area of the open question asked with the message in the handle's conversation within the
// time span; none without.
[[nodiscard]] Ergebnis<std::optional<std::string>> offene_rueckfrage_bereich(MitarbeiterDb& db,
                                                                             std::int64_t nachricht,
                                                                             std::int64_t von,
                                                                             std::int64_t bis);

// The area due first (not silenced, fewer than three unanswered questions).
struct FaelligeRueckfrage {
    std::string bereich;
    std::int64_t unbeantwortet = 0;
    std::optional<std::int64_t> intervall;
    // The last use, else the first record.
    std::int64_t genutzt = 0;
};
[[nodiscard]] Ergebnis<std::optional<FaelligeRueckfrage>> faellige_rueckfrage(MitarbeiterDb& db,
                                                                              std::int64_t jetzt);
// Asked now: one more unanswered question, the next due time, the mode "gelegentlich".
[[nodiscard]] Ergebnis<void> rueckfrage_gestellt(MitarbeiterDb& db, std::string_view bereich,
                                                 std::int64_t jetzt, std::int64_t faellig);
// The user's wish; the interval only with "gelegentlich".
[[nodiscard]] Ergebnis<void> rueckfragenmodus_schreiben(MitarbeiterDb& db, std::string_view bereich,
                                                        std::string_view modus,
                                                        std::optional<std::int64_t> faellig,
                                                        std::optional<std::int64_t> tage);
// Whether the memory area is neither silenced, postponed past `jetzt`, nor resting after three
// unanswered questions.
[[nodiscard]] Ergebnis<bool> gedaechtnisbereich_frei(MitarbeiterDb& db, std::int64_t jetzt);

struct Rueckfragenzeile {
    std::string bereich, modus;
    std::optional<std::int64_t> faellig, genutzt, gefragt;
    std::int64_t unbeantwortet = 0;
    std::optional<std::int64_t> intervall;
};
// Every area, by its key.
[[nodiscard]] Ergebnis<std::vector<Rueckfragenzeile>> rueckfragen_zeilen(MitarbeiterDb& db);

}  // namespace kelvo::mitarbeiter
