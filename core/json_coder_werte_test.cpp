/*
 * Runs the single-value coders through whole records and compares results and exact error texts.
 * Most inputs are read twice, once from text and once from a generic value; the two must agree on
 * acceptance, but text errors also carry a line and column, and their wording can differ. Further
 * tests cover key order, repeated keys and long byte lists.
 */
#include "core/json.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <string>

#include "core/testdata/json_proben.hpp"

namespace kelvo::core {
namespace {

using namespace json_proben;

// Integers outside the 64-bit ranges arrive as floating point, so 18446744073709551616 is refused
// for its type and not its range. 4294967296 still fits a 64-bit token and fails the u32 bound
// instead.
TEST(JsonNumbers, WidthsAndSigns) {
    const Case cases[] = {
        {"u32 maximum", R"({"u":4294967295})", "ok", "ok"},
        {"u32 overflow", R"({"u":4294967296})",
         "invalid value: integer `4294967296`, expected u32 at line 1 column 15",
         "invalid value: integer `4294967296`, expected u32"},
        {"u64 maximum", R"({"g":18446744073709551615})", "ok", "ok"},
        {"u64 above maximum is a float", R"({"g":18446744073709551616})",
         "invalid type: floating point `18446744073709552000.0`, expected u64 at line 1 column 25",
         "invalid type: floating point `18446744073709552000.0`, expected u64"},
        {"negative u64", R"({"g":-1})",
         "invalid value: integer `-1`, expected u64 at line 1 column 7",
         "invalid value: integer `-1`, expected u64"},
        {"i64 below minimum is a float", R"({"i":-9223372036854775809})",
         "invalid type: floating point `-9223372036854776000.0`, expected i64 at line 1 column 25",
         "invalid type: floating point `-9223372036854776000.0`, expected i64"},
        {"boolean for integer", R"({"i":true})",
         "invalid type: boolean `true`, expected i64 at line 1 column 9",
         "invalid type: boolean `true`, expected i64"},
        {"double takes integers", R"({"d":3})", "ok", "ok"},
        {"double takes null", R"({"d":null})", "ok", "ok"},
        {"double refuses a string", R"({"d":"3"})",
         "invalid type: string \"3\", expected f64 at line 1 column 8",
         "invalid type: string \"3\", expected f64"},
        {"number out of double range", R"({"d":1e400})", "number out of range at line 1 column 10",
         "-"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(text_result<Zahlen>(c.input), c.from_text) << c.name;
        // "-" marks a case with no expectation for the generic value: 1e400 is already refused as
        // a number.
        if (std::string_view(c.from_value) != "-") {
            EXPECT_EQ(value_result<Zahlen>(c.input), c.from_value) << c.name;
        }
    }
    // Both limits must come through exactly, which a detour through double would not allow for the
    // unsigned maximum.
    auto z = json::from_json<Zahlen>(R"({"i":-9223372036854775808,"g":18446744073709551615})");
    ASSERT_TRUE(z);
    EXPECT_EQ(z->i, std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(z->g, std::numeric_limits<std::uint64_t>::max());
}

// A name may stand alone or as the single key of an object holding null. The number 1 is refused
// here because kreis is not read inside an internally tagged union.
TEST(JsonEnum, VariantByName) {
    struct E {
        const char* name;
        const char* input;
        const char* text_result;
        const char* value_result;
    };
    const E cases[] = {
        {"name", R"({"kreis":"bekannte"})", "ok", "ok"},
        {"single key object with null", R"({"kreis":{"alle":null}})", "ok", "ok"},
        {"single key object with true", R"({"kreis":{"alle":true}})",
         "invalid type: boolean `true`, expected unit at line 1 column 21",
         "invalid type: boolean `true`, expected unit"},
        {"unknown name", R"({"kreis":"Alle"})",
         "unknown variant `Alle`, expected one of `niemand`, `bekannte`, `alle` at line 1 column "
         "15",
         "unknown variant `Alle`, expected one of `niemand`, `bekannte`, `alle`"},
        {"number", R"({"kreis":1})", "expected value at line 1 column 10",
         "invalid type: integer `1`, expected string or map"},
        {"empty object", R"({"kreis":{}})", "expected value at line 1 column 10",
         "invalid value: map, expected map with a single key"},
        {"two keys", R"({"kreis":{"alle":null,"niemand":null}})",
         "expected value at line 1 column 21",
         "invalid value: map, expected map with a single key"},
    };
    // In text the empty object is reported at its opening brace, column 10. The object with two
    // keys is reported at column 21, the end of the first null, because the second key is noticed
    // only then.
    for (const auto& c : cases) {
        EXPECT_EQ(text_result<Gemischt>(c.input), c.text_result) << c.name;
        EXPECT_EQ(value_result<Gemischt>(c.input), c.value_result) << c.name;
    }
}

// The calendar colours travel as such a map: an object in byte order of its keys.
TEST(JsonWrite, MapOfTextsInKeyOrder) {
    // z@x is given first, so output in insertion order would fail this test.
    EXPECT_EQ(
        json::to_json(std::map<std::string, std::string>{{"z@x", "#000000"}, {"a@x", "#ffffff"}}),
        R"({"a@x":"#ffffff","z@x":"#000000"})");
}

// Repeated keys are tolerated in a map, unlike the tag of an internal union, where a second one is
// an error.
TEST(JsonRecord, MapKeepsTheLaterOfTwoKeys) {
    auto g = json::from_json<Gemischt>(R"({"da":null,"kreis":"alle","karte":{"k":"1","k":"2"}})");
    ASSERT_TRUE(g);
    EXPECT_EQ(g->karte.at("k"), "2");
    EXPECT_EQ(text_result<Gemischt>(R"({"kreis":"alle","karte":{"k":1}})"),
              "invalid type: integer `1`, expected a string at line 1 column 30");
    // null does not count as an empty map; a map field takes an object and nothing else.
    EXPECT_EQ(text_result<Gemischt>(R"({"kreis":"alle","karte":null})"),
              "invalid type: null, expected a map at line 1 column 28");
}

// First a list long enough to exercise the copying of whole runs, then single elements that are no
// bytes.
TEST(JsonBytes, ReadsLongRunsAndRefusesNonBytes) {
    std::string text = R"({"kreis":"alle","bytes":[)";
    std::vector<std::uint8_t> expected;
    for (int i = 0; i < 100000; ++i) {
        if (i) text += ',';
        // The values cycle through 0 to 255, so each byte value occurs; the last one is 99999 %
        // 256 = 159.
        text += std::to_string(i % 256);
        expected.push_back(static_cast<std::uint8_t>(i % 256));
    }
    text += "]}";
    auto g = json::from_json<Gemischt>(text);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->bytes, expected);
    // The first 16 characters are {"kreis":"alle", and the last one is the closing brace. What
    // remains, "bytes":[...], must occur in the output, wherever the other fields are written.
    EXPECT_NE(json::to_json(*g).find(text.substr(16, text.size() - 17)), std::string::npos);

    // The bounds are those of u8, and 1.0 is refused although it is a whole number, because its
    // token is floating point. An empty list is valid.
    const Case cases[] = {
        {"256", R"({"kreis":"alle","bytes":[1,256]})",
         "invalid value: integer `256`, expected u8 at line 1 column 30",
         "invalid value: integer `256`, expected u8"},
        {"negative", R"({"kreis":"alle","bytes":[-1]})",
         "invalid value: integer `-1`, expected u8 at line 1 column 27",
         "invalid value: integer `-1`, expected u8"},
        {"fraction", R"({"kreis":"alle","bytes":[1.0]})",
         "invalid type: floating point `1.0`, expected u8 at line 1 column 28",
         "invalid type: floating point `1.0`, expected u8"},
        {"string", R"({"kreis":"alle","bytes":"abc"})",
         "invalid type: string \"abc\", expected a sequence at line 1 column 29",
         "invalid type: string \"abc\", expected a sequence"},
        {"empty", R"({"kreis":"alle","bytes":[]})", "ok", "ok"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(text_result<Gemischt>(c.input), c.from_text) << c.name;
        EXPECT_EQ(value_result<Gemischt>(c.input), c.from_value) << c.name;
    }
}

}  // namespace
}  // namespace kelvo::core
