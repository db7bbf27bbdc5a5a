#include "mitarbeiter/vorschau/ortszeit.hpp"

#include <date/date.h>
#include <fmt/format.h>

#include "core/zeitzone.hpp"

namespace kelvo::mitarbeiter {

namespace {

std::int64_t boden(std::int64_t a, std::int64_t b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

}  // namespace

std::optional<std::string> ortszeit_text(std::int64_t ms) {
    // 0001-01-02 to 9999-12-30 in UTC: a zone's offset never leaves four digits.
    constexpr std::int64_t kErsterTag = -719'161;
    constexpr std::int64_t kLetzterTag = 2'932'894;
    const std::int64_t sekunden = boden(ms, 1000);
    const std::int64_t tag_utc = boden(sekunden, 86'400);
    if (tag_utc < kErsterTag || tag_utc > kLetzterTag) return std::nullopt;
    static const auto zone = core::Zeitzone::des_rechners();
    const std::int64_t lokal_s =
        zone ? boden(zone->lokal_aus_utc(sekunden * 1000), 1000) : sekunden;
    const auto tage = boden(lokal_s, 86'400);
    const auto rest = lokal_s - tage * 86'400;
    const date::year_month_day ymd{date::sys_days{date::days{tage}}};
    return fmt::format("{:02}.{:02}.{:04} {:02}:{:02}", static_cast<unsigned>(ymd.day()),
                       static_cast<unsigned>(ymd.month()), static_cast<int>(ymd.year()),
                       rest / 3600, (rest % 3600) / 60);
}

}  // namespace kelvo::mitarbeiter
