// Value operations shared by the iCalendar and vCard readers and writers: escaping of text
// values, structured values, properties by base name, and date or date-time values.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/backend.hpp"
#include "standards/formats/eigenschaft.hpp"

namespace kelvo::formats {

// "\n" and "\N" become a line feed, a backslash before anything else stands for that character,
// a backslash at the very end goes.
[[nodiscard]] std::string textwert_entmaskieren(std::string_view roh);

// Backslash, line ends (CRLF and lone CR as LF, written "\n"), ";" and "," escaped.
[[nodiscard]] std::string textwert_maskieren(std::string_view text);

// The unescaped ";"-separated parts (ORG, ADR); at least one.
[[nodiscard]] std::vector<std::string> strukturwert_teilen(std::string_view roh);

// A property with that name and value and no parameters.
[[nodiscard]] Property eigenschaft_neu(std::string name, std::string wert);

// The first property of exactly that name, or none.
[[nodiscard]] const Property* eigenschaft_genau(const std::vector<Property>& liste,
                                                std::string_view name);

// The first property of that base name, or none.
[[nodiscard]] const Property* eigenschaft_finden(const std::vector<Property>& liste,
                                                 std::string_view basis);

// A value replaces the first property of that base name in place (name and parameters stay) or
// is appended; no value removes every property of that base name.
void eigenschaft_setzen(std::vector<Property>& liste, std::string_view basis,
                        std::optional<std::string> wert);
void eigenschaften_entfernen(std::vector<Property>& liste, std::string_view basis);

struct Zeitwert {
    std::int64_t ms = 0;
    bool ganztaegig = false;
    friend bool operator==(const Zeitwert&, const Zeitwert&) = default;
};

class Eigenzonen;

// A DATE (8 bytes: midnight UTC, all day), a UTC date-time ("Z"), a date-time in the zone of its
// first TZID (an IANA or Windows name, else one the resource's `zonen` define), or one in the
// computer's zone.
[[nodiscard]] core::BackendResult<Zeitwert> ical_zeitwert_lesen(const Property& p,
                                                                const Eigenzonen* zonen = nullptr);

// A DURATION value ("P1W", "PT1H30M") in milliseconds; Protocol "Ungültige Termindauer.".
[[nodiscard]] core::BackendResult<std::int64_t> ical_dauer_lesen(std::string_view wert);

// DTSTART/DTEND and the like in UTC: "%Y%m%dT%H%M%SZ", or "%Y%m%d" with VALUE=DATE.
[[nodiscard]] core::BackendResult<Property> zeiteigenschaft_bauen(std::string name, std::int64_t ms,
                                                                  bool ganztaegig);

}  // namespace kelvo::formats
