#include "graph/backend.hpp"

#include <gtest/gtest.h>

#include "graph/testdata/graph_adapter.hpp"

namespace kelvo::graph {
namespace {

using nlohmann::json;
using test::GraphPim;

TEST_F(GraphPim, NotizenLesenUndSpeichern) {
    auto a = adapter();
    auto notizen = a->list_notes();
    ASSERT_TRUE(notizen) << notizen.error().text();
    ASSERT_EQ(notizen->size(), 2u);
    EXPECT_EQ((*notizen)[0].text, "Hallo Welt");
    EXPECT_EQ((*notizen)[0].html, "<p>Hallo <b>Welt</b></p>");
    EXPECT_EQ((*notizen)[1].erstellt_ms, 0);
    // An element without id is left out; the others come.
    fake.skript(
        json::array({{{"pfad", "/notes?"},
                      {"status", 200},
                      {"body", {{"value", json::array({{{"subject", "x"}}, {{"id", "N9"}}})}}}}}));
    auto teils = a->list_notes();
    ASSERT_TRUE(teils);
    ASSERT_EQ(teils->size(), 1u);
    EXPECT_EQ(teils->front().id, "N9");
    core::Note im_ordner = (*notizen)[1];
    im_ordner.ordner = "X";
    EXPECT_EQ(a->save_note(im_ordner).error().text(),
              "Nicht unterst\u00FCtzt: Microsoft Graph speichert Notizen nur im Standardordner.");
}

}  // namespace
}  // namespace kelvo::graph
