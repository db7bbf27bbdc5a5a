#include "graph/backend.hpp"

#include <gtest/gtest.h>

#include "graph/testdata/graph_adapter.hpp"

namespace kelvo::graph {
namespace {

using nlohmann::json;
using test::GraphPim;
using test::k1Mai8Uhr;

TEST_F(GraphPim, AufgabenUndListen) {
    auto a = adapter();
    auto ordner = a->list_task_folders();
    ASSERT_TRUE(ordner) << ordner.error().text();
    EXPECT_EQ(*ordner, (std::vector<core::PimOrdner>{{"L1", "max@example.com", "Aufgaben", true},
                                                     {"L3", "max@example.com", "Einkauf", false}}));
    auto aufgaben = a->list_tasks();
    ASSERT_TRUE(aufgaben) << aufgaben.error().text();
    ASSERT_EQ(aufgaben->size(), 5u);  // none of the flagged-mail list
    EXPECT_EQ((*aufgaben)[0].due_at, std::optional<std::int64_t>(1714521600000));
    EXPECT_EQ((*aufgaben)[1].due_at, std::nullopt);
    EXPECT_TRUE((*aufgaben)[1].completed);
    for (const auto& t : *aufgaben) EXPECT_NE(t.collection, "L2");

    fake.leeren();
    core::Task neu;
    neu.title = "Neu";
    neu.due_at = k1Mai8Uhr;
    auto id = a->save_task(neu);
    ASSERT_TRUE(id) << id.error().text();
    auto log = schreibende();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0]["pfad"], "/v1.0/me/todo/lists/L1/tasks");
    EXPECT_EQ(
        log[0]["body"],
        R"({"title":"Neu","status":"notStarted","dueDateTime":{"dateTime":"2024-05-01T00:00:00.0000000","timeZone":"UTC"}})");

    fake.leeren();
    auto voll = a->delete_task_folder("L3");
    ASSERT_FALSE(voll);
    EXPECT_EQ(
        voll.error().text(),
        "Der Ordner ist nicht leer \u2014 es liegen noch 3 Aufgaben darin. Raeume ihn erst leer.");
    EXPECT_TRUE(schreibende().empty());

    // A task moved into its own list gets a new id.
    auto eigen = a->move_task((*aufgaben)[0], "L1");
    ASSERT_TRUE(eigen);
    EXPECT_NE(*eigen, "T1");
    EXPECT_EQ(a->move_task((*aufgaben)[0], "").error().text(),
              "Ohne Zielordner laesst sich nichts verschieben.");

    fake.skript(json::array({{{"pfad", "/todo/lists/L3/tasks"},
                              {"status", 200},
                              {"body", {{"value", json::array({{{"title", "ohne id"}}})}}}}}));
    EXPECT_EQ(a->list_tasks().error().text(),
              "Unerwartete Antwort des Anbieters: Aufgabenabruf: Aufgabe ohne id");
}

}  // namespace
}  // namespace kelvo::graph
