#pragma once

// Common free meeting times: every requested planning calendar is read live, one after the
// other, and only when every answer is complete, current and without warnings are slots searched
// within working hours on the chosen weekdays. Every entry counts as busy.

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "mitarbeiter/arbeitsbereich/umgebung.hpp"

namespace kelvo::mitarbeiter {

struct Belegung {
    std::int64_t start_ms = 0;  // inclusive
    std::int64_t ende_ms = 0;   // exclusive
    friend bool operator==(const Belegung&, const Belegung&) = default;
};

struct Terminsuche {
    std::vector<std::string> kalender{};
    std::int64_t start_ms = 0;
    std::int64_t ende_ms = 0;
    std::int64_t dauer_ms = 0;
    std::int64_t schritt_ms = 0;
    std::int64_t grenze = 10;
    std::int32_t arbeitsbeginn = 9 * 60;  // minutes after midnight
    std::int32_t arbeitsende = 17 * 60;
    std::set<std::int64_t> wochentage{};  // Monday = 1 … Sunday = 7
    core::Zeitzone zone;
};

struct Kalenderantwort {
    std::string kalender;
    Ergebnis<nlohmann::json> antwort;
};

// The UTC calendar day (days since 1970) of an instant.
[[nodiscard]] Ergebnis<std::int64_t> utc_datum_aus_ms(std::int64_t ms);
// One event as a busy interval; all-day events cover their days in the search's zone.
[[nodiscard]] Ergebnis<Belegung> termin_zeiten_lesen(const nlohmann::json& termin,
                                                     const core::Zeitzone& zone);
// Every event of an answer's `events`, in order; the first that fails gives its text.
[[nodiscard]] Ergebnis<std::vector<Belegung>> termine_als_belegungen(const nlohmann::json& termine,
                                                                     const core::Zeitzone& zone);
// `weekdays`: absent Monday to Friday; repeated days count once.
[[nodiscard]] Ergebnis<std::set<std::int64_t>> wochentage_lesen(const nlohmann::json& argumente);

[[nodiscard]] Ergebnis<nlohmann::json> besprechungszeiten_auswerten(
    const Terminsuche& suche, const std::vector<Kalenderantwort>& antworten);
[[nodiscard]] Ergebnis<nlohmann::json> besprechungszeiten_finden(Werkzeugumgebung& u,
                                                                 const nlohmann::json& argumente);

}  // namespace kelvo::mitarbeiter
