/*
 * Runs the due-day calculation over a table of plans and instants and compares the whole result,
 * value or error. The cases sit on the edges: one second before the planned minute, a weekend that
 * has begun locally but not in UTC, a zone ahead of UTC, and the ends of the integer range.
 */
#include "mitarbeiter/arbeit/briefingtag.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace kelvo::mitarbeiter {
namespace {

// The Wednesday pair differs by one second: 07:29:59 UTC is 08:29:59 in Berlin and not due,
// 07:30:00 is. In July the same wall time is 06:30 UTC, so the offset has to come from the date
// and not from a fixed value.
TEST(Briefingtag, WinterSommerZonenUndFehler) {
    // Defaults to an active plan with a valid target conversation, so a row names these two only
    // where they are what it tests.
    const auto plan = [](std::string uhrzeit, std::string zone, bool werktags, bool aktiv = true,
                         std::int64_t gespraech = 1) {
        BriefingPlan p;
        p.aktiv = aktiv;
        p.uhrzeit = std::move(uhrzeit);
        p.zeitzone = std::move(zone);
        p.werktags = werktags;
        p.gespraech = gespraech;
        return p;
    };
    using T = std::optional<std::string>;
    // Expected for a missing leading zero, for added seconds and for hour 24, also when the plan
    // is off.
    const std::string format = "Bitte eine Uhrzeit im Format HH:MM angeben.";
    const struct {
        BriefingPlan plan;
        std::int64_t jetzt;
        // An empty `T{}` means valid but not due, which is a success and differs from an error.
        Ergebnis<T> erwartet;
    } faelle[] = {
        // Wednesday 2025-01-15, Berlin at +01:00.
        {plan("08:30", "Europe/Berlin", true), 1736926199000, T{}},
        {plan("08:30", "Europe/Berlin", true), 1736926200000, T{"2025-01-15"}},
        // Friday 23:30 UTC in summer is Saturday 01:30 in Berlin.
        {plan("08:30", "Europe/Berlin", true), 1751671800000, T{}},
        {plan("08:30", "Europe/Berlin", false), 1751671800000, T{}},
        {plan("08:30", "Europe/Berlin", false), 1751696999000, T{}},
        {plan("08:30", "Europe/Berlin", false), 1751697000000, T{"2025-07-05"}},
        {plan("08:30", "Europe/Berlin", true), 1751697000000, T{}},
        // Ahead of UTC: the local date, while UTC is still on the day before.
        {plan("08:30", "Pacific/Auckland", true), 1736884800000, T{"2025-01-15"}},
        // Before 1970 by floor division: 1970-01-01 00:00 in Berlin, a Thursday.
        {plan("00:00", "Europe/Berlin", true), -3600000, T{"1970-01-01"}},
        {plan("08:30", "Europe/Berlin", true, false), 1736926200000, T{}},
        {plan("8:30", "Europe/Berlin", true), 1736926200000, kontext::ohne_art(format)},
        {plan("08:30:00", "Europe/Berlin", true), 1736926200000, kontext::ohne_art(format)},
        {plan("24:00", "Europe/Berlin", true), 1736926200000, kontext::ohne_art(format)},
        {plan("8:30", "Europe/Berlin", true, false), 1736926200000, kontext::ohne_art(format)},
        {plan("08:30", "Europa/Berlin", true), 1736926200000,
         kontext::ohne_art(std::string("Unbekannte IANA-Zeitzone, zum Beispiel Europe/Berlin."))},
        {plan("08:30", "Europe/Berlin", true, true, 0), 1736926200000,
         kontext::ohne_art(std::string("Das Zielgespräch fehlt."))},
        {plan("08:30", "Europe/Berlin", true), std::numeric_limits<std::int64_t>::max(),
         kontext::ohne_art(std::string(kZeitpunktUngueltig))},
        {plan("08:30", "Europe/Berlin", true), std::numeric_limits<std::int64_t>::min(),
         kontext::ohne_art(std::string(kZeitpunktUngueltig))},
    };
    // Plan and instant are printed on failure because the rows have no names.
    for (const auto& f : faelle)
        EXPECT_EQ(briefing_faelliger_tag(f.plan, f.jetzt), f.erwartet)
            << f.plan.uhrzeit << " " << f.plan.zeitzone << " " << f.jetzt;
}

}  // namespace
}  // namespace kelvo::mitarbeiter
