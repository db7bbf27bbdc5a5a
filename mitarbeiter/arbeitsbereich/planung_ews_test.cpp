// The workspace tools' calendar road against the fake Exchange: the configured planning calendars
// and a live read of one of them for the meeting-time search.

#include <gtest/gtest.h>

#include "app/planung/kalender.hpp"
#include "app/planung/test_planung.hpp"
#include "auth/ms_konfiguration.hpp"
#include "ews/testdata/ews_fake.hpp"
#include "mitarbeiter/arbeitsbereich/arbeitsbereich.hpp"
#include "mitarbeiter/speicher/testdata/test_mitarbeiter.hpp"
#include "mitarbeiter/werkzeuge/testdata/test_werkzeuge.hpp"

namespace kelvo::mitarbeiter {
namespace {

using nlohmann::json;
using Arbeitsbereichplanung = app::test::Planungsablage;

// Runs both tools by name over a configured account, so that account lookup, sign-in and the read
// from the fake server take part, where the other tests use stored answers.
TEST_F(Arbeitsbereichplanung, KalenderquellenUndLiveLesung) {
    // Declared first and so destroyed last: the account points to its endpoint, and both searches
    // below need it running.
    ews::test::EwsFake fake;
    fake.items("items_kalender.xml");
    ews_konto("max@example.test", fake.endpunkt(), "Max");
    hauptkonto("max@example.test");
    anmeldung("max@example.test");
    app::Betrieb betrieb = test::leserbetrieb(ordner);
    betrieb.microsoft = std::make_shared<auth::MsAnmeldung>(auth::MsAnmeldung{{}, {}, speicher});
    Werkzeugumgebung u{.betrieb = betrieb, .werkzeuge = test::leeres_register()};
    // Has to come before the tool calls, which get at the planning calendars through `u`.
    planungszugang_setzen(u);

    auto quellen =
        arbeitsbereich_werkzeug_ausfuehren(u, "workspace.calendar_sources", json::object());
    ASSERT_TRUE(quellen) << quellen.error().text;
    EXPECT_EQ((*quellen)["coverage"], "configured_ews_calendars");
    // Listing the sources reports what is configured and does not claim that a calendar was
    // reached.
    EXPECT_EQ((*quellen)["liveChecked"], false);
    ASSERT_FALSE((*quellen)["calendars"].empty());
    // The id is derived from the account and the calendar's address, which are the same here, so
    // the test need not search the list for it.
    const auto id = app::planungskalender_id("max@example.test", "max@example.test");

    // May 2024 holds the fake's appointments: every one counts as busy.
    auto r = arbeitsbereich_werkzeug_ausfuehren(u, "workspace.find_meeting_times",
                                                {{"calendarIds", {id}},
                                                 {"timeZone", "Europe/Berlin"},
                                                 {"fromLocal", "2024-05-01"},
                                                 {"toLocal", "2024-05-31"},
                                                 {"durationMinutes", 30},
                                                 {"limit", 5}});
    ASSERT_TRUE(r) << r.error().text;
    EXPECT_EQ((*r)["complete"], true) << r->dump();
    EXPECT_EQ((*r)["coverage"][0]["status"], "checked");
    // Five slots would also come out of an empty calendar; the count above zero shows that the
    // fake's appointments arrived.
    EXPECT_GT((*r)["coverage"][0]["eventCount"].get<int>(), 0);
    // The limit of 5 is reached.
    EXPECT_EQ((*r)["slots"].size(), 5U);

    // A calendar that is not set up is unknown, and then nothing is proposed.
    r = arbeitsbereich_werkzeug_ausfuehren(u, "workspace.find_meeting_times",
                                           {{"calendarIds", {id, "fremd"}},
                                            {"timeZone", "Europe/Berlin"},
                                            {"fromLocal", "2024-05-01"},
                                            {"toLocal", "2024-05-31"},
                                            {"durationMinutes", 30}});
    ASSERT_TRUE(r) << r.error().text;
    // The first calendar is readable as before; the unknown second one alone makes the result
    // incomplete.
    EXPECT_EQ((*r)["complete"], false);
    EXPECT_EQ((*r)["coverage"][1]["reason"], "Dieser Kalender ist nicht mehr eingerichtet.");
    EXPECT_TRUE((*r)["slots"].empty());
}

}  // namespace
}  // namespace kelvo::mitarbeiter
