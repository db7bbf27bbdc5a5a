/*
 * Runs the calendar side of the Exchange adapter against a fake server and checks both directions:
 * which events come out of the server's XML, and which XML goes out for a create, update, delete
 * or reply. The fixture tests share one pattern: call the adapter, then look at the result and at
 * the request log the fake kept. The fake also applies changes to its items, so later steps in a
 * test build on earlier ones and their order matters. The plain tests at the end skip the server
 * and call the recurrence, create and weekday functions directly.
 */
#include <gtest/gtest.h>

#include "core/zeit/wiederholung.hpp"
#include "core/zeit/zeit.hpp"
#include "ews/backend.hpp"
#include "ews/testdata/ews_adapter.hpp"

namespace kelvo::ews {
namespace {

// Dereferences the parse result unchecked, so pass only literals that are valid ISO times.
std::int64_t ms(const char* iso) { return *core::iso_zeit_zu_ms(iso); }

// GoogleTest builds a new fixture object for each test, so items changed or deleted in one test
// are back in the next.
class EwsTermineTest : public ::testing::Test {
  protected:
    void SetUp() override { fake_.items("items_kalender.xml"); }
    // Each call makes a new adapter on the same fake_, so state seen across two calls comes from
    // the fake. The fake must outlive the adapters.
    std::unique_ptr<EwsAdapter> adapter(std::string postfach = "max@example.test") {
        return test::adapter_fuer(fake_, std::move(postfach));
    }
    test::EwsFake fake_;
};

TEST_F(EwsTermineTest, FensterMitSerienUndAusnahme) {
    // A mailbox other than the default shows that the address given here reaches both the events'
    // account and the folder in the request.
    auto a = adapter("team@example.test");
    auto r = a->list_events(ms("2024-05-01T00:00:00Z"), ms("2024-06-01T00:00:00Z"));
    ASSERT_TRUE(r) << r.error().text();
    EXPECT_TRUE(r->fehler.empty());
    // The view lists an occurrence, the exception and a single event, not the masters.
    ASSERT_EQ(r->events.size(), 3u);
    const auto& vorkommen = r->events[0];
    EXPECT_EQ(vorkommen.id, "serie-1-am-06");
    EXPECT_EQ(vorkommen.account, "team@example.test");
    EXPECT_EQ(vorkommen.collection, "kalender");
    // An occurrence carries no rule of its own; this extension holds the id of its master, which
    // get_event can fetch as done below.
    EXPECT_EQ(vorkommen.extensions.at("ews.serientermin"), "serie-1");
    EXPECT_EQ(vorkommen.extensions.at("ews.terminart"), "Occurrence");
    EXPECT_EQ(vorkommen.recurrence, std::nullopt);
    EXPECT_EQ(r->events[1].extensions.at("ews.terminart"), "Exception");
    EXPECT_EQ(r->events[2].title, "Zahnarzt");
    // The full log is compared: one search, then a single GetItem for all three events rather than
    // one for each.
    EXPECT_EQ(fake_.operationen(), (std::vector<std::string>{"FindItem", "GetItem"}));
    const auto body = fake_.protokoll()[0].body;
    EXPECT_NE(body.find("<m:CalendarView MaxEntriesReturned=\"512\" "
                        "StartDate=\"2024-05-01T00:00:00Z\" EndDate=\"2024-06-01T00:00:00Z\"/>"),
              std::string::npos);
    EXPECT_NE(body.find("<t:DistinguishedFolderId Id=\"calendar\"><t:Mailbox><t:EmailAddress>"
                        "team@example.test</t:EmailAddress></t:Mailbox>"),
              std::string::npos);

    // The series itself, by id.
    auto serie = a->get_event("serie-1");
    // Two levels to check: the outer result says the call worked, the inner optional says the item
    // exists. Both must hold before the double dereference.
    ASSERT_TRUE(serie && *serie);
    const auto& m = **serie;
    EXPECT_EQ(m.title, "Jour fixe");
    EXPECT_EQ(m.location, "Raum 2");
    EXPECT_EQ(m.body, "Tagesordnung");
    EXPECT_EQ(m.starts_at, ms("2024-05-06T08:00:00Z"));
    EXPECT_EQ(m.ends_at, ms("2024-05-06T09:00:00Z"));
    EXPECT_EQ(m.organizer, (core::Address{"Max", "max@example.test"}));
    // Required before optional; no address: left out; an empty name: none.
    EXPECT_EQ(m.attendees, (std::vector<core::Address>{{"Anna Beispiel", "anna@example.test"},
                                                       {std::nullopt, "bert@example.test"}}));
    EXPECT_EQ(m.recurrence, "FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,WE;COUNT=10");
    // The change key travels with the event; the same value shows up in the UpdateItem request for
    // this series in a later test.
    EXPECT_EQ(m.extensions.at("ews.change_key"), "DwAAAA==");
    EXPECT_EQ(m.extensions.at("ews.is_meeting"), "true");
    EXPECT_EQ(m.extensions.at("ews.terminart"), "RecurringMaster");
    EXPECT_FALSE(m.extensions.contains("ews.serientermin"));

    auto taeglich = a->get_event("serie-2");
    ASSERT_TRUE(taeglich && *taeglich);
    EXPECT_EQ((*taeglich)->title, "(ohne Betreff)");
    EXPECT_EQ((*taeglich)->body, "");
    EXPECT_FALSE((*taeglich)->all_day);  // "True" is not "true"
    EXPECT_EQ((*taeglich)->ends_at, (*taeglich)->starts_at);
    // An end date is held as the last second of that day in UTC. The writing test turns the same
    // rule back into EndDate 2025-03-31.
    EXPECT_EQ((*taeglich)->recurrence, "FREQ=DAILY;UNTIL=20250331T235959Z");
    auto relativ = a->get_event("serie-3");
    ASSERT_TRUE(relativ && *relativ);
    EXPECT_EQ((*relativ)->recurrence, std::nullopt);  // a relative pattern is not read
    auto ohne_start = a->get_event("termin-ohne-start");
    // Success with an empty optional, the same answer an unknown id gets, so one unusable item is
    // no failed call.
    ASSERT_TRUE(ohne_start);
    EXPECT_EQ(*ohne_start, std::nullopt);
}

TEST_F(EwsTermineTest, LeeresFensterUndEinzelabruf) {
    {
        // A separate fake with no items loaded; fake_ already has the calendar from SetUp.
        test::EwsFake leer;
        auto a = test::adapter_fuer(leer);
        auto r = a->list_events(0, 1000);
        ASSERT_TRUE(r) << r.error().text();
        EXPECT_TRUE(r->events.empty());
        // The search found no ids, so no GetItem follows.
        EXPECT_EQ(leer.operationen(), (std::vector<std::string>{"FindItem"}));
    }

    auto t = adapter()->get_event("serie-2");
    ASSERT_TRUE(t && *t);
    EXPECT_EQ((*t)->id, "serie-2");
    // Reading an unknown id is no error here, unlike deleting or updating one.
    auto weg = adapter()->get_event("unbekannt");
    ASSERT_TRUE(weg) << weg.error().text();
    EXPECT_EQ(*weg, std::nullopt);
}

TEST_F(EwsTermineTest, FensterOhneFortschritt) {
    // A server that never says it included the last item, with nothing new on the page.
    fake_.antwort("FindItem",
                  "<m:FindItemResponse xmlns:m=\"m\" xmlns:t=\"t\"><m:ResponseMessages>"
                  "<m:FindItemResponseMessage ResponseClass=\"Success\"><m:ResponseCode>NoError"
                  "</m:ResponseCode><m:RootFolder IncludesLastItemInRange=\"True\"><t:Items>"
                  "<t:CalendarItem><t:ItemId Id=\"x\"/><t:Start>2020-01-01T00:00:00Z</t:Start>"
                  "</t:CalendarItem></t:Items></m:RootFolder></m:FindItemResponseMessage>"
                  "</m:ResponseMessages></m:FindItemResponse>");
    // The page spells the flag "True" and holds just x. The flag does not count as a finished
    // range, so the adapter asks a second time, sees no progress and stops with an error instead
    // of looping. It fails before any GetItem, as the log shows.
    auto r = adapter()->list_events(ms("2024-05-01T00:00:00Z"), ms("2024-06-01T00:00:00Z"));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), core::BackendError::protocol("Termine (FindItem): Der Server nimmt "
                                                      "'IncludesLastItemInRange' nie zurueck."));
    EXPECT_EQ(fake_.operationen(), (std::vector<std::string>{"FindItem", "FindItem"}));
}

TEST_F(EwsTermineTest, SerieAnlegenUndWiederLesen) {
    auto a = adapter();
    // The id stays unset, which makes save_event create an item; the update test sets it.
    core::CalendarEvent t;
    t.title = "Sport & Spiel";
    t.starts_at = ms("2025-03-03T17:00:00Z");
    t.ends_at = ms("2025-03-03T18:00:00Z");
    // The days are out of order on purpose: WE,MO goes out as "Monday Wednesday" and is read back
    // as MO,WE. Comparing with the input text would therefore fail.
    t.recurrence = "FREQ=WEEKLY;INTERVAL=2;BYDAY=WE,MO;COUNT=10";
    auto id = a->save_event(t);
    ASSERT_TRUE(id) << id.error().text();
    const auto log = fake_.protokoll();
    // A create needs one request, with no read before it.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].body.find("<m:CreateItem SendMeetingInvitations=\"SendToNone\">"
                               "<m:SavedItemFolderId><t:DistinguishedFolderId Id=\"calendar\">"),
              std::string::npos);
    // One unbroken literal also pins the order of the elements. The unset location is written as
    // an empty element, and the series' StartDate is the day of starts_at.
    EXPECT_NE(log[0].body.find("<t:Subject>Sport &amp; Spiel</t:Subject><t:Start>"
                               "2025-03-03T17:00:00Z</t:Start><t:End>2025-03-03T18:00:00Z</t:End>"
                               "<t:IsAllDayEvent>false</t:IsAllDayEvent><t:Location></t:Location>"
                               "<t:Recurrence><t:WeeklyRecurrence><t:Interval>2</t:Interval>"
                               "<t:DaysOfWeek>Monday Wednesday</t:DaysOfWeek></t:WeeklyRecurrence>"
                               "<t:NumberedRecurrence><t:StartDate>2025-03-03</t:StartDate>"
                               "<t:NumberOfOccurrences>10</t:NumberOfOccurrences>"),
              std::string::npos)
        << log[0].body;
    auto gelesen = a->get_event(*id);
    ASSERT_TRUE(gelesen && *gelesen) << (gelesen ? "" : gelesen.error().text());
    EXPECT_EQ((*gelesen)->recurrence, "FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,WE;COUNT=10");
    EXPECT_EQ((*gelesen)->title, "Sport & Spiel");
}

TEST_F(EwsTermineTest, AendernLoeschenUndAntworten) {
    auto a = adapter();
    core::CalendarEvent t;
    t.id = "serie-1";
    t.title = "Jour fixe";
    // An all-day event runs from midnight to midnight with the end exclusive: 6 May to 7 May is
    // one day.
    t.starts_at = ms("2024-05-06T00:00:00Z");
    t.ends_at = ms("2024-05-07T00:00:00Z");
    t.all_day = true;
    // Blanks alone count as no location, so the update removes the field on the server instead of
    // storing spaces.
    t.location = "  ";
    t.attendees = {{"  ", "anna@example.test"}};
    t.recurrence = "FREQ=YEARLY;INTERVAL=2";  // not writable: the series stays as it is
    auto id = a->save_event(t);
    ASSERT_TRUE(id) << id.error().text();
    EXPECT_EQ(*id, "serie-1");
    auto log = fake_.protokoll();
    // The update is the second request. Its ChangeKey is not in t, so it has to come from the
    // server first.
    ASSERT_EQ(log.size(), 2u);
    // Refers into log, so it must not be used after log is assigned again further down.
    const auto& body = log[1].body;
    EXPECT_NE(body.find("<m:UpdateItem ConflictResolution=\"AlwaysOverwrite\" "
                        "SendMeetingInvitationsOrCancellations=\"SendToAllAndSaveCopy\">"
                        "<m:ItemChanges><t:ItemChange><t:ItemId Id=\"serie-1\" "
                        "ChangeKey=\"DwAAAA==\"/>"),
              std::string::npos)
        << body;
    EXPECT_NE(body.find("<t:FieldURI FieldURI=\"calendar:StartTimeZone\"/><t:CalendarItem>"
                        "<t:StartTimeZone Id=\"UTC\"/>"),
              std::string::npos);
    EXPECT_NE(body.find("<t:DeleteItemField><t:FieldURI FieldURI=\"calendar:Location\"/>"),
              std::string::npos);
    // A rule that cannot be written is left out of an update and the save still succeeds; a create
    // with such a rule fails instead.
    EXPECT_EQ(body.find("Recurrence"), std::string::npos);
    EXPECT_EQ(body.find("item:Body"), std::string::npos);  // no body: the server's stays
    // The fake applied the changes; the series is still there.
    auto gelesen = a->get_event("serie-1");
    ASSERT_TRUE(gelesen && *gelesen);
    EXPECT_TRUE((*gelesen)->all_day);
    EXPECT_EQ((*gelesen)->location, std::nullopt);
    EXPECT_EQ((*gelesen)->recurrence, "FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,WE;COUNT=10");

    t.id = "weg";
    // Updating an unknown item is a protocol error, whereas deleting one gives NotFound.
    auto fehlt = a->save_event(t);
    ASSERT_FALSE(fehlt);
    EXPECT_EQ(fehlt.error(),
              core::BackendError::protocol("weg ist beim Server nicht (mehr) bekannt."));

    // Empties the request log so that index 0 is the next call. The items stay, since serie-2 can
    // still be deleted.
    fake_.leeren();
    ASSERT_TRUE(a->delete_event("serie-2"));
    EXPECT_NE(fake_.protokoll()[0].body.find(
                  "<m:DeleteItem DeleteType=\"MoveToDeletedItems\" "
                  "SendMeetingCancellations=\"SendToAllAndSaveCopy\"><m:ItemIds><t:ItemId "
                  "Id=\"serie-2\"/>"),
              std::string::npos);
    EXPECT_EQ(fake_.item_xml("serie-2"), std::nullopt);
    auto nochmal = a->delete_event("serie-2");
    ASSERT_FALSE(nochmal);
    // Gone already: of the kind the caller reads to drop its own copy.
    EXPECT_EQ(nochmal.error().kind, core::BackendError::Kind::NotFound);
    EXPECT_EQ(nochmal.error().text(),
              "Nicht gefunden: Termin loeschen (DeleteItem): ErrorItemNotFound");

    fake_.leeren();
    // The last argument decides about sending. With false the reply is only saved and the text
    // "gern" does not appear before the reference; with true it is sent, and the text goes along
    // trimmed.
    ASSERT_TRUE(a->respond_invitation("einladung-1", core::Einladungsantwort::vorlaeufig,
                                      "  gern  ", false));
    ASSERT_TRUE(a->respond_invitation("einladung-1", core::Einladungsantwort::absagen,
                                      "  leider nicht  ", true));
    log = fake_.protokoll();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_NE(log[0].body.find("<m:CreateItem MessageDisposition=\"SaveOnly\"><m:Items>"
                               "<t:TentativelyAcceptItem><t:ReferenceItemId Id=\"einladung-1\"/>"),
              std::string::npos);
    EXPECT_NE(log[1].body.find("<m:CreateItem MessageDisposition=\"SendAndSaveCopy\"><m:Items>"
                               "<t:DeclineItem><t:Body BodyType=\"Text\">leider nicht</t:Body>"
                               "<t:ReferenceItemId Id=\"einladung-1\"/></t:DeclineItem>"),
              std::string::npos);
}

TEST(EwsWiederholung, Schreiben) {
    // One rule, the series start, and the complete XML expected for the pair.
    struct Fall {
        const char* regel;
        const char* start;
        const char* erwartet;
    };
    // What the rule leaves open comes from the start, taken in UTC: 2025-03-02T23:30Z is still
    // Sunday, and a monthly rule starting on 31 January gets day 31. A repeated MO is written
    // once. The 1969 case guards the weekday arithmetic before the epoch: the start is 3.5 days
    // before Thursday 1970-01-01, which must round down to -4 and give Sunday; cutting off to -3
    // would give Monday.
    const Fall faelle[] = {
        {"FREQ=WEEKLY;BYDAY=WE,MO,MO;COUNT=5", "2025-03-03T09:00:00Z",
         "<t:Recurrence><t:WeeklyRecurrence><t:Interval>1</t:Interval><t:DaysOfWeek>Monday "
         "Wednesday</t:DaysOfWeek></t:WeeklyRecurrence><t:NumberedRecurrence><t:StartDate>"
         "2025-03-03</t:StartDate><t:NumberOfOccurrences>5</t:NumberOfOccurrences>"
         "</t:NumberedRecurrence></t:Recurrence>"},
        {"FREQ=WEEKLY", "2025-03-02T23:30:00Z",
         "<t:Recurrence><t:WeeklyRecurrence><t:Interval>1</t:Interval><t:DaysOfWeek>Sunday"
         "</t:DaysOfWeek></t:WeeklyRecurrence><t:NoEndRecurrence><t:StartDate>2025-03-02"
         "</t:StartDate></t:NoEndRecurrence></t:Recurrence>"},
        {"FREQ=WEEKLY", "1969-12-28T12:00:00Z",
         "<t:Recurrence><t:WeeklyRecurrence><t:Interval>1</t:Interval><t:DaysOfWeek>Sunday"
         "</t:DaysOfWeek></t:WeeklyRecurrence><t:NoEndRecurrence><t:StartDate>1969-12-28"
         "</t:StartDate></t:NoEndRecurrence></t:Recurrence>"},
        {"FREQ=MONTHLY;INTERVAL=3", "2025-01-31T08:00:00Z",
         "<t:Recurrence><t:AbsoluteMonthlyRecurrence><t:Interval>3</t:Interval><t:DayOfMonth>31"
         "</t:DayOfMonth></t:AbsoluteMonthlyRecurrence><t:NoEndRecurrence><t:StartDate>"
         "2025-01-31</t:StartDate></t:NoEndRecurrence></t:Recurrence>"},
        {"FREQ=YEARLY", "2025-01-31T08:00:00Z",
         "<t:Recurrence><t:AbsoluteYearlyRecurrence><t:DayOfMonth>31</t:DayOfMonth><t:Month>"
         "January</t:Month></t:AbsoluteYearlyRecurrence><t:NoEndRecurrence><t:StartDate>"
         "2025-01-31</t:StartDate></t:NoEndRecurrence></t:Recurrence>"},
        {"FREQ=DAILY;UNTIL=20250331T235959Z", "2025-03-01T08:00:00Z",
         "<t:Recurrence><t:DailyRecurrence><t:Interval>1</t:Interval></t:DailyRecurrence>"
         "<t:EndDateRecurrence><t:StartDate>2025-03-01</t:StartDate><t:EndDate>2025-03-31"
         "</t:EndDate></t:EndDateRecurrence></t:Recurrence>"},
    };
    for (const auto& f : faelle) {
        auto r = ews_wiederholung_schreiben(*core::rrule_lesen(f.regel), ms(f.start));
        ASSERT_TRUE(r) << f.regel;
        EXPECT_EQ(*r, f.erwartet) << f.regel;
    }
    // The yearly form above has no Interval element, so any interval but 1 cannot be expressed and
    // is refused rather than dropped.
    auto jaehrlich = ews_wiederholung_schreiben(*core::rrule_lesen("FREQ=YEARLY;INTERVAL=2"), 0);
    ASSERT_FALSE(jaehrlich);
    // Pins the length of the text, so rewording the message means adjusting this number.
    EXPECT_EQ(jaehrlich.error().message.size(), 97u);
    EXPECT_EQ(jaehrlich.error().kind, core::BackendError::Kind::Unsupported);
}

TEST(EwsTerminAnlage, EingabenDieNichtGehen) {
    core::CalendarEvent t;
    t.title = "x";
    // The rule can be parsed but not written, and the error quotes it in full.
    t.recurrence = "FREQ=MONTHLY;BYMONTHDAY=3";
    auto r = ews_termin_anlage_bauen("<mb/>", t);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), core::BackendError::unsupported(
                             "Diese Wiederholung kann Fenra Kelvo nicht schreiben: "
                             "FREQ=MONTHLY;BYMONTHDAY=3"));
    // A blank rule means no recurrence, not an invalid one.
    t.recurrence = "   ";
    // An empty body that is set is written as an empty element; the update test leaves it unset
    // and sends none.
    t.body = "";
    // Only a location made of blanks counts as empty; around other text the spaces are kept and
    // the ampersand is escaped.
    t.location = " & ";
    r = ews_termin_anlage_bauen("<mb/>", t);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->find("Recurrence"), std::string::npos);
    EXPECT_NE(r->find("<t:Body BodyType=\"Text\"></t:Body>"), std::string::npos);
    EXPECT_NE(r->find("<t:Location> &amp; </t:Location>"), std::string::npos);
}

TEST(EwsWochentage, Woerter) {
    // Sunday is 0 and Monday 1. Any run of spaces or tabs separates words, unknown words such as
    // Weekday are skipped, and order and duplicates stay; sorting and merging happen on writing.
    EXPECT_EQ(ews_wochentage_lesen("Monday  Weekday\tSunday Monday"), (std::vector<int>{1, 0, 1}));
    EXPECT_EQ(ews_wochentag_nummer("monday"), std::nullopt);
    EXPECT_TRUE(ews_wochentage_lesen("Weekday WeekendDay").empty());
}

}  // namespace
}  // namespace kelvo::ews
