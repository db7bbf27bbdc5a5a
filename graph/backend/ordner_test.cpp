#include "graph/backend.hpp"

#include <gtest/gtest.h>

#include "graph/testdata/graph_adapter.hpp"

namespace kelvo::graph {
namespace {

using nlohmann::json;
using test::GraphPim;
using test::GraphPostfach;

TEST_F(GraphPostfach, OrdnerMitRollenAusDemStapel) {
    auto ordner = adapter()->list_folders();
    ASSERT_TRUE(ordner) << ordner.error().text();
    std::vector<std::pair<std::string, core::FolderRole>> rollen;
    for (const auto& o : *ordner) rollen.emplace_back(o.id, o.role);
    using R = core::FolderRole;
    EXPECT_EQ(rollen, (std::vector<std::pair<std::string, R>>{{"AAMk-inbox", R::inbox},
                                                              {"AAMk-drafts", R::drafts},
                                                              {"AAMk-sent", R::sent},
                                                              {"AAMk-trash", R::trash},
                                                              {"AAMk-junk", R::junk},
                                                              {"AAMk-kind", R::other}}));
    EXPECT_EQ(ordner->back().parent, "AAMk-inbox");
    const auto log = anfragen();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log[0]["pfad"], "/v1.0/me/mailFolders?$top=100");
    EXPECT_EQ(log.back()["pfad"], "/v1.0/$batch");  // once, after the tree
    const auto stapel = json::parse(log.back()["body"].get<std::string>());
    ASSERT_EQ(stapel["requests"].size(), 6u);
    EXPECT_EQ(stapel["requests"][2]["url"], "/me/mailFolders/sentitems?$select=id");
    EXPECT_EQ(log[1]["authorization"], "Bearer kp-1-1-0");

    // Another failure than 404 of a role fails the listing.
    fake.skript(json::array({{{"pfad", "/$batch"},
                              {"status", 200},
                              {"body",
                               {{"responses", json::array({{{"id", "0"}, {"status", 500}},
                                                           {{"id", "1"}, {"status", 404}},
                                                           {{"id", "2"}, {"status", 404}},
                                                           {{"id", "3"}, {"status", 404}},
                                                           {{"id", "4"}, {"status", 404}},
                                                           {{"id", "5"}, {"status", 404}}})}}}}}));
    auto fehler = adapter()->list_folders();
    ASSERT_FALSE(fehler);
    EXPECT_EQ(fehler.error().kind, core::BackendError::Kind::Server);
}

TEST_F(GraphPim, Ordneraktionen) {
    auto a = adapter();
    fake.leeren();
    EXPECT_EQ(a->create_folder("  ", std::nullopt).error().text(),
              "Ein Ordner braucht einen Namen.");
    EXPECT_EQ(a->change_folder("AAMk-inbox", "Move", std::nullopt, std::nullopt).error().text(),
              "Nicht unterst\u00FCtzt: Unbekannte Ordneraktion.");
    EXPECT_EQ(a->change_folder("AAMk-inbox", "rename", std::nullopt, std::nullopt).error().text(),
              "Unerwartete Antwort des Anbieters: Ordnername fehlt.");
    EXPECT_TRUE(fake.protokoll().empty());
    fake.skript(json::array(
        {{{"pfad", "/childFolders"}, {"status", 200}, {"body", {{"value", json::array()}}}},
         {{"pfad", "/messages?$select=id"}, {"status", 200}, {"body", json::object()}}}));
    ASSERT_TRUE(a->empty_folder("AAMk-inbox"));
    EXPECT_EQ(fake.protokoll().size(), 2u);
}

}  // namespace
}  // namespace kelvo::graph
