/*
 * Checks calendar reading, saving and the answering of invitations against a fake server that logs
 * what it receives. Some tests build on earlier calls: an event that was read is saved again, and
 * a newly created id turns the next save into an update. Emptying the log between the steps
 * decides which entry the index refers to. Where a request must not happen, the test looks for an
 * empty log besides the error.
 */
#include "graph/backend.hpp"

#include <gtest/gtest.h>

#include "graph/modell.hpp"
#include "graph/testdata/graph_adapter.hpp"

namespace kelvo::graph {
namespace {

using nlohmann::json;
using test::GraphPim;
using test::k1Mai8Uhr;

// Covers the choice of the calendar, paging, events that cannot be read and an empty window.
TEST_F(GraphPim, TermineDesStandardkalenders) {
    auto a = adapter();
    // The LL is needed: 86,400,000 times 30 is 2,592,000,000, more than a 32-bit int holds. The
    // window runs from 1 April to 31 May, as the logged path confirms.
    auto auszug = a->list_events(k1Mai8Uhr - 86'400'000 * 30LL, k1Mai8Uhr + 86'400'000 * 30LL);
    ASSERT_TRUE(auszug) << auszug.error().text();
    ASSERT_EQ(auszug->events.size(), 3u);
    EXPECT_TRUE(auszug->fehler.empty());
    // The default calendar, not the first one listed, and by its name.
    EXPECT_EQ(auszug->kalender, std::vector<std::string>{"Kalender"});
    EXPECT_EQ(auszug->events[0].collection, "K1");
    EXPECT_EQ(auszug->events[1].starts_at, 1714521600000);  // all day, the nearest date
    // The list does not ask for the body, so there is no HTML to keep.
    EXPECT_EQ(auszug->events[1].extensions.count("graph.body_html"), 0u);
    const auto log = fake.protokoll();
    ASSERT_EQ(log.size(), 3u);  // the calendars, then two pages of the view
    // The request for the calendars has no such header. The two pages of the view both need it,
    // since the second is a request of its own.
    EXPECT_EQ(log[0]["prefer"], nullptr);
    EXPECT_EQ(log[1]["pfad"],
              "/v1.0/me/calendars/K1/calendarView?startDateTime=2024-04-01T08:00:00Z&endDateTime="
              "2024-05-31T08:00:00Z&$select=" +
                  std::string(graph_event_select) + "&$top=100");
    EXPECT_EQ(log[1]["prefer"], "outlook.timezone=\"UTC\"");
    EXPECT_EQ(log[2]["prefer"], "outlook.timezone=\"UTC\"");

    // A timed event in a zone that is not UTC is named, the others come.
    fake.skript(json::array(
        {{{"pfad", "/calendarView"},
          {"status", 200},
          {"body",
           {{"value",
             json::array(
                 {{{"id", "X1"},
                   {"subject", "Planung"},
                   {"start",
                    {{"dateTime", "2024-05-01T08:00:00.0000000"},
                     {"timeZone", "W. Europe Standard Time"}}},
                   {"end", {{"dateTime", "2024-05-01T09:00:00.0000000"}, {"timeZone", "UTC"}}}},
                  {{"id", "X2"},
                   {"subject", "Gut"},
                   {"start", {{"dateTime", "2024-05-01T08:00:00Z"}}},
                   {"end", {{"dateTime", "2024-05-01T09:00:00Z"}}}},
                  {{"id", "X3"},
                   {"subject", "Ohne Ende"},
                   {"start", {{"dateTime", "2024-05-01T08:00:00Z"}}}}})}}}}}));
    auto teils = a->list_events(0, k1Mai8Uhr);
    ASSERT_TRUE(teils);
    ASSERT_EQ(teils->events.size(), 1u);
    EXPECT_EQ(teils->events[0].id, "X2");
    // The texts follow the order of the entries and name the event by its subject, so a user can
    // find it.
    EXPECT_EQ(teils->fehler,
              (std::vector<std::string>{
                  "Termin \u201EPlanung\u201C, start: Zeitzone \u201EW. Europe Standard Time\u201C "
                  "l\u00E4sst sich nicht umrechnen \u2014 angefordert war UTC",
                  "Termin \u201EOhne Ende\u201C ohne end"}));

    // Both ends are the same, so the window is empty and the call is refused.
    auto leer = a->list_events(k1Mai8Uhr, k1Mai8Uhr);
    EXPECT_EQ(
        leer.error().text(),
        "Kalenderfenster 2024-05-01T08:00:00Z bis 2024-05-01T08:00:00Z ist leer oder verdreht.");
}

// An event read from the server and saved unchanged must keep its HTML body, although the model
// shows only plain text.
TEST_F(GraphPim, SerieMitHtmlBleibtBeimSpeichernErhalten) {
    auto a = adapter();
    auto serie = a->get_event("E3");
    // The first test is for a successful read, the second for an event that was found.
    ASSERT_TRUE(serie && *serie);
    const auto& t = **serie;
    EXPECT_EQ(t.recurrence, "FREQ=WEEKLY;BYDAY=WE;UNTIL=20250331T235959Z");
    EXPECT_EQ(t.collection, "K1");
    EXPECT_EQ(t.body, "Bitte Agenda lesen");
    // The original HTML travels along in the extensions, beside the plain text in body.
    ASSERT_EQ(t.extensions.count("graph.body_html"), 1u);

    fake.leeren();
    ASSERT_TRUE(a->save_event(t));
    auto unveraendert = json::parse(schreibende().at(0)["body"].get<std::string>());
    // The text was not touched, so the stored HTML goes back. The extension itself must not appear
    // as a field of the request.
    EXPECT_EQ(unveraendert["body"],
              (json{{"contentType", "html"}, {"content", t.extensions.at("graph.body_html")}}));
    EXPECT_FALSE(unveraendert.contains("graph.body_html"));
    // The UNTIL of the rule, 20250331T235959Z, turns into a plain end date.
    EXPECT_EQ(unveraendert["recurrence"]["range"]["endDate"], "2025-03-31");
    core::CalendarEvent geaendert = t;
    // Once the text differs, the old HTML no longer fits it and the new text is sent as plain
    // text.
    geaendert.body = "Neu";
    fake.leeren();
    ASSERT_TRUE(a->save_event(geaendert));
    EXPECT_EQ(json::parse(schreibende().at(0)["body"].get<std::string>())["body"],
              (json{{"contentType", "text"}, {"content", "Neu"}}));

    auto weg = a->get_event("weg");
    ASSERT_TRUE(weg);
    // A missing event is a successful read with an empty result.
    EXPECT_FALSE(weg->has_value());
}

// Creates a weekly event, updates it and then tries a rule that cannot be written.
TEST_F(GraphPim, NeuerTerminMitWiederholung) {
    auto a = adapter();
    core::CalendarEvent e;
    e.title = "Woche";
    e.starts_at = k1Mai8Uhr;
    e.ends_at = k1Mai8Uhr + 3'600'000;
    e.recurrence = "FREQ=WEEKLY";
    // The first address has blanks around it and must arrive trimmed; the second is all blanks and
    // must be dropped.
    e.attendees = {core::Address{std::nullopt, " anna@example.org "},
                   core::Address{std::string(" "), " "}};
    auto id = a->save_event(e);
    ASSERT_TRUE(id) << id.error().text();
    EXPECT_EQ(*id, "termin-neu-1");
    const std::string body = schreibende().at(0)["body"];
    // The rule names no weekday. Wednesday and the first date both come from starts_at.
    EXPECT_NE(
        body.find(
            R"("recurrence":{"pattern":{"type":"weekly","interval":1,"daysOfWeek":["wednesday"]},"range":{"type":"noEnd","startDate":"2024-05-01","recurrenceTimeZone":"UTC"}})"),
        std::string::npos)
        << body;
    EXPECT_NE(
        body.find(
            R"("attendees":[{"emailAddress":{"address":"anna@example.org"},"type":"required"}])"),
        std::string::npos)
        << body;

    // An update never sends attendees.
    e.id = *id;
    ASSERT_TRUE(a->save_event(e));
    // The log was not emptied after the creation, so the update is the second write, at index 1.
    EXPECT_EQ(schreibende().at(1)["methode"], "PATCH");
    EXPECT_EQ(schreibende().at(1)["body"].get<std::string>().find("attendees"), std::string::npos);

    fake.leeren();
    // The event still has its id, so this would be an update. The empty log shows that the rule is
    // refused before anything is sent.
    e.recurrence = "FREQ=MONTHLY;BYMONTHDAY=31";
    auto nein = a->save_event(e);
    ASSERT_FALSE(nein);
    EXPECT_EQ(nein.error().text(),
              "Nicht unterst\u00FCtzt: Diese Wiederholung kann Fenra Kelvo nicht schreiben: "
              "FREQ=MONTHLY;BYMONTHDAY=31");
    EXPECT_TRUE(fake.protokoll().empty());
}

// Covers an answer without a response, one with a response, and a message that is no invitation.
TEST_F(GraphPim, EinladungBeantworten) {
    auto a = adapter();
    ASSERT_TRUE(a->respond_invitation("M1", core::Einladungsantwort::zusagen, "bis dann", false));
    auto log = schreibende();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0]["pfad"], "/v1.0/me/events/E1/accept");
    // The comment was given, but without a response it is left empty.
    EXPECT_EQ(log[0]["body"], R"({"comment":"","sendResponse":false})");
    // The first logged request is the reading of the message, which also asks for UTC.
    EXPECT_EQ(fake.protokoll()[0]["prefer"], "outlook.timezone=\"UTC\"");

    fake.leeren();
    ASSERT_TRUE(a->respond_invitation("M1", core::Einladungsantwort::vorlaeufig, "gern", true));
    EXPECT_EQ(schreibende().at(0)["body"], R"({"comment":"gern","sendResponse":true})");

    fake.leeren();
    auto absage = a->respond_invitation("M2", core::Einladungsantwort::zusagen, std::nullopt, true);
    ASSERT_FALSE(absage);
    EXPECT_EQ(absage.error().text(),
              "Diese Nachricht ist keine beantwortbare Besprechungsanfrage.");
    // Only writes are counted here, because the message has to be read before it can be refused.
    EXPECT_TRUE(schreibende().empty());
}

}  // namespace
}  // namespace kelvo::graph
