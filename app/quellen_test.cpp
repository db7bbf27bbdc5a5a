#include "app/quellen.hpp"

#include <gtest/gtest.h>

#include <optional>

namespace kelvo::app {
namespace {

// As a value the keys come in byte order; a tool without mapping carries null.
TEST(Quellen, WertformUndFehlendeZuordnung) {
    const Quellen q{"items", "body", "subject", "link", "id", "path", "modified"};
    EXPECT_EQ(
        core::json::dump(quellen_json(q)),
        R"({"aktualisiert":"modified","kennung":"id","liste":"items","stelle":"path","text":"body","titel":"subject","url":"link"})");
    EXPECT_EQ(
        core::json::to_json(q),
        R"({"liste":"items","text":"body","titel":"subject","url":"link","kennung":"id","stelle":"path","aktualisiert":"modified"})");
    EXPECT_EQ(core::json::to_value(std::optional<Quellen>{}), nullptr);
}

}  // namespace
}  // namespace kelvo::app
