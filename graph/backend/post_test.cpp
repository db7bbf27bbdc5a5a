/*
 * Runs sync_folder and fetch_message against a fake server that records the requests and can be
 * given scripted answers. The delta test carries new_state from one call to the next and then
 * plays through a deletion, a page without links, an expired link and foreign addresses. The batch
 * test checks how ids are split and escaped, and then how doubled, incomplete and vanished
 * messages come out. Scripted answers are used up in order, so the calls after a script must keep
 * its order.
 */
#include "graph/backend.hpp"

#include <gtest/gtest.h>

#include "graph/modell.hpp"
#include "graph/testdata/graph_adapter.hpp"

namespace kelvo::graph {
namespace {

using nlohmann::json;
using test::GraphPostfach;

// Walks through a first page, a continuation, three scripted answers and refused links, all on the
// same adapter.
TEST_F(GraphPostfach, DeltaRunde) {
    auto a = adapter();
    auto erste = a->sync_folder("AAMk-inbox", {});
    ASSERT_TRUE(erste) << erste.error().text();
    EXPECT_TRUE(erste->reset_baseline);
    EXPECT_TRUE(erste->has_more);
    ASSERT_EQ(erste->changes.size(), 2u);
    // The message arrives whole, with its three attachments already listed by a further request.
    const auto& m1 = std::get<core::change::Upsert>(erste->changes[0]);
    ASSERT_TRUE(m1.item);
    EXPECT_EQ(std::get<core::Message>(*m1.item).attachments.size(), 3u);
    // Passing new_state back makes this a continuation, so reset_baseline is false although the
    // first page had it true. M3 comes incomplete and is therefore reported by its id alone.
    auto zweite = a->sync_folder("AAMk-inbox", {std::nullopt, erste->new_state});
    ASSERT_TRUE(zweite) << zweite.error().text();
    EXPECT_FALSE(zweite->reset_baseline);
    EXPECT_FALSE(zweite->has_more);
    EXPECT_EQ(zweite->changes,
              (std::vector<core::Change>{core::change::Upsert{"M3", std::nullopt}}));

    const std::string link = zweite->new_state;
    // Each of the next three calls takes one of these answers: a page with a deletion and an entry
    // without an id, a page without any link, and an expired link.
    fake.skript(json::array({
        {{"pfad", "deltatoken"},
         {"status", 200},
         {"body",
          {{"value",
            json::array({{{"id", "A"}, {"@removed", {{"reason", "deleted"}}}}, {{"foo", 1}}})},
           {"@odata.deltaLink", link}}}},
        {{"pfad", "deltatoken"}, {"status", 200}, {"body", {{"value", json::array()}}}},
        {{"pfad", "deltatoken"},
         {"status", 410},
         {"body", {{"error", {{"message", "abgelaufen"}}}}}},
    }));
    auto entfernt = a->sync_folder("AAMk-inbox", {std::nullopt, link});
    ASSERT_TRUE(entfernt);
    // Two entries give one change, because the one without an id is passed over.
    EXPECT_EQ(entfernt->changes, (std::vector<core::Change>{core::change::Delete{"A"}}));
    auto ohne = a->sync_folder("AAMk-inbox", {std::nullopt, link});
    EXPECT_EQ(ohne.error().text(),
              "Unerwartete Antwort des Anbieters: Delta-Antwort ohne nextLink und ohne deltaLink");
    // After the 410 the adapter asks for the first page again. That path holds no deltatoken, so
    // the fixture's usual page with its two changes answers.
    auto neu = a->sync_folder("AAMk-inbox", {std::nullopt, link});
    ASSERT_TRUE(neu) << neu.error().text();
    EXPECT_TRUE(neu->reset_baseline);
    EXPECT_EQ(neu->changes.size(), 2u);

    // The log is emptied first, so that the count of 0 at the end proves that none of these links
    // led to a request.
    fake.leeren();
    // The cases are another host on the same port, the right host with another API version, a path
    // that leaves the version through "..", and a wholly different host.
    for (const std::string& fremd : std::vector<std::string>{
             "https://127.0.0.2:" + fake.basis().substr(fake.basis().rfind(':') + 1) + "/v1.0/me/x",
             fake.basis() + "/beta/me/x", fake.basis() + "/v1.0/../beta/x",
             "https://evil.example/v1.0/me"}) {
        auto r = a->sync_folder("AAMk-inbox", {std::nullopt, fremd});
        ASSERT_FALSE(r) << fremd;
        EXPECT_TRUE(r.error().text().find("Microsoft 365 verweist auf eine fremde Adresse (") !=
                    std::string::npos)
            << r.error().text();
        EXPECT_TRUE(r.error().text().ends_with("); Zugangsdaten wurden nicht dorthin gesendet."));
    }
    EXPECT_EQ(anfragen().size(), 0u);
}

TEST_F(GraphPostfach, NachrichtenInStapelnZuZwanzig) {
    std::vector<std::string> ids;
    // The characters + and / have to be escaped in a path segment, which the check for %2B%2F
    // below relies on.
    for (int i = 0; i < 45; ++i) ids.push_back("M" + std::to_string(i) + "+/");
    auto r = adapter()->fetch_message(ids);
    ASSERT_TRUE(r) << r.error().text();
    // None of these ids exists. The three logged requests show that a missing message is not asked
    // for a second time.
    EXPECT_TRUE(r->empty());
    const auto log = anfragen();
    ASSERT_EQ(log.size(), 3u);
    std::vector<std::size_t> groessen;
    for (const auto& e : log) {
        EXPECT_EQ(e["pfad"], "/v1.0/$batch");
        const auto body = json::parse(e["body"].get<std::string>());
        groessen.push_back(body["requests"].size());
        EXPECT_EQ(body["requests"][0]["id"], "0");
    }
    EXPECT_EQ(groessen, (std::vector<std::size_t>{20, 20, 5}));
    const auto erste = json::parse(log[0]["body"].get<std::string>());
    EXPECT_EQ(erste["requests"][1]["url"],
              "/me/messages/M1%2B%2F?$select=" + std::string(graph_mail_select));

    // Two messages are asked for, but both parts claim position 0. The error shows that the parts
    // are checked as a set before a 404 is passed over.
    fake.skript(json::array({{{"pfad", "/$batch"},
                              {"status", 200},
                              {"body",
                               {{"responses", json::array({{{"id", "0"}, {"status", 404}},
                                                           {{"id", "0"}, {"status", 404}}})}}}}}));
    auto doppelt = adapter()->fetch_message({"M1", "M2"});
    EXPECT_EQ(doppelt.error().text(),
              "Unerwartete Antwort des Anbieters: Graph-Stapel mit doppelter Teilantwort");

    // M3 stays incomplete after its single read: it is left out, the others come.
    auto echt = adapter()->fetch_message({"M2", "M1", "M3"});
    ASSERT_TRUE(echt) << echt.error().text();
    std::vector<std::string> gekommen;
    for (const auto& i : *echt) gekommen.push_back(std::get<core::Message>(i).id);
    // The result keeps the order in which the ids were asked for.
    EXPECT_EQ(gekommen, (std::vector<std::string>{"M2", "M1"}));
    // A vanished message shortens the result and leaves the other one intact.
    auto zwei = adapter()->fetch_message({"M2", "weg"});
    ASSERT_TRUE(zwei);
    ASSERT_EQ(zwei->size(), 1u);
    EXPECT_EQ(std::get<core::Message>((*zwei)[0]).body_text, "Nur Text");
}

}  // namespace
}  // namespace kelvo::graph
