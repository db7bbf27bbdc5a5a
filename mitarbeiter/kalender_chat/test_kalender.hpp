#pragma once

// For the tests of the calendar facts: a day in Berlin and an appointment as a calendar tool
// answers it.

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace kelvo::mitarbeiter::test::kalender {

inline constexpr std::string_view kBerlin = "Europe/Berlin";
// 2026-10-21 00:00 in Berlin (CEST, UTC+2), a Wednesday.
inline constexpr std::int64_t k21Okt = 1'792'533'600'000;
inline constexpr std::int64_t kStunde = 3'600'000;

inline nlohmann::json termin(std::string titel, std::int64_t von, std::int64_t bis,
                             bool ganztaegig = false) {
    return {{"titel", std::move(titel)},
            {"beginnMs", von},
            {"endeMs", bis},
            {"ganztaegig", ganztaegig}};
}

}  // namespace kelvo::mitarbeiter::test::kalender
