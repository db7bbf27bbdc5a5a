/*
 * Checks a task read with an offset in its due date, the error for a due date without dateTime,
 * and the JSON written for a completed task.
 */
#include "graph/modell.hpp"

#include <gtest/gtest.h>

namespace kelvo::graph {
namespace {

using nlohmann::json;

TEST(GraphAufgabenmodell, LesenUndSchreiben) {
    // The capital in "Completed" is deliberate input: the status match is case-sensitive, so the
    // task stays open.
    const auto t = graph_task_read(json::parse(R"({"id":"T","title":"x","status":"Completed",
        "dueDateTime":{"dateTime":"2024-04-30T23:30:00-02:00","timeZone":"UTC"}})"),
                                   "k", "L");
    ASSERT_TRUE(t) << t.error();
    EXPECT_FALSE(t->completed);
    EXPECT_EQ(t->due_at, 1714521600000);  // 01:30 UTC on 1 May: that date
    EXPECT_EQ(graph_task_read(json::parse(R"({"id":"T","title":"x","dueDateTime":{}})"), "k", "L")
                  .error(),
              "Aufgabe \u201Ex\u201C: Zeitangabe ohne dateTime");
    core::Task ohne;
    ohne.title = "o";
    ohne.completed = true;
    EXPECT_EQ(graph_task_write(ohne).dump(),
              R"({"title":"o","status":"completed","dueDateTime":null})");
}

}  // namespace
}  // namespace kelvo::graph
