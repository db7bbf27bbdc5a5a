#pragma once

// Time values are signed 64-bit Unix milliseconds in UTC. These functions are
// the only place where they turn into text and back: ISO 8601 / RFC 3339
// date-times and the RFC 2822 date of a mail header. No time zone database is
// involved; every calendar computation is proleptic Gregorian in UTC.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kelvo::core {

// YYYY-MM-DDTHH:MM:SSZ; the milliseconds are dropped (floor, also before 1970).
[[nodiscard]] std::string ms_zu_iso_utc(std::int64_t ms);

// RFC 3339 at a UTC offset of `versatz_s` seconds: the wall-clock time there, a fraction only
// when there is one (3, 6 or 9 digits, the shortest that is exact), the offset as ±hh:mm (never
// "Z"; seconds of an offset are dropped). At offset 0 it is the form of fetch times.
[[nodiscard]] std::string rfc3339_text(std::int64_t sekunden, std::uint32_t nanosekunden,
                                       std::int32_t versatz_s);
// The same for Unix milliseconds (the fraction as 3 digits when there is one).
[[nodiscard]] std::string rfc3339_ms(std::int64_t ms, std::int32_t versatz_s);

// DD.MM.YYYY HH:MM in UTC, the year without padding (the assistant's mail times).
[[nodiscard]] std::string zeitpunkt_text(std::int64_t ms);

// Www, DD Mmm YYYY HH:MM:SS +0000 (English names, whatever the user's language).
[[nodiscard]] std::string rfc2822_datum(std::int64_t ms);

// An HTTP date (RFC 9110): the IMF-fixdate "Sun, 06 Nov 1994 08:49:37 GMT" and the two
// obsolete forms "Sunday, 06-Nov-94 08:49:37 GMT" (years 70 to 99 are 19xx, 00 to 69 20xx)
// and asctime's "Sun Nov  6 08:49:37 1994". Names are matched exactly, the weekday is not
// checked against the date. None for anything else or an impossible date or time.
[[nodiscard]] std::optional<std::int64_t> http_datum_ms(std::string_view text);

// The wait a Retry-After value asks for, in whole seconds: delay-seconds (a leading "+"
// allowed) or an HTTP date, rounded up, 0 once past. None for anything else.
[[nodiscard]] std::optional<std::uint64_t> retry_after_sekunden(std::string_view wert,
                                                                std::int64_t jetzt_ms);

// A full RFC 3339 date-time with "Z" or a numeric offset; a fraction is
// accepted and ignored. No value for anything else.
[[nodiscard]] std::optional<std::int64_t> iso_zeit_zu_ms(std::string_view text);

// The first 19 bytes as YYYY-MM-DDTHH:MM:SS in UTC; whatever follows is ignored.
[[nodiscard]] std::optional<std::int64_t> iso_datum_zeit_zu_ms(std::string_view text);

// The compact UTC forms of iCalendar, CalDAV time ranges and JMAP queries: "%Y%m%dT%H%M%SZ"
// and "%Y%m%d". Milliseconds go to the earlier whole second (floor, also before 1970). None
// outside the years 0000 to 9999, which these forms cannot write.
[[nodiscard]] std::optional<std::string> kompakte_utc_zeit(std::int64_t ms);
[[nodiscard]] std::optional<std::string> kompaktes_utc_datum(std::int64_t ms);

// Reading those forms without a zone: "%Y%m%d" (exactly 8 digits) as the day's UTC midnight,
// "%Y%m%dT%H%M%S" (exactly 15 bytes, no "Z") as that wall-clock time read as UTC. None for
// anything else or an impossible date or time.
[[nodiscard]] std::optional<std::int64_t> kompaktes_datum_lesen(std::string_view text);
[[nodiscard]] std::optional<std::int64_t> kompakte_zeit_lesen(std::string_view text);

// Days of a month; the caller has checked 1 <= monat <= 12 (0 otherwise).
[[nodiscard]] std::uint32_t tage_im_monat(std::int64_t jahr, std::uint32_t monat);

// Signed number of days from 1970-01-01 to the given date.
[[nodiscard]] std::int64_t tage_seit_1970(std::int64_t jahr, std::uint32_t monat,
                                          std::uint32_t tag);

// A signed decimal integer (optional sign, at least one ASCII digit, nothing
// else) read from the byte range [start, ende) of the text. Both positions
// must lie on character boundaries.
[[nodiscard]] std::optional<std::int64_t> zahl_aus_abschnitt(std::string_view text,
                                                             std::size_t start, std::size_t ende);

// The current time; 0 when the system clock cannot be read or stands before 1970.
[[nodiscard]] std::int64_t jetzt_ms();

}  // namespace kelvo::core
