/*
 * Turns an instant and a briefing plan into the local day key that is due, or into no value while
 * nothing is due. Plan, zone and instant are checked first, then the instant is moved into the
 * plan's zone and split into a day count and the milliseconds since local midnight. The day count
 * gives both the weekday and the key, the milliseconds are compared with the plan's minute.
 * Nothing is stored here, so the same input gives the same answer.
 */
#include "mitarbeiter/arbeit/briefingtag.hpp"

#include <fmt/format.h>

#include "core/zeit/zeitzone.hpp"

namespace kelvo::mitarbeiter {

namespace {

constexpr std::int64_t kTagMs = 86'400'000;

// C++ division cuts towards zero, which would put instants before 1970 on the wrong day. With a =
// -1 and b = 86,400,000 the quotient is 0 with a remainder and unlike signs, so the result is -1.
// b must not be 0.
std::int64_t abrunden(std::int64_t a, std::int64_t b) {
    const auto q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

struct Datum {
    std::int64_t jahr;
    unsigned monat;
    unsigned tag;
};

// The proleptic Gregorian date of a day count since 1970-01-01.
Datum datum_aus_tagen(std::int64_t tage) {
    // Counting from 0000-03-01 puts the leap day at the end of a year. Day 0 gives z = 719,468,
    // era 4, doe 135,080, yoe 369, doy 306, mp 10, so d = 1, m = 1 and the year 369 + 1600 + 1 =
    // 1970.
    const std::int64_t z = tage + 719'468;
    const std::int64_t era = abrunden(z, 146'097);
    const auto doe = static_cast<unsigned>(z - era * 146'097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36'524 - doe / 146'096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    return {static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2 ? 1 : 0), m, d};
}

}  // namespace

std::int64_t tage_abrunden(std::int64_t ms) { return abrunden(ms, kTagMs); }

bool darstellbar(std::int64_t tage) {
    const auto j = datum_aus_tagen(tage).jahr;
    return j >= 0 && j <= 9999;
}

// Does not check the range itself: callers ask `darstellbar` first, or the year may not fit four
// digits.
std::string tagesschluessel(std::int64_t tage) {
    const auto d = datum_aus_tagen(tage);
    return fmt::format("{:04}-{:02}-{:02}", d.jahr, d.monat, d.tag);
}

Ergebnis<std::optional<std::string>> briefing_faelliger_tag(const BriefingPlan& plan,
                                                            std::int64_t jetzt_ms) {
    if (auto r = uhrzeit_zeitzone_pruefen(plan); !r) return std::unexpected(r.error());
    const auto zone = core::Zeitzone::nach_name(plan.zeitzone);
    if (!zone)
        return kontext::ohne_art(
            std::string("Unbekannte IANA-Zeitzone, zum Beispiel Europe/Berlin."));
    // Bounds the instant before the zone offset is applied, so extreme values never reach the
    // conversion.
    if (!darstellbar(abrunden(jetzt_ms, kTagMs)))
        return kontext::ohne_art(std::string(kZeitpunktUngueltig));
    const auto lokal = zone->lokal_aus_utc(jetzt_ms);
    const auto tag = abrunden(lokal, kTagMs);
    // The offset can cross the bound again: late on 9999-12-31 in UTC is already year 10000 in
    // Berlin.
    if (!darstellbar(tag)) return kontext::ohne_art(std::string(kZeitpunktUngueltig));
    // Indexing is allowed because the check at the top has enforced HH:MM. "08:30" gives 8 * 60 +
    // 30 = 510.
    const std::int64_t planminute = ((plan.uhrzeit[0] - '0') * 10 + (plan.uhrzeit[1] - '0')) * 60 +
                                    (plan.uhrzeit[3] - '0') * 10 + (plan.uhrzeit[4] - '0');
    // Placed after the checks, so a plan that is switched off still reports its errors.
    if (!plan.aktiv) return std::optional<std::string>{};
    if (lokal - tag * kTagMs < planminute * 60'000) return std::optional<std::string>{};
    // 1970-01-01 was a Thursday: 0 Thursday … 2 Saturday, 3 Sunday.
    const auto wochentag = tag - abrunden(tag, 7) * 7;
    if (plan.werktags && (wochentag == 2 || wochentag == 3)) return std::optional<std::string>{};
    return std::optional<std::string>{tagesschluessel(tag)};
}

}  // namespace kelvo::mitarbeiter
