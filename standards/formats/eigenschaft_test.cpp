/*
 * Pins how a group prefix is cut from a property name and how a property looks as stored JSON,
 * including malformed forms that must be refused.
 */
#include "standards/formats/eigenschaft.hpp"

#include <gtest/gtest.h>

namespace kelvo::formats {
namespace {

TEST(Eigenschaft, Basisname) {
    EXPECT_EQ(basisname("item1.EMAIL"), "EMAIL");
    EXPECT_EQ(basisname("a.b.TEL"), "TEL");
    EXPECT_EQ(basisname("SUMMARY"), "SUMMARY");
    // The dot is the last character, so the cut starts at position 2, equal to the length, which
    // substr answers with an empty view.
    EXPECT_EQ(basisname("X."), "");
}

// The stored form keeps parameter order and every value.
TEST(Eigenschaft, JsonForm) {
    const Property p{"RECURRENCE-ID",
                     std::vector<Parameter>{{"TZID", {"Europe/Berlin"}}, {"X", {"a", "b"}}},
                     "20270104T090000"};
    const auto text = core::json::to_json(p);
    EXPECT_EQ(text,
              R"({"name":"RECURRENCE-ID","params":[["TZID",["Europe/Berlin"]],["X",["a","b"]]],)"
              R"("value":"20270104T090000"})");
    EXPECT_EQ(core::json::from_json<Property>(text), p);
    EXPECT_EQ(core::json::to_json(Property{"X", std::nullopt, std::nullopt}),
              R"({"name":"X","params":null,"value":null})");
    // A parameter is a pair: one element is too few and three are too many.
    EXPECT_FALSE(core::json::from_json<Property>(R"({"name":"X","params":[["A"]]})"));
    EXPECT_FALSE(core::json::from_json<Property>(R"({"name":"X","params":[["A",[],1]]})"));
}

}  // namespace
}  // namespace kelvo::formats
