// The Exchange calendar over a two-year window with 5,000 events against the
// fake Exchange (calendar view pages of 512, GetItem batches of 20), beside a
// plain parse of the same answers by the reader alone: the difference is what
// the event model, the paging and the round trips cost.
//
// KELVO_BENCH_RUNDEN chooses the rounds (default 3).

#include <cstdio>
#include <string>

#include <fmt/format.h>

#include "bench/bestzeit.hpp"
#include "core/zeit/zeit.hpp"
#include "ews/backend.hpp"
#include "ews/testdata/ews_adapter.hpp"
#include "ews/xml.hpp"

using namespace kelvo;

// Fills a fake Exchange with generated appointments, lists them all through the adapter and then
// parses the logged answers again without it. The fake is shared by both halves: its log, taken
// after the timed calls, supplies the input of the second measurement. The list call therefore has
// to run first. The closing line divides the two times, so it shows how many times dearer the
// adapter's way is than reading alone.
int main() {
    const int runden = bench::runden_lesen(3);
    ews::test::EwsFake fake;
    const auto anfang = *core::iso_zeit_zu_ms("2024-01-01T00:00:00Z");
    constexpr std::int64_t tag = 86'400'000;
    for (int i = 0; i < 5000; ++i) {
        // The integer division spreads the events over days 0 to 729, six or seven a day, and i %
        // 10 sets the hour. For i = 7 that is 5110 / 5000 = day 1 at 07:00; for i = 4999 it is day
        // 729 at 09:00.
        const auto start =
            anfang + (static_cast<std::int64_t>(i) * 730 / 5000) * tag + 3'600'000 * (i % 10);
        // The HTML body is escaped once more for XML, so the reader has to turn &lt;p&gt; back
        // into a tag. Each event lasts 1,800,000 ms, half an hour.
        fake.item(fmt::format(
            "<t:CalendarItem><t:ItemId Id=\"termin-{0}\" "
            "ChangeKey=\"DwAAAA{0}\"/><t:ParentFolderId "
            "Id=\"kalender\" ChangeKey=\"AQ==\"/><t:ItemClass>IPM.Appointment</t:ItemClass>"
            "<t:Subject>Besprechung {0} &amp; Planung</t:Subject><t:Body "
            "BodyType=\"HTML\">&lt;p&gt;"
            "Tagesordnung f&#252;r Termin {0}&lt;/p&gt;</t:Body><t:Start>{1}</t:Start><t:End>{2}"
            "</t:End><t:IsAllDayEvent>false</t:IsAllDayEvent><t:Location>Raum {3}</t:Location>"
            "<t:IsMeeting>true</t:IsMeeting><t:CalendarItemType>Single</t:CalendarItemType>"
            "<t:Organizer><t:Mailbox><t:Name>Max</t:Name><t:EmailAddress>max@example.test"
            "</t:EmailAddress></t:Mailbox></"
            "t:Organizer><t:RequiredAttendees><t:Attendee><t:Mailbox>"
            "<t:Name>Anna</t:Name><t:EmailAddress>anna@example.test</t:EmailAddress></t:Mailbox>"
            "</t:Attendee></t:RequiredAttendees></t:CalendarItem>",
            i, core::ms_zu_iso_utc(start), core::ms_zu_iso_utc(start + 1'800'000), i % 12));
    }
    auto a = ews::test::adapter_fuer(fake);
    std::size_t anzahl = 0;
    const double mit_modell = bench::bestzeit_ms(runden, [&] {
        // One round's time is set against the log below, so the log must not add up over the
        // rounds. The call is inside the lambda and its cost counts.
        fake.leeren();
        // 2024 is a leap year, so 366 + 365 = 731 days end exactly at the start of 2026 and take
        // in the last event.
        auto r = a->list_events(anfang, anfang + 731 * tag);
        if (!r) std::fprintf(stderr, "%s\n", r.error().text().c_str());
        // A failed call counts as 0 events, so the printed number reveals it beside the message on
        // stderr.
        anzahl = r ? r->events.size() : 0;
    });
    const auto log = fake.protokoll();
    std::size_t bytes = 0;
    for (const auto& e : log) bytes += e.antwort.size();
    const double nur_lesen = bench::bestzeit_ms(runden, [&] {
        for (const auto& e : log)
            if (!ews::ews_xml_reader(e.antwort)) std::fprintf(stderr, "unlesbar\n");
    });
    std::printf(
        "list_events, 5000 Termine in zwei Jahren: %zu Termine, %zu Anfragen, %.2f MB Antworten\n"
        "  ueber den Adapter gegen die Attrappe %9.2f ms\n"
        "  dieselben Antworten nur gelesen      %9.2f ms\n"
        "  Verhaeltnis                           %9.2f\n",
        anzahl, log.size(), static_cast<double>(bytes) / 1e6, mit_modell, nur_lesen,
        mit_modell / nur_lesen);
    return 0;
}
