/*
 * Turns instants in milliseconds into calendar dates and clock times. An instant is floored to
 * seconds, checked against the range, shifted by the zone and then split into days and the rest of
 * the day. When the computer's zone is not found the shift is left out, which gives UTC.
 */
#include "mitarbeiter/vorschau/ortszeit.hpp"

#include <date/date.h>
#include <fmt/format.h>

namespace kelvo::mitarbeiter {

namespace {

// Rounds down where / rounds toward zero: -1 ms gives second -1, then day -1 with a rest of 86399,
// which is 23:59 on 31.12.1969.
std::int64_t boden(std::int64_t a, std::int64_t b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

Lokalzeit aus_lokalen_sekunden(std::int64_t lokal_s) {
    Lokalzeit z;
    z.tage = boden(lokal_s, 86'400);
    const auto rest = lokal_s - z.tage * 86'400;
    const date::sys_days tag{date::days{z.tage}};
    const date::year_month_day ymd{tag};
    z.jahr = static_cast<int>(ymd.year());
    z.monat = static_cast<unsigned>(ymd.month());
    z.tag = static_cast<unsigned>(ymd.day());
    z.wochentag = date::weekday{tag}.iso_encoding();
    z.stunde = static_cast<int>(rest / 3600);
    z.minute = static_cast<int>((rest % 3600) / 60);
    return z;
}

// 0001-01-02 to 9999-12-30 in UTC: a zone's offset never leaves four digits.
bool darstellbar(std::int64_t sekunden) {
    constexpr std::int64_t kErsterTag = -719'161;
    constexpr std::int64_t kLetzterTag = 2'932'894;
    const std::int64_t tag = boden(sekunden, 86'400);
    return tag >= kErsterTag && tag <= kLetzterTag;
}

}  // namespace

std::optional<Lokalzeit> lokalzeit(const core::Zeitzone& zone, std::int64_t ms) {
    const std::int64_t sekunden = boden(ms, 1000);
    // Checked before the shift, so the zone and the calendar code see only days in range.
    if (!darstellbar(sekunden)) return std::nullopt;
    return aus_lokalen_sekunden(boden(zone.lokal_aus_utc(sekunden * 1000), 1000));
}

std::string datum_text(const Lokalzeit& z) {
    return fmt::format("{:02}.{:02}.{:04}", z.tag, z.monat, z.jahr);
}

std::string uhrzeit_text(const Lokalzeit& z) {
    return fmt::format("{:02}:{:02}", z.stunde, z.minute);
}

std::optional<std::string> ortszeit_text(std::int64_t ms) {
    // Looked up on the first call and kept for the life of the process.
    static const auto zone = core::Zeitzone::des_rechners();
    std::optional<Lokalzeit> z;
    if (zone) {
        z = lokalzeit(*zone, ms);
    } else {
        const std::int64_t sekunden = boden(ms, 1000);
        if (darstellbar(sekunden)) z = aus_lokalen_sekunden(sekunden);
    }
    if (!z) return std::nullopt;
    return datum_text(*z) + " " + uhrzeit_text(*z);
}

}  // namespace kelvo::mitarbeiter
