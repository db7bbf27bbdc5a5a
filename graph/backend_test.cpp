#include "graph/backend.hpp"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace kelvo::graph
