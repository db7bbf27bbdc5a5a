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

}  // namespace
}  // namespace kelvo::graph
