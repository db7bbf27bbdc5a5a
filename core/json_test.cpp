/*
 * Checks the reading side of the JSON core on small literals: comparing values, parsing with and
 * without repeated keys, and taking single arguments out of a parsed object. Successful reads are
 * compared as values, failed ones mostly by their exact error text, so a changed wording breaks
 * these tests too.
 */
#include "core/json.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>

#include "core/testdata/json_proben.hpp"

namespace kelvo::core {
namespace {

using namespace json_proben;

TEST(JsonGleich, GleichUnterscheidetGanzeUndGleitkommazahlen) {
    EXPECT_TRUE(json::gleich(nlohmann::json::parse(R"({"a":[1,2.5],"b":-3})"),
                             nlohmann::json::parse(R"({"b":-3,"a":[1,2.5]})")));
    EXPECT_FALSE(json::gleich(nlohmann::json(1), nlohmann::json(1.0)));
    // Signedness does not matter as long as the number is the same, unlike the step from integer
    // to floating point above.
    EXPECT_TRUE(json::gleich(nlohmann::json(std::uint64_t{5}), nlohmann::json(std::int64_t{5})));
    EXPECT_FALSE(json::gleich(nlohmann::json::parse(R"({"a":[1]})"),
                              nlohmann::json::parse(R"({"a":[1.0]})")));
    // Both have the same 64 bits, so a comparison that casts one side to the other's type would
    // call them equal.
    EXPECT_FALSE(
        json::gleich(nlohmann::json(-1), nlohmann::json(std::uint64_t{18446744073709551615u})));
}

TEST(JsonValue, ParseKeepsLaterKeyAndDumpSortsKeys) {
    auto v = json::parse(R"( {"b":1,"a":{"y":[1,2,300],"x":null},"b":2} )");
    ASSERT_TRUE(v);
    EXPECT_EQ(json::dump(*v), R"({"a":{"x":null,"y":[1,2,300]},"b":2})");
    Eins e{"n"};
    EXPECT_EQ(json::to_value(e), nlohmann::json::parse(R"({"name":"n"})"));
}

// Command arguments: a key given twice fails at any depth, as it would in a record read from text.
TEST(JsonValue, ParseOhneDoppelteRefusesRepeatedKeys) {
    // "x" occurs twice here, but in different objects, which is allowed.
    EXPECT_EQ(json::parse_ohne_doppelte(R"({"a":[{"x":1,"y":2}],"b":{"x":1}})").value(),
              nlohmann::json::parse(R"({"a":[{"x":1,"y":2}],"b":{"x":1}})"));
    // Column 22 is the closing quote of the second "d", counted from 1.
    EXPECT_EQ(json::parse_ohne_doppelte(R"({"rules":[{"d":"a","d":"b"}]})").error().text(),
              "duplicate field `d` at line 1 column 22");
    // Equal values do not excuse the repeated key.
    EXPECT_FALSE(json::parse_ohne_doppelte(R"({"a":1,"a":1})"));
}

TEST(JsonArguments, ReadOneByOne) {
    const auto args =
        json::parse(R"({"neu":["aus",null,null,"","","niemand"],"leer":null,"n":1.5})");
    ASSERT_TRUE(args);
    // The record is given as an array of its field values instead of an object.
    EXPECT_TRUE(json::argument<AbwesenheitDto>(*args, "neu"));
    // A missing key and an explicit null both read as an empty optional; without the optional, the
    // null is an error.
    EXPECT_EQ(json::argument<std::optional<AbwesenheitDto>>(*args, "fehlt").value(), std::nullopt);
    EXPECT_EQ(json::argument<std::optional<AbwesenheitDto>>(*args, "leer").value(), std::nullopt);
    EXPECT_EQ(json::argument<AbwesenheitDto>(*args, "leer").error().text(),
              "invalid type: null, expected struct AbwesenheitDto");
    EXPECT_EQ(json::argument<std::int64_t>(*args, "n").error().text(),
              "invalid type: floating point `1.5`, expected i64");
    // Tells the two cases apart that reading as an optional merges: a key holding null is there, a
    // missing one is not.
    EXPECT_TRUE(json::has_argument(*args, "leer"));
    EXPECT_FALSE(json::has_argument(*args, "fehlt"));
}

}  // namespace
}  // namespace kelvo::core
