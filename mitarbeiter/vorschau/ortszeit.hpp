#pragma once

// Local wall-clock times of instants: the computer's zone for previews
// ("%d.%m.%Y %H:%M"), a named zone for the chat's calendar facts.

#include <cstdint>
#include <optional>
#include <string>

#include "core/zeit/zeitzone.hpp"

namespace kelvo::mitarbeiter {

struct Lokalzeit {
    std::int64_t tage = 0;  // local days since 1970-01-01
    int jahr = 1970;
    unsigned monat = 1;
    unsigned tag = 1;
    unsigned wochentag = 1;  // 1 Monday to 7 Sunday
    int stunde = 0;
    int minute = 0;
};

// None for an instant outside the years 1 to 9999.
[[nodiscard]] std::optional<Lokalzeit> lokalzeit(const core::Zeitzone& zone, std::int64_t ms);

// "14.11.2023"; "23:13".
[[nodiscard]] std::string datum_text(const Lokalzeit& z);
[[nodiscard]] std::string uhrzeit_text(const Lokalzeit& z);

// In the computer's zone (UTC when it cannot be found); none outside the
// years 1 to 9999.
[[nodiscard]] std::optional<std::string> ortszeit_text(std::int64_t ms);

}  // namespace kelvo::mitarbeiter
