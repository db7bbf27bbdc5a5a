/*
 * Checks how Graph event JSON becomes the core event and recurrence types and how a recurrence is
 * written back. The expected JSON, RRULE and German error texts are compared as whole strings, so
 * member order and wording count too. Instants are UTC milliseconds throughout.
 */
#include "graph/modell.hpp"

#include <gtest/gtest.h>

namespace kelvo::graph {
namespace {

using nlohmann::json;

TEST(GraphTerminmodell, WiederholungLesenUndSchreiben) {
    const auto lesen = [](const char* text) { return graph_recurrence_read(json::parse(text)); };
    // Outside the four pattern types: no recurrence, the event still reads.
    EXPECT_EQ(
        lesen(R"({"recurrence":{"pattern":{"type":"relativeMonthly"},"range":{"type":"noEnd"}}})"),
        std::nullopt);
    // Without a range the text yields no recurrence, not an endless one.
    EXPECT_EQ(lesen(R"({"recurrence":{"pattern":{"type":"daily"}}})"), std::nullopt);
    // Interval 0 is raised to 1, and weekday names match regardless of case, so "Monday" after
    // "monday" is dropped as a duplicate.
    const auto w = lesen(R"({"recurrence":{"pattern":{"type":"weekly","interval":0,
        "daysOfWeek":["monday","Monday","friday"]},"range":{"type":"numbered","numberOfOccurrences":4}}})");
    ASSERT_TRUE(w);
    EXPECT_EQ(w->intervall, 1u);
    EXPECT_EQ(w->wochentage,
              (std::vector<core::Wochentag>{core::Wochentag::Montag, core::Wochentag::Freitag}));
    // INTERVAL is left out at 1, the RRULE default.
    EXPECT_EQ(core::rrule_schreiben(*w), "FREQ=WEEKLY;BYDAY=MO,FR;COUNT=4");

    core::Wiederholung monatlich;
    monatlich.frequenz = core::Frequenz::Monatlich;
    // Only the frequency is set, so day 31 is derived from the start time, and the unset end
    // becomes noEnd.
    EXPECT_EQ(
        graph_recurrence_write(monatlich, 1717142400000).dump(),  // 2024-05-31T08:00:00Z
        R"({"pattern":{"type":"absoluteMonthly","interval":1,"dayOfMonth":31},"range":{"type":"noEnd","startDate":"2024-05-31","recurrenceTimeZone":"UTC"}})");
    core::Wiederholung jaehrlich;
    jaehrlich.frequenz = core::Frequenz::Jaehrlich;
    // The end instant is written as a bare UTC date, so its 23:59:59 disappears.
    jaehrlich.ende.wert = core::Wiederholungsende::Bis{1743465599000};  // 2025-03-31T23:59:59Z
    EXPECT_EQ(
        graph_recurrence_write(jaehrlich, 1714550400000)["range"].dump(),
        R"({"type":"endDate","startDate":"2024-05-01","endDate":"2025-03-31","recurrenceTimeZone":"UTC"})");
}

TEST(GraphTerminmodell, ZeitenUndFehlertexte) {
    const auto lesen = [](const char* text) {
        return graph_event_read(json::parse(text), "k", "K");
    };
    const auto ganztags = lesen(R"({"id":"A","isAllDay":true,
        "start":{"dateTime":"2024-05-01T00:00:00.0000000","timeZone":"W. Europe Standard Time"},
        "end":{"dateTime":"2024-05-02T01:00:00+02:00"},"location":{"displayName":""},
        "body":{"contentType":"text","content":"<b>roh</b>"}})");
    ASSERT_TRUE(ganztags) << ganztags.error();
    // All-day events keep the written calendar date and ignore zone and offset: 01:00+02:00 on 2
    // May is still 1 May in UTC, yet the end is midnight UTC of 2 May.
    EXPECT_EQ(ganztags->starts_at, 1714521600000);
    EXPECT_EQ(ganztags->ends_at, 1714521600000 + 86'400'000);
    EXPECT_EQ(ganztags->location, std::nullopt);
    EXPECT_EQ(ganztags->body, "<b>roh</b>");
    EXPECT_EQ(ganztags->extensions.count("graph.body_html"), 0u);
    EXPECT_EQ(lesen(R"({"subject":"x"})").error(), "Termin ohne id");
    EXPECT_EQ(lesen(R"({"id":"A","start":{"dateTime":"2024-05-01T00:00:00Z"}})").error(),
              "Termin \u201E\u201C ohne end");
    // The empty end would be an error as well, but start is reported first.
    EXPECT_EQ(
        lesen(R"({"id":"A","subject":"S","start":{"dateTime":"2024-05-01T00:00:00+1"},"end":{}})")
            .error(),
        "Termin \u201ES\u201C, start: unlesbarer Zeitversatz \u201E+1\u201C");
}

}  // namespace
}  // namespace kelvo::graph
