#pragma once

// Recurrence rules of event series as the small model that the Exchange and
// Graph providers translate to and from: a frequency, an interval, weekdays of
// a weekly series and an end by count or date. Anything beyond that subset of
// RFC 5545 is refused as a whole, so no provider ever writes a different series.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kelvo::core {

enum class Frequenz : std::uint8_t { Taeglich = 0, Woechentlich = 1, Monatlich = 2, Jaehrlich = 3 };

// Sunday first; the numeric order is the order in which weekdays are written.
enum class Wochentag : std::uint8_t {
    Sonntag = 0,
    Montag = 1,
    Dienstag = 2,
    Mittwoch = 3,
    Donnerstag = 4,
    Freitag = 5,
    Samstag = 6,
};

struct Wiederholungsende {
    struct Offen {
        bool operator==(const Offen&) const = default;
    };
    // Rule part COUNT.
    struct Anzahl {
        std::uint32_t anzahl = 0;
        bool operator==(const Anzahl&) const = default;
    };
    // Rule part UNTIL, Unix milliseconds in UTC.
    struct Bis {
        std::int64_t ms = 0;
        bool operator==(const Bis&) const = default;
    };

    std::variant<Offen, Anzahl, Bis> wert;
    bool operator==(const Wiederholungsende&) const = default;
};

struct Wiederholung {
    Frequenz frequenz = Frequenz::Taeglich;
    std::uint32_t intervall = 1;
    // Only meaningful for weekly series; ignored when writing any other.
    std::vector<Wochentag> wochentage;
    Wiederholungsende ende;
    bool operator==(const Wiederholung&) const = default;
};

// FREQ, INTERVAL, BYDAY, then COUNT or UNTIL, joined with ";" (no "RRULE:").
[[nodiscard]] std::string rrule_schreiben(const Wiederholung& regel);

// No value for every rule outside the supported subset; never a partial model.
[[nodiscard]] std::optional<Wiederholung> rrule_lesen(std::string_view text);

}  // namespace kelvo::core
