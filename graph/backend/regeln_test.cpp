/*
 * Checks the automatic reply and the inbox rules against a fake server, by comparing the results
 * with its stored data and the logged requests with exact JSON text. The log is emptied before
 * each write under test, so that the counts and the first entry belong to that write alone. The
 * body comparisons also fix the order of the keys.
 */
#include "graph/backend.hpp"

#include <gtest/gtest.h>

#include "graph/testdata/graph_adapter.hpp"

namespace kelvo::graph {
namespace {

using nlohmann::json;
using test::GraphPim;
using test::k1Mai8Uhr;

// Covers reading, writing, a refused period and an unreadable time zone.
TEST_F(GraphPim, AbwesenheitLesenUndSchreiben) {
    auto a = adapter();
    auto gelesen = a->get_auto_reply();
    ASSERT_TRUE(gelesen) << gelesen.error().text();
    EXPECT_EQ(gelesen->stand, core::Abwesenheitsstand::geplant);
    EXPECT_EQ(gelesen->aussenkreis, core::Aussenkreis::bekannte);
    EXPECT_EQ(gelesen->von_ms, k1Mai8Uhr);
    EXPECT_EQ(gelesen->innen, "Bin weg");

    fake.leeren();
    // The end lies 86,400,000 ms after the start, which is one day, so the body below runs from 1
    // May to 2 May at the same hour.
    core::Abwesenheit geplant{
        core::Abwesenheitsstand::geplant, k1Mai8Uhr, k1Mai8Uhr + 86'400'000, "a", "b",
        core::Aussenkreis::alle};
    ASSERT_TRUE(a->set_auto_reply(geplant));
    auto log = fake.protokoll();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0]["methode"], "PATCH");
    EXPECT_EQ(log[0]["pfad"], "/v1.0/me/mailboxSettings");
    EXPECT_EQ(
        log[0]["body"],
        R"({"automaticRepliesSetting":{"status":"scheduled","externalAudience":"all","internalReplyMessage":"a","externalReplyMessage":"b","scheduledStartDateTime":{"dateTime":"2024-05-01T08:00:00","timeZone":"UTC"},"scheduledEndDateTime":{"dateTime":"2024-05-02T08:00:00","timeZone":"UTC"}}})");

    fake.leeren();
    // Start and end are now equal, the smallest case that the order check refuses. The empty log
    // shows that it is refused before any request.
    geplant.bis_ms = geplant.von_ms;
    auto verdreht = a->set_auto_reply(geplant);
    ASSERT_FALSE(verdreht);
    EXPECT_EQ(verdreht.error().text(),
              "Eine geplante Abwesenheit braucht Beginn und Ende in richtiger Reihenfolge.");
    EXPECT_TRUE(fake.protokoll().empty());

    // A period in a Windows zone cannot be read as UTC.
    fake.skript(json::array(
        {{{"pfad", "/automaticRepliesSetting"},
          {"status", 200},
          {"body",
           {{"status", "disabled"},
            {"scheduledStartDateTime",
             {{"dateTime", "2024-05-01T08:00:00"}, {"timeZone", "W. Europe Standard Time"}}}}}}}));
    // The scripted status is disabled, yet the call fails, because the dates are read whatever the
    // status says.
    auto zone = a->get_auto_reply();
    ASSERT_FALSE(zone);
    EXPECT_EQ(zone.error().kind, core::BackendError::Kind::Protocol);
    EXPECT_TRUE(zone.error().message.starts_with("Zeitzone \u201EW. Europe Standard Time\u201C"))
        << zone.error().message;
}

// Reads the two stored rules and then creates one.
TEST_F(GraphPim, RegelnLesenUndAnlegen) {
    auto a = adapter();
    auto regeln = a->list_rules();
    ASSERT_TRUE(regeln);
    ASSERT_EQ(regeln->size(), 2u);
    EXPECT_EQ((*regeln)[0].von, std::vector<std::string>{"news@example.org"});
    // A rule without a name gets this placeholder, and one without a target folder keeps ziel
    // empty. Neither is left out of the list.
    EXPECT_EQ((*regeln)[1].name, "(ohne Namen)");
    EXPECT_EQ((*regeln)[1].ziel, std::nullopt);
    fake.leeren();
    core::Posteingangsregel r;
    r.name = "Neu";
    r.von = {"a@example.org"};
    r.ziel = "AAMk-inbox";
    auto id = a->save_rule(r);
    ASSERT_TRUE(id);
    EXPECT_EQ(*id, "regel-neu-1");
    // No subject words were set, so the conditions hold only the sender.
    EXPECT_EQ(
        schreibende().at(0)["body"],
        R"({"displayName":"Neu","sequence":1,"isEnabled":true,"conditions":{"fromAddresses":[{"emailAddress":{"address":"a@example.org"}}]},"actions":{"moveToFolder":"AAMk-inbox"}})");
}

}  // namespace
}  // namespace kelvo::graph
