#include "graph/backend.hpp"

#include <gtest/gtest.h>

#include <chrono>

#include "core/testdata/abwarten.hpp"
#include "core/zurueckhaltung.hpp"
#include "graph/testdata/graph_adapter.hpp"

namespace kelvo::graph {
namespace {

using nlohmann::json;
using test::GraphPostfach;

TEST_F(GraphPostfach, WurzelDesPostfachs) {
    EXPECT_EQ(adapter()->graph_mailbox_root(), "/me");
    EXPECT_EQ(adapter("team@example.org")->graph_mailbox_root(), "/users/team%40example.org");
    EXPECT_FALSE(adapter("team@example.org")->capabilities().notizen);
    EXPECT_TRUE(adapter()->capabilities().notizen);
}

// Without push the watcher polls: each stream names the folder once after the interval, then
// ends; a stop ends it at once. Nothing is asked of the service meanwhile.
TEST_F(GraphPostfach, WaechterFragtImTaktNach) {
    auto a = adapter();
    a->abfragetakt_setzen(std::chrono::milliseconds(1));
    auto strom = a->watch_changes("AAMk-inbox");
    ASSERT_TRUE(strom);
    std::stop_source weiter;
    auto erst = (*strom)->next(weiter.get_token());
    ASSERT_TRUE(erst && *erst);
    EXPECT_EQ((*erst)->folder, "AAMk-inbox");
    auto dann = (*strom)->next(weiter.get_token());
    ASSERT_TRUE(dann);
    EXPECT_FALSE(*dann);
    a->abfragetakt_setzen(std::chrono::minutes(10));
    auto lang = a->watch_changes("AAMk-inbox");
    ASSERT_TRUE(lang);
    std::stop_source halt;
    halt.request_stop();
    auto gestoppt = (*lang)->next(halt.get_token());
    ASSERT_TRUE(gestoppt);
    EXPECT_FALSE(*gestoppt);
    EXPECT_TRUE(anfragen().empty());
}

// A 429's Retry-After holds for every connection of the mailbox (each transport that names
// the account: the pass's delta, the watcher's poll, the outbox's send) until its end, also
// after a restart that reads it back from the file; then the requests go out again. The fake
// keeps its own wait and marks any request inside it.
TEST_F(GraphPostfach, RetryAfterHaeltJedeVerbindungBisZumGenanntenEnde) {
    core::zurueckhaltung_vergessen();
    const auto verbindung = [&] {
        auto t =
            graph_transport_neu([] { return std::expected<std::string, std::string>("kp-1-1-0"); },
                                fake.wurzel(), {}, konto);
        EXPECT_TRUE(t.has_value());
        return graph_adapter_neu(konto, std::nullopt, *t, journal);
    };
    for (const char* sekunden : {"120", "2"}) {
        SCOPED_TRACE(sekunden);
        const auto datei = ordner / (std::string(sekunden) + ".json");
        core::zurueckhaltung_vergessen();
        core::zurueckhaltung_ablegen(datei);
        fake.leeren();
        fake.skript(json::array({{{"pfad", "/mailFolders"},
                                  {"status", 429},
                                  {"kopf", {{"Retry-After", sekunden}}},
                                  {"drosseln", true}}}));
        ASSERT_EQ(verbindung()->list_folders().error().kind, core::BackendError::Kind::RateLimited);
        for (const char* wann : {"gleich danach", "nach dem Neustart"}) {
            SCOPED_TRACE(wann);
            if (std::string(wann) != "gleich danach") {
                core::zurueckhaltung_vergessen();
                core::zurueckhaltung_ablegen(datei);
            }
            EXPECT_EQ(verbindung()->sync_folder("AAMk-inbox", {}).error().kind,
                      core::BackendError::Kind::RateLimited);
            auto senden = verbindung()->apply_mutation({core::mutation::Send{"t-drossel", {'x'}}});
            ASSERT_TRUE(senden);
            EXPECT_TRUE(std::get<core::outcome::Failed>(senden->front()).nicht_angekommen);
            EXPECT_EQ(anfragen().size(), 1u) << anfragen().dump();
        }
    }
    // The short wait runs out: then the requests go again, none of them inside it.
    auto r = verbindung()->list_folders();
    core::test::abwarten_bis(
        [&] {
            if (r || r.error().kind != core::BackendError::Kind::RateLimited) return true;
            r = verbindung()->list_folders();
            return false;
        },
        "das Ende der kurzen Wartezeit", std::chrono::milliseconds(100));
    ASSERT_TRUE(r) << r.error().text();
    for (const auto& e : anfragen()) EXPECT_FALSE(e.contains("zuFrueh")) << e.dump();
    core::zurueckhaltung_vergessen();
}

}  // namespace
}  // namespace kelvo::graph
