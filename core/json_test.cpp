#include "core/json.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>

#include "core/utf8.hpp"

namespace kelvo::core {
namespace {

enum class Kreis : std::uint8_t { niemand, bekannte, alle };
constexpr std::array<std::string_view, 3> json_names(Kreis) {
    return {"niemand", "bekannte", "alle"};
}

// Shaped like the out-of-office payload: two defaulted fields between required ones.
struct AbwesenheitDto {
    std::string stand;
    std::optional<std::int64_t> vonMs;
    std::optional<std::int64_t> bisMs;
    std::string innen;
    std::string aussen;
    std::string aussenkreis;

    friend bool operator==(const AbwesenheitDto&, const AbwesenheitDto&) = default;
    static constexpr auto json_fields() {
        using A = AbwesenheitDto;
        return json::record("AbwesenheitDto", json::field("stand", &A::stand),
                            json::field("vonMs", &A::vonMs, json::defaulted),
                            json::field("bisMs", &A::bisMs, json::defaulted),
                            json::field("innen", &A::innen), json::field("aussen", &A::aussen),
                            json::field("aussenkreis", &A::aussenkreis));
    }
};

struct Zahlen {
    std::int64_t i = 0;
    std::uint32_t u = 0;
    std::uint64_t g = 0;
    std::optional<double> d;
    static constexpr auto json_fields() {
        return json::record("Zahlen", json::field("i", &Zahlen::i, json::defaulted),
                            json::field("u", &Zahlen::u, json::defaulted),
                            json::field("g", &Zahlen::g, json::defaulted),
                            json::field("d", &Zahlen::d));
    }
};

struct Eins {
    std::string name;
    static constexpr auto json_fields() {
        return json::record("Eins", json::field("name", &Eins::name));
    }
};

struct Gemischt {
    std::optional<std::string> weg;
    std::optional<std::string> da;
    Kreis kreis = Kreis::alle;
    std::map<std::string, std::string> karte;
    std::vector<std::uint8_t> bytes;
    nlohmann::json frei;
    static constexpr auto json_fields() {
        using G = Gemischt;
        return json::record("Gemischt", json::field("weg", &G::weg, json::omit_none),
                            json::field("da", &G::da), json::field("kreis", &G::kreis),
                            json::field("karte", &G::karte, json::defaulted),
                            json::field("bytes", &G::bytes, json::defaulted),
                            json::field("frei", &G::frei, json::defaulted));
    }
};

// A record that another one holds flat: a required, an optional, a list and a defaulted field.
struct Kopf {
    std::string id;
    std::optional<std::string> titel;
    std::vector<std::string> marken;
    std::int64_t stand = 7;

    friend bool operator==(const Kopf&, const Kopf&) = default;
    static constexpr auto json_fields() {
        return json::record("Kopf", json::field("id", &Kopf::id),
                            json::field("titel", &Kopf::titel),
                            json::field("marken", &Kopf::marken),
                            json::field("stand", &Kopf::stand, json::defaulted));
    }
};

// Kopf's fields stand between `art` and `text`: eight positions in the array form.
struct Voll {
    std::string art;
    Kopf kopf;
    std::string text;
    std::optional<std::string> notiz;

    friend bool operator==(const Voll&, const Voll&) = default;
    static constexpr auto json_fields() {
        return json::record("Voll", json::field("art", &Voll::art), json::flatten(&Voll::kopf),
                            json::field("text", &Voll::text),
                            json::field("notiz", &Voll::notiz, json::defaulted, json::omit_none));
    }
};

// Flattening twice: the innermost fields come first.
struct Ganz {
    Voll voll;
    bool fertig = false;

    friend bool operator==(const Ganz&, const Ganz&) = default;
    static constexpr auto json_fields() {
        return json::record("Ganz", json::flatten(&Ganz::voll),
                            json::field("fertig", &Ganz::fertig));
    }
};

// Its own `id` and the one of Kopf would land on one key.
struct Kollision {
    std::string id;
    Kopf kopf;
    static constexpr auto json_fields() {
        return json::record("Kollision", json::field("id", &Kollision::id),
                            json::flatten(&Kollision::kopf));
    }
};

static_assert(json::detail::field_count<Voll>() == 7);
static_assert(json::detail::field_count<Ganz>() == 8);
static_assert(json::detail::keys_distinct<Voll>());
static_assert(!json::detail::keys_distinct<Kollision>());

template <class T>
std::string text_result(std::string_view text) {
    auto r = json::from_json<T>(text);
    return r ? "ok" : r.error().text();
}

template <class T>
std::string value_result(std::string_view text) {
    auto r = json::from_value<T>(nlohmann::json::parse(text));
    return r ? "ok" : r.error().text();
}

struct Case {
    const char* name;
    const char* input;
    const char* from_text;   // text of the failure when read from JSON text, or "ok"
    const char* from_value;  // the same input parsed first, then read as a value
};

constexpr const char* voll = R"({"stand":"aus","innen":"","aussen":"","aussenkreis":"niemand"})";

TEST(JsonRecord, ReadsAndFailsWithTheKnownTexts) {
    const Case cases[] = {
        {"object with all fields", voll, "ok", "ok"},
        {"unknown keys with nested values are skipped",
         R"({"x":{"a":[1,{"b":2}]},"stand":"aus","y":[[]],"innen":"","aussen":"","aussenkreis":"n"})",
         "ok", "ok"},
        {"keys in another order", R"({"aussenkreis":"a","aussen":"","innen":"","stand":"an"})",
         "ok", "ok"},
        {"null and missing optional alike",
         R"({"stand":"aus","vonMs":null,"innen":"","aussen":"","aussenkreis":"n"})", "ok", "ok"},
        {"missing required key", R"({"stand":"aus","aussen":"","aussenkreis":"n"})",
         "missing field `innen` at line 1 column 45", "missing field `innen`"},
        {"text given as null", R"({"stand":null,"innen":"","aussen":"","aussenkreis":"n"})",
         "invalid type: null, expected a string at line 1 column 13",
         "invalid type: null, expected a string"},
        {"record given as a string", R"("x")",
         "invalid type: string \"x\", expected struct AbwesenheitDto at line 1 column 3",
         "invalid type: string \"x\", expected struct AbwesenheitDto"},
        {"record given as a number", "5",
         "invalid type: integer `5`, expected struct AbwesenheitDto at line 1 column 1",
         "invalid type: integer `5`, expected struct AbwesenheitDto"},
        {"array of one element stops before innen", R"(["aus"])",
         "invalid length 3, expected struct AbwesenheitDto with 6 elements at line 1 column 7",
         "invalid length 3, expected struct AbwesenheitDto with 6 elements"},
        {"empty array", "[]",
         "invalid length 0, expected struct AbwesenheitDto with 6 elements at line 1 column 2",
         "invalid length 0, expected struct AbwesenheitDto with 6 elements"},
        {"array of six with null in third place", R"(["aus",1,null,"","","n"])", "ok", "ok"},
        {"array of exactly six", R"(["aus",1,2,"i","a","n"])", "ok", "ok"},
        {"array of seven", R"(["aus",1,2,"i","a","n","zu viel"])",
         "trailing characters at line 1 column 24",
         "invalid length 7, expected fewer elements in array"},
        {"duplicate key", R"({"stand":"aus","innen":"","innen":"","aussen":"","aussenkreis":"n"})",
         "duplicate field `innen` at line 1 column 33", "ok"},
        {"followed by a line feed",
         "{\"stand\":\"aus\",\"innen\":\"\",\"aussen\":\"\",\"aussenkreis\":\"n\"}\n", "ok", "ok"},
        {"followed by another character",
         R"({"stand":"aus","innen":"","aussen":"","aussenkreis":"n"} x)",
         "trailing characters at line 1 column 58", "-"},
        {"i64 given with fraction", R"(["aus",1.0,null,"","","n"])",
         "invalid type: floating point `1.0`, expected i64 at line 1 column 10",
         "invalid type: floating point `1.0`, expected i64"},
        {"i64 given with exponent", R"(["aus",1e3,null,"","","n"])",
         "invalid type: floating point `1000.0`, expected i64 at line 1 column 10",
         "invalid type: floating point `1000.0`, expected i64"},
        {"i64 one above the maximum", R"(["aus",9223372036854775808,null,"","","n"])",
         "invalid value: integer `9223372036854775808`, expected i64 at line 1 column 26",
         "invalid value: integer `9223372036854775808`, expected i64"},
        {"i64 minimum", R"(["aus",-9223372036854775808,null,"","","n"])", "ok", "ok"},
        {"i64 given as string", R"(["aus","1",null,"","","n"])",
         "invalid type: string \"1\", expected i64 at line 1 column 10",
         "invalid type: string \"1\", expected i64"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(text_result<AbwesenheitDto>(c.input), c.from_text) << c.name;
        if (std::string_view(c.from_value) != "-") {
            EXPECT_EQ(value_result<AbwesenheitDto>(c.input), c.from_value) << c.name;
        }
    }
}

TEST(JsonRecord, ReadsFieldValuesAndDefaults) {
    auto a = json::from_json<AbwesenheitDto>(R"(["geplant",5])");
    EXPECT_FALSE(a);
    auto b = json::from_json<AbwesenheitDto>(
        R"({"aussenkreis":"alle","innen":"i","stand":"geplant","vonMs":-5,"aussen":"a"})");
    ASSERT_TRUE(b);
    EXPECT_EQ(*b, (AbwesenheitDto{"geplant", -5, std::nullopt, "i", "a", "alle"}));
    EXPECT_EQ(
        json::to_json(*b),
        R"({"stand":"geplant","vonMs":-5,"bisMs":null,"innen":"i","aussen":"a","aussenkreis":"alle"})");
}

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
        if (std::string_view(c.from_value) != "-") {
            EXPECT_EQ(value_result<Zahlen>(c.input), c.from_value) << c.name;
        }
    }
    auto z = json::from_json<Zahlen>(R"({"i":-9223372036854775808,"g":18446744073709551615})");
    ASSERT_TRUE(z);
    EXPECT_EQ(z->i, std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(z->g, std::numeric_limits<std::uint64_t>::max());
}

TEST(JsonGleich, GleichUnterscheidetGanzeUndGleitkommazahlen) {
    EXPECT_TRUE(json::gleich(nlohmann::json::parse(R"({"a":[1,2.5],"b":-3})"),
                             nlohmann::json::parse(R"({"b":-3,"a":[1,2.5]})")));
    EXPECT_FALSE(json::gleich(nlohmann::json(1), nlohmann::json(1.0)));
    EXPECT_TRUE(json::gleich(nlohmann::json(std::uint64_t{5}), nlohmann::json(std::int64_t{5})));
    EXPECT_FALSE(json::gleich(nlohmann::json::parse(R"({"a":[1]})"),
                              nlohmann::json::parse(R"({"a":[1.0]})")));
    EXPECT_FALSE(
        json::gleich(nlohmann::json(-1), nlohmann::json(std::uint64_t{18446744073709551615u})));
}

TEST(JsonRecord, OneFieldRecordSaysElement) {
    EXPECT_EQ(value_result<Eins>("[]"), "invalid length 0, expected struct Eins with 1 element");
}

TEST(JsonSyntax, TextFailures) {
    struct Syntax {
        const char* name;
        std::string input;
        const char* text;
    };
    const Syntax cases[] = {
        {"empty text", "", "EOF while parsing a value at line 1 column 0"},
        {"white space only", "  \n", "EOF while parsing a value at line 2 column 0"},
        {"not json", "x", "expected value at line 1 column 1"},
        {"second value", "{} {}", "trailing characters at line 1 column 4"},
        {"trailing on the next line", "[1]\n  ]", "trailing characters at line 2 column 3"},
        {"number followed by letter", "12x", "trailing characters at line 1 column 3"},
        {"open object", "{\"a\":", "EOF while parsing a value at line 1 column 5"},
        {"open array", "[1", "EOF while parsing a list at line 1 column 2"},
        {"open string", "\"abc", "EOF while parsing a string at line 1 column 4"},
        {"trailing comma", "[1,]", "trailing comma at line 1 column 4"},
        {"key not a string", "{1:2}", "key must be a string at line 1 column 2"},
        {"byte order mark", "\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
        {"128 levels", std::string(128, '[') + std::string(128, ']'), "ok"},
        {"129 levels", std::string(129, '[') + std::string(129, ']'),
         "recursion limit exceeded at line 1 column 129"},
    };
    for (const auto& c : cases) {
        auto r = json::parse(c.input);
        EXPECT_EQ(r ? std::string("ok") : r.error().text(), c.text) << c.name;
    }
}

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
    for (const auto& c : cases) {
        EXPECT_EQ(text_result<Gemischt>(c.input), c.text_result) << c.name;
        EXPECT_EQ(value_result<Gemischt>(c.input), c.value_result) << c.name;
    }
}

TEST(JsonWrite, CompactFieldOrderAndEscapes) {
    Gemischt g;
    g.da = std::string("a\"b\\c\n\t\x01\x7f ü €");
    g.kreis = Kreis::bekannte;
    g.karte = {{"b", "2"}, {"a", "1"}, {"\xC3\xA4", "x"}, {"Z", "z"}};
    g.bytes = {0, 97, 255};
    g.frei = nlohmann::json::parse(R"({"z":1,"a":[true,null,1.5,-3,"s"]})");
    EXPECT_EQ(json::to_json(g),
              "{\"da\":\"a\\\"b\\\\c\\n\\t\\u0001\x7f ü €\",\"kreis\":\"bekannte\","
              "\"karte\":{\"Z\":\"z\",\"a\":\"1\",\"b\":\"2\",\"\xC3\xA4\":\"x\"},"
              "\"bytes\":[0,97,255],\"frei\":{\"a\":[true,null,1.5,-3,\"s\"],\"z\":1}}");
    g.weg = "w";
    g.da.reset();
    EXPECT_TRUE(json::to_json(g).starts_with(R"({"weg":"w","da":null,)"));
}

// The calendar colours travel as such a map: an object in byte order of its keys.
TEST(JsonWrite, MapOfTextsInKeyOrder) {
    EXPECT_EQ(
        json::to_json(std::map<std::string, std::string>{{"z@x", "#000000"}, {"a@x", "#ffffff"}}),
        R"({"a@x":"#ffffff","z@x":"#000000"})");
}

// Long texts are copied run by run: every character that needs an escape, and every byte
// from 0x80, must still be found wherever it stands within the runs.
TEST(JsonWrite, EscapesFoundAtEveryPositionOfALongText) {
    const std::string besondere[] = {"\"", "\\", "\n",       "\x01",         "\x1f", "\x7f",
                                     " ",  "~",  "\xC3\xBC", "\xE2\x82\xAC", "\xFF"};
    for (const auto& b : besondere)
        for (std::size_t lage = 0; lage < 40; ++lage) {
            std::string text(lage, 'a');
            text += b;
            text.append(40 - lage, 'z');
            std::string erwartet = nlohmann::json(core::utf8::reparieren(text)).dump();
            EXPECT_EQ(json::quote(text), erwartet) << lage << " " << json::debug_quoted(b);
        }
}

TEST(JsonWrite, InvalidUtf8BecomesReplacementCharacter) {
    EXPECT_EQ(json::quote("a\xFF"
                          "b\xC3"),
              "\"a\xEF\xBF\xBD"
              "b\xEF\xBF\xBD\"");
    EXPECT_EQ(json::quote("\xED\xA0\x80"), "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\"");
}

TEST(JsonWrite, FloatsKeepAFractionOrExponent) {
    const std::pair<double, const char*> cases[] = {
        {1.0, "1.0"},         {0.1, "0.1"},
        {-2.5, "-2.5"},       {1e15, "1000000000000000.0"},
        {1e16, "1e16"},       {1.5e300, "1.5e300"},
        {0.0001, "0.0001"},   {1e-7, "1e-7"},
        {123.456, "123.456"},
    };
    for (const auto& [value, text] : cases) {
        EXPECT_EQ(json::dump(nlohmann::json(value)), text) << text;
    }
}

TEST(JsonRecord, MapKeepsTheLaterOfTwoKeys) {
    auto g = json::from_json<Gemischt>(R"({"da":null,"kreis":"alle","karte":{"k":"1","k":"2"}})");
    ASSERT_TRUE(g);
    EXPECT_EQ(g->karte.at("k"), "2");
    EXPECT_EQ(text_result<Gemischt>(R"({"kreis":"alle","karte":{"k":1}})"),
              "invalid type: integer `1`, expected a string at line 1 column 30");
    EXPECT_EQ(text_result<Gemischt>(R"({"kreis":"alle","karte":null})"),
              "invalid type: null, expected a map at line 1 column 28");
}

TEST(JsonBytes, ReadsLongRunsAndRefusesNonBytes) {
    std::string text = R"({"kreis":"alle","bytes":[)";
    std::vector<std::uint8_t> expected;
    for (int i = 0; i < 100000; ++i) {
        if (i) text += ',';
        text += std::to_string(i % 256);
        expected.push_back(static_cast<std::uint8_t>(i % 256));
    }
    text += "]}";
    auto g = json::from_json<Gemischt>(text);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->bytes, expected);
    EXPECT_NE(json::to_json(*g).find(text.substr(16, text.size() - 17)), std::string::npos);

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

TEST(JsonValue, ParseKeepsLaterKeyAndDumpSortsKeys) {
    auto v = json::parse(R"( {"b":1,"a":{"y":[1,2,300],"x":null},"b":2} )");
    ASSERT_TRUE(v);
    EXPECT_EQ(json::dump(*v), R"({"a":{"x":null,"y":[1,2,300]},"b":2})");
    Eins e{"n"};
    EXPECT_EQ(json::to_value(e), nlohmann::json::parse(R"({"name":"n"})"));
}

// Command arguments: a key given twice fails at any depth, as it would in a record read from text.
TEST(JsonValue, ParseOhneDoppelteRefusesRepeatedKeys) {
    EXPECT_EQ(json::parse_ohne_doppelte(R"({"a":[{"x":1,"y":2}],"b":{"x":1}})").value(),
              nlohmann::json::parse(R"({"a":[{"x":1,"y":2}],"b":{"x":1}})"));
    EXPECT_EQ(json::parse_ohne_doppelte(R"({"rules":[{"d":"a","d":"b"}]})").error().text(),
              "duplicate field `d` at line 1 column 22");
    EXPECT_FALSE(json::parse_ohne_doppelte(R"({"a":1,"a":1})"));
}

TEST(JsonFlatten, ReadsTheHeldRecordsFieldsInPlace) {
    const Case cases[] = {
        {"object in field order",
         R"({"art":"a","id":"1","titel":null,"marken":[],"stand":3,"text":"t"})", "ok", "ok"},
        {"outer and inner keys mixed, unknown skipped",
         R"({"text":"t","marken":["x"],"kopf":{"id":"2"},"art":"a","id":"1"})", "ok", "ok"},
        {"inner key missing", R"({"art":"a","marken":[],"text":"t"})",
         "missing field `id` at line 1 column 34", "missing field `id`"},
        {"outer key missing", R"({"art":"a","id":"1","marken":[]})",
         "missing field `text` at line 1 column 32", "missing field `text`"},
        {"inner key twice", R"({"art":"a","id":"1","marken":[],"id":"2","text":"t"})",
         "duplicate field `id` at line 1 column 36", "ok"},
        {"held record under its member's name only",
         R"({"art":"a","kopf":{"id":"1","marken":[]},"text":"t"})",
         "missing field `id` at line 1 column 52", "missing field `id`"},
        {"inner field of the wrong type", R"({"art":"a","id":1,"marken":[],"text":"t"})",
         "invalid type: integer `1`, expected a string at line 1 column 17",
         "invalid type: integer `1`, expected a string"},
        {"array of all seven", R"(["a","1","T",["x"],3,"t","n"])", "ok", "ok"},
        {"array without the defaulted and the optional", R"(["a","1",null,[],4,"t"])", "ok", "ok"},
        {"array that ends inside the held record", R"(["a","1"])",
         "invalid length 2, expected struct Voll with 7 elements at line 1 column 9",
         "invalid length 2, expected struct Voll with 7 elements"},
        {"array that ends after the held record's defaulted field", R"(["a","1",null,[]])",
         "invalid length 5, expected struct Voll with 7 elements at line 1 column 17",
         "invalid length 5, expected struct Voll with 7 elements"},
        {"array of eight", R"(["a","1",null,[],3,"t",null,0])",
         "trailing characters at line 1 column 29",
         "invalid length 8, expected fewer elements in array"},
        {"held record nested at its position", R"(["a",{"id":"1","marken":[]},"t"])",
         "invalid type: map, expected a string at line 1 column 5",
         "invalid type: map, expected a string"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(text_result<Voll>(c.input), c.from_text) << c.name;
        EXPECT_EQ(value_result<Voll>(c.input), c.from_value) << c.name;
    }

    auto v = json::from_json<Voll>(R"({"text":"t","marken":["x"],"art":"a","id":"1"})");
    ASSERT_TRUE(v);
    EXPECT_EQ(*v, (Voll{"a", Kopf{"1", std::nullopt, {"x"}, 7}, "t", std::nullopt}));
    auto g = json::from_json<Ganz>(R"(["a","1","T",[],3,"t",null,true])");
    ASSERT_TRUE(g);
    EXPECT_EQ(*g, (Ganz{Voll{"a", Kopf{"1", "T", {}, 3}, "t", std::nullopt}, true}));
}

TEST(JsonFlatten, WritesInPlaceAndReadsBackFromBothForms) {
    const Ganz voll{Voll{"a", Kopf{"1", "T", {"x", "y"}, -3}, "t", "n"}, true};
    const Ganz leer{};
    struct Fall {
        const Ganz* wert;
        const char* objekt;
        const char* array;
    };
    const Fall faelle[] = {
        {&voll,
         R"({"art":"a","id":"1","titel":"T","marken":["x","y"],"stand":-3,"text":"t","notiz":"n","fertig":true})",
         R"(["a","1","T",["x","y"],-3,"t","n",true])"},
        {&leer, R"({"art":"","id":"","titel":null,"marken":[],"stand":7,"text":"","fertig":false})",
         R"(["","",null,[],7,"",null,false])"},
    };
    for (const auto& f : faelle) {
        EXPECT_EQ(json::to_json(*f.wert), f.objekt);
        EXPECT_EQ(json::from_json<Ganz>(f.objekt).value(), *f.wert) << f.objekt;
        EXPECT_EQ(json::from_json<Ganz>(f.array).value(), *f.wert) << f.array;
        EXPECT_EQ(json::from_value<Ganz>(json::to_value(*f.wert)).value(), *f.wert) << f.objekt;
    }
}

TEST(JsonArguments, ReadOneByOne) {
    const auto args =
        json::parse(R"({"neu":["aus",null,null,"","","niemand"],"leer":null,"n":1.5})");
    ASSERT_TRUE(args);
    EXPECT_TRUE(json::argument<AbwesenheitDto>(*args, "neu"));
    EXPECT_EQ(json::argument<std::optional<AbwesenheitDto>>(*args, "fehlt").value(), std::nullopt);
    EXPECT_EQ(json::argument<std::optional<AbwesenheitDto>>(*args, "leer").value(), std::nullopt);
    EXPECT_EQ(json::argument<AbwesenheitDto>(*args, "leer").error().text(),
              "invalid type: null, expected struct AbwesenheitDto");
    EXPECT_EQ(json::argument<std::int64_t>(*args, "n").error().text(),
              "invalid type: floating point `1.5`, expected i64");
    EXPECT_TRUE(json::has_argument(*args, "leer"));
    EXPECT_FALSE(json::has_argument(*args, "fehlt"));
}

// A record that refuses keys it does not know: an unknown key, a missing one or a repeated one
// refuses the whole value, from text and from a parsed value alike; the array form still reads.
struct Regel {
    std::string domain;
    bool ganz = false;
    static constexpr auto json_fields() {
        return json::record("Regel", json::field("domain", &Regel::domain),
                            json::field("ganz", &Regel::ganz))
            .deny_unknown_keys();
    }
};

TEST(Json, RecordRefusingUnknownKeys) {
    struct Fall {
        const char* text;
        const char* ergebnis;
    };
    const Fall faelle[] = {
        {R"({"domain":"a.de","ganz":true})", "ok"},
        {R"(["a.de",false])", "ok"},
        {R"({"domain":"a.de","ganz":true,"x":1})",
         "unknown field `x`, expected `domain` or `ganz` at line 1 column 32"},
        {R"({"domain":"a.de"})", "missing field `ganz` at line 1 column 17"},
        {R"({"domain":"a.de","ganz":1})",
         "invalid type: integer `1`, expected a boolean at line 1 column 25"},
        {R"(["a.de"])",
         "invalid length 1, expected struct Regel with 2 elements at line 1 column 8"},
    };
    for (const auto& f : faelle) {
        auto r = json::from_json<Regel>(f.text);
        EXPECT_EQ(r ? std::string("ok") : r.error().text(), f.ergebnis) << f.text;
    }
    auto wert =
        json::from_value<Regel>(nlohmann::json::parse(R"({"ganz":true,"domain":"a","y":0})"));
    ASSERT_FALSE(wert);
    EXPECT_EQ(wert.error().text(), "unknown field `y`, expected `domain` or `ganz`");
    // Records without the flag still skip what they do not know.
    EXPECT_TRUE(json::from_json<Eins>(R"({"name":"n","x":1})"));
}

// Strict alternatives of an internally tagged union take their tag key and refuse any other
// unknown key, also in a nested strict record.
struct Strikt1 {
    Regel regel;
    static constexpr auto json_fields() {
        return json::record("Strikt1", json::field("regel", &Strikt1::regel)).deny_unknown_keys();
    }
};
struct Strikt2 {
    std::int64_t n = 0;
    static constexpr auto json_fields() {
        return json::record("Strikt2", json::field("n", &Strikt2::n)).deny_unknown_keys();
    }
};
using Strikt = std::variant<Strikt1, Strikt2>;

}  // namespace
}  // namespace kelvo::core

template <>
struct kelvo::core::json::Union<kelvo::core::Strikt> {
    static constexpr std::string_view name = "Strikt";
    static constexpr Tagging tagging = Tagging::internal;
    static constexpr std::string_view tag_key = "art";
    static constexpr std::array<std::string_view, 2> tags{"eins", "zwei"};
};

namespace kelvo::core {
namespace {

TEST(Json, StrictAlternativesOfAnInternalUnion) {
    const struct {
        const char* text;
        const char* ergebnis;
    } faelle[] = {
        {R"({"art":"zwei","n":3})", "ok"},
        {R"({"n":3,"art":"zwei"})", "ok"},
        {R"({"art":"eins","regel":{"domain":"a","ganz":true}})", "ok"},
        {R"({"art":"zwei","n":3,"x":1})", "unknown field `x`, expected `n` at line 1 column 23"},
        {R"({"art":"eins","regel":{"domain":"a","ganz":true,"art":"eins"}})",
         "unknown field `art`, expected `domain` or `ganz` at line 1 column 53"},
    };
    for (const auto& f : faelle) {
        auto r = json::from_json<Strikt>(f.text);
        EXPECT_EQ(r ? std::string("ok") : r.error().text(), f.ergebnis) << f.text;
    }
}

// A record of a peer that knows objects only: the array form is refused, here and nested.
struct Paar {
    std::string a;
    static constexpr auto json_fields() {
        return json::record("Paar", json::field("a", &Paar::a)).objects_only();
    }
};
struct Paare {
    std::vector<Paar> items;
    static constexpr auto json_fields() {
        return json::record("Paare", json::field("items", &Paare::items)).objects_only();
    }
};

TEST(Json, RecordOfObjectsOnly) {
    EXPECT_TRUE(json::from_json<Paare>(R"({"items":[{"a":"x"}]})"));
    EXPECT_EQ(json::from_json<Paar>(R"(["x"])").error().text(),
              "invalid type: sequence, expected struct Paar at line 1 column 0");
    EXPECT_FALSE(json::from_json<Paare>(R"({"items":[["x"]]})"));
    EXPECT_FALSE(json::from_json<Paare>(R"([[{"a":"x"}]])"));
    EXPECT_FALSE(json::from_value<Paar>(nlohmann::json::parse(R"(["x"])")));
}

// Shaped like a tool's arguments: what a model writes is read leniently.
struct Suchauftrag {
    std::string frage;
    std::optional<std::string> konto;
    std::optional<std::string> ordner;
    std::string ausser;
    std::vector<std::string> an;
    std::uint32_t grenze = 25;
    std::int64_t vonMs = 0;
    std::optional<std::string> marke;
    std::int64_t nummer = 0;
    std::optional<nlohmann::json> gegeben;
    static constexpr auto json_fields() {
        using S = Suchauftrag;
        constexpr auto leer = json::required("Das Feld „{}\" fehlt oder ist leer.");
        return json::record(
                   "Suchauftrag", json::field("frage", &S::frage, json::trimmed, leer),
                   json::field("konto", &S::konto, json::trimmed, json::empty_is_none),
                   json::field("ordner", &S::ordner),
                   json::field("ausser", &S::ausser, json::trimmed),
                   json::field("an", &S::an, json::trimmed, json::comma_list),
                   json::field("grenze", &S::grenze, json::clamped(1, 100)),
                   json::field("vonMs", &S::vonMs,
                               json::required("Das Feld „{}\" fehlt oder ist keine Zahl.")),
                   json::field("marke", &S::marke, json::trimmed, json::at_most(3)),
                   json::field("nummer", &S::nummer, json::decimal_text),
                   json::field("gegeben", &S::gegeben, json::null_is_given))
            .lenient();
    }
};

// Reads `eingabe` as a value and as text: both give the fields `zeigen` shows, or the same
// failure text.
template <class T, class Zeigen>
void lenient_lesen(const char* eingabe, const std::string& erwartet, Zeigen zeigen) {
    const auto aus_wert = json::from_value<T>(nlohmann::json::parse(eingabe));
    const auto aus_text = json::from_json<T>(eingabe);
    EXPECT_EQ(aus_wert ? zeigen(*aus_wert) : aus_wert.error().text(), erwartet) << eingabe;
    ASSERT_EQ(aus_text.has_value(), aus_wert.has_value()) << eingabe;
    if (aus_text)
        EXPECT_EQ(zeigen(*aus_text), erwartet) << eingabe;
    else
        EXPECT_EQ(aus_text.error().message, aus_wert.error().message) << eingabe;
}

TEST(JsonRecord, LenientArgumentsWithFieldOptions) {
    struct Fall {
        const char* eingabe;
        std::string erwartet;  // the fields read, or the failure text
    };
    auto zeigen = [](const Suchauftrag& s) {
        std::string t = s.frage + "|" + s.konto.value_or("-") + "|" + s.ordner.value_or("-") + "|" +
                        s.ausser + "|";
        for (const auto& a : s.an) t += a + ";";
        return t + "|" + std::to_string(s.grenze) + "|" + std::to_string(s.vonMs) +
               (s.marke ? "|" + *s.marke : "") + (s.nummer ? "|#" + std::to_string(s.nummer) : "") +
               (s.gegeben ? "|=" + s.gegeben->dump() : "");
    };
    const std::vector<Fall> faelle = {
        {R"({"frage":"  x y\u00a0","vonMs":-5})", "x y|-|-|||25|-5"},
        {R"({"frage":"f","vonMs":1,"konto":"  a1  ","ordner":"  o ","ausser":" z "})",
         "f|a1|  o |z||25|1"},
        {R"({"frage":"f","vonMs":1,"konto":"   ","ordner":"","ausser":7})", "f|-||||25|1"},
        {R"({"frage":"f","vonMs":1,"an":"a, ,b,"})", "f|-|-||a;b;|25|1"},
        {R"({"frage":"f","vonMs":1,"an":["a",5," b ",""]})", "f|-|-||a;b;|25|1"},
        {R"({"frage":"f","vonMs":1,"an":true,"konto":5})", "f|-|-|||25|1"},
        {R"({"frage":"f","vonMs":1,"grenze":0})", "f|-|-|||1|1"},
        {R"({"frage":"f","vonMs":1,"grenze":500})", "f|-|-|||100|1"},
        {R"({"frage":"f","vonMs":1,"grenze":18446744073709551615})", "f|-|-|||100|1"},
        {R"({"frage":"f","vonMs":1,"grenze":-3})", "f|-|-|||25|1"},
        {R"({"frage":"f","vonMs":1,"grenze":2.5})", "f|-|-|||25|1"},
        {R"({"frage":"f","vonMs":1,"grenze":"10"})", "f|-|-|||25|1"},
        {R"({"frage":"f","vonMs":9223372036854775807})", "f|-|-|||25|9223372036854775807"},
        {R"({"frage":"f","vonMs":1,"marke":" abc "})", "f|-|-|||25|1|abc"},
        {R"({"frage":"f","vonMs":1,"marke":"abcd"})", "f|-|-|||25|1"},
        // An integer also from a decimal text, with its sign and nothing else.
        {R"({"frage":"f","vonMs":1,"nummer":12})", "f|-|-|||25|1|#12"},
        {R"({"frage":"f","vonMs":1,"nummer":"+12"})", "f|-|-|||25|1|#12"},
        {R"({"frage":"f","vonMs":1,"nummer":"-0042"})", "f|-|-|||25|1|#-42"},
        {R"({"frage":"f","vonMs":1,"nummer":"-9223372036854775808"})",
         "f|-|-|||25|1|#-9223372036854775808"},
        {R"({"frage":"f","vonMs":1,"nummer":"9223372036854775808"})", "f|-|-|||25|1"},
        {R"({"frage":"f","vonMs":1,"nummer":"+-5"})", "f|-|-|||25|1"},
        {R"({"frage":"f","vonMs":1,"nummer":"++5"})", "f|-|-|||25|1"},
        {R"({"frage":"f","vonMs":1,"nummer":" 5"})", "f|-|-|||25|1"},
        {R"({"frage":"f","vonMs":1,"nummer":"5x"})", "f|-|-|||25|1"},
        {R"({"frage":"f","vonMs":1,"nummer":"+"})", "f|-|-|||25|1"},
        {R"({"frage":"f","vonMs":1,"nummer":""})", "f|-|-|||25|1"},
        {R"({"frage":"f","vonMs":1,"nummer":"1.5"})", "f|-|-|||25|1"},
        {R"({"frage":"f","vonMs":1,"nummer":"0x1f"})", "f|-|-|||25|1"},
        {R"({"frage":"f","vonMs":1,"nummer":"\u0663"})", "f|-|-|||25|1"},
        {R"({"frage":"f","vonMs":1,"nummer":2.0})", "f|-|-|||25|1"},
        // A given null is a value; a missing key is none.
        {R"({"frage":"f","vonMs":1,"gegeben":null})", "f|-|-|||25|1|=null"},
        {R"({"frage":"f","vonMs":1,"gegeben":[5,{"a":null}]})", "f|-|-|||25|1|=[5,{\"a\":null}]"},
        // Required fields fail in field order, whatever the object's order.
        {R"({"vonMs":"3","frage":"  "})", "Das Feld „frage\" fehlt oder ist leer."},
        {R"({"frage":5,"vonMs":1})", "Das Feld „frage\" fehlt oder ist leer."},
        {R"({"frage":"f","vonMs":1.0})", "Das Feld „vonMs\" fehlt oder ist keine Zahl."},
        {R"({"frage":"f","vonMs":9223372036854775808})",
         "Das Feld „vonMs\" fehlt oder ist keine Zahl."},
        {R"({"frage":"f"})", "Das Feld „vonMs\" fehlt oder ist keine Zahl."},
        {R"(["f",null,null,"",[],25,1])", "Das Feld „frage\" fehlt oder ist leer."},
        {"17", "Das Feld „frage\" fehlt oder ist leer."},
    };
    for (const auto& f : faelle) lenient_lesen<Suchauftrag>(f.eingabe, f.erwartet, zeigen);
}

// A field of the wrong kind and one outside its bounds fail with their own texts, checked
// field by field in field order; a missing field takes its default, which is checked too.
struct Zeitwahl {
    std::int32_t dauer = 60;
    std::uint8_t stufe = 3;
    std::optional<std::vector<std::string>> ids;
    std::vector<std::int64_t> tage{1, 2};
    std::string zeit = "09:00";
    static constexpr auto json_fields() {
        using S = Zeitwahl;
        constexpr auto zahl = json::wrong_kind("„{}“ muss eine ganze Zahl sein.");
        constexpr auto spanne = json::within(5, 1440, "„{}“ muss zwischen {} und {} liegen.");
        return json::record(
                   "Zeitwahl", json::field("dauer", &S::dauer, zahl, spanne),
                   json::field("stufe", &S::stufe, json::within(1, 9, "Stufe {}: {} bis {}.")),
                   json::field("ids", &S::ids, json::required("Die Auswahl fehlt."),
                               json::within(1, 3, "„{}“: {} bis {} wählen.")),
                   json::field("tage", &S::tage, json::wrong_kind("Tage als Liste."),
                               json::within(1, 7, "Höchstens sieben Tage.")),
                   json::field("zeit", &S::zeit, json::wrong_kind("Zeit bitte als Text.")))
            .lenient();
    }
};
struct Schlechtevorgabe {
    std::int64_t grenze = 0;
    static constexpr auto json_fields() {
        return json::record("Schlechtevorgabe",
                            json::field("grenze", &Schlechtevorgabe::grenze,
                                        json::within(1, 50, "„{}“ von {} bis {}.")))
            .lenient();
    }
};
// Options that do not fit their member's type do not compile.
struct Textspanne {
    std::string t;
    static constexpr auto json_fields() {
        return json::record("Textspanne",
                            json::field("t", &Textspanne::t, json::within(1, 2, "x")));
    }
};
struct Klemmspanne {
    std::int64_t n = 1;
    static constexpr auto json_fields() {
        return json::record("Klemmspanne", json::field("n", &Klemmspanne::n, json::clamped(1, 2),
                                                       json::within(1, 2, "x")));
    }
};
static_assert(!json::detail::options_fit<Textspanne>());
static_assert(!json::detail::options_fit<Klemmspanne>());
struct Zahltext {
    std::string t;
    static constexpr auto json_fields() {
        return json::record("Zahltext", json::field("t", &Zahltext::t, json::decimal_text));
    }
};
struct Nulltext {
    std::optional<std::string> t;
    static constexpr auto json_fields() {
        return json::record("Nulltext", json::field("t", &Nulltext::t, json::null_is_given));
    }
};
static_assert(!json::detail::options_fit<Zahltext>());
static_assert(!json::detail::options_fit<Nulltext>());
static_assert(json::detail::options_fit<Zeitwahl>());

TEST(JsonRecord, WrongKindAndBoundsWithOwnTexts) {
    auto zeigen = [](const Zeitwahl& z) {
        std::string t = std::to_string(z.dauer) + "|" + std::to_string(z.stufe) + "|";
        for (const auto& i : *z.ids) t += i + ";";
        t += "|";
        for (const auto d : z.tage) t += std::to_string(d) + ";";
        return t + "|" + z.zeit;
    };
    const std::string zahl = "„dauer“ muss eine ganze Zahl sein.";
    const std::string spanne = "„dauer“ muss zwischen 5 und 1440 liegen.";
    const struct {
        const char* eingabe;
        std::string erwartet;
    } faelle[] = {
        {R"({"ids":["a"]})", "60|3|a;|1;2;|09:00"},
        {R"({"ids":["a","b","c"],"dauer":1440,"stufe":9,"tage":[7],"zeit":""})",
         "1440|9|a;b;c;|7;|"},
        {R"({"ids":["a"],"tage":[]})", "Höchstens sieben Tage."},
        {R"({"ids":["a"],"dauer":60.0})", zahl},
        {R"({"ids":["a"],"dauer":null})", zahl},
        {R"({"ids":["a"],"dauer":"60"})", zahl},
        {R"({"ids":["a"],"dauer":9223372036854775808})", zahl},
        {R"({"ids":["a"],"dauer":4})", spanne},
        {R"({"ids":["a"],"dauer":-9223372036854775808})", spanne},
        // Out of bounds before narrowing: not of the wrong kind.
        {R"({"ids":["a"],"dauer":4294967356})", spanne},
        {R"({"ids":["a"],"stufe":300})", "Stufe stufe: 1 bis 9."},
        {R"({"ids":["a"],"stufe":-1})", "Stufe stufe: 1 bis 9."},
        // Without a wrong-kind text a value that does not fit reads as missing.
        {R"({"ids":["a"],"stufe":2.0})", "60|3|a;|1;2;|09:00"},
        // Field order decides, whatever the object's order.
        {R"({"zeit":5,"dauer":0,"ids":["a"]})", spanne},
        {R"({"zeit":5,"ids":[]})", "„ids“: 1 bis 3 wählen."},
        {R"({"zeit":5})", "Die Auswahl fehlt."},
        {R"({"ids":null})", "Die Auswahl fehlt."},
        {R"({"ids":"a"})", "Die Auswahl fehlt."},
        // A list's length is checked before its elements.
        {R"({"ids":["a",1]})", "Die Auswahl fehlt."},
        {R"({"ids":["a",1,2,3]})", "„ids“: 1 bis 3 wählen."},
        {R"({"ids":["a"],"tage":[1,2,3,4,5,6,7,8]})", "Höchstens sieben Tage."},
        {R"({"ids":["a"],"tage":[1,"2"]})", "Tage als Liste."},
        {R"({"ids":["a"],"tage":null})", "Tage als Liste."},
        {R"({"ids":["a"],"zeit":null})", "Zeit bitte als Text."},
        {R"({"ids":["a"],"zeit":["09:00"]})", "Zeit bitte als Text."},
        {"[5]", "Die Auswahl fehlt."},
    };
    for (const auto& f : faelle) lenient_lesen<Zeitwahl>(f.eingabe, f.erwartet, zeigen);
    // A default outside the bounds fails like a value that was given.
    EXPECT_EQ(json::from_json<Schlechtevorgabe>("{}").error().message, "„grenze“ von 1 bis 50.");
    EXPECT_EQ(json::from_json<Schlechtevorgabe>(R"({"grenze":50})")->grenze, 50);
}

// Every kind of member the coders write, for the value form built without text.
struct Kreisform {
    double radius = 0;
    static constexpr auto json_fields() {
        return json::record("Kreisform", json::field("radius", &Kreisform::radius));
    }
};
struct Eckform {
    std::vector<std::pair<std::int64_t, std::int64_t>> ecken;
    static constexpr auto json_fields() {
        return json::record("Eckform", json::field("ecken", &Eckform::ecken));
    }
};
using Form = std::variant<Kreisform, Eckform>;

// A coder that hands on finished text, as some outside the core do.
struct Rohtext {
    std::string text;
};
// A coder that writes one key twice; the later value is the one read.
struct Doppelschluessel {};

}  // namespace
}  // namespace kelvo::core

template <>
struct kelvo::core::json::Union<kelvo::core::Form> {
    static constexpr std::string_view name = "Form";
    static constexpr Tagging tagging = Tagging::external;
    static constexpr std::array<std::string_view, 2> tags{"kreis", "eck"};
};

template <>
struct kelvo::core::json::detail::Coder<kelvo::core::Rohtext> {
    static void write(Writer& w, const kelvo::core::Rohtext& r) { w.raw(r.text); }
};

template <>
struct kelvo::core::json::detail::Coder<kelvo::core::Doppelschluessel> {
    static void write(Writer& w, const kelvo::core::Doppelschluessel&) {
        w.raw('{');
        w.key("a");
        w.integer(1);
        w.raw(',');
        w.key("b");
        w.integer(2);
        w.raw(',');
        w.key("a");
        w.string("später");
        w.raw('}');
    }
};

namespace kelvo::core {
namespace {

struct Alles {
    std::string text;
    bool ja = false;
    std::int8_t i8 = 0;
    std::int16_t i16 = 0;
    std::int32_t i32 = 0;
    std::int64_t i64 = 0;
    std::uint8_t u8 = 0;
    std::uint16_t u16 = 0;
    std::uint32_t u32 = 0;
    std::uint64_t u64 = 0;
    double d = 0;
    Kreis kreis = Kreis::niemand;
    std::optional<std::string> vielleicht;
    std::optional<std::int64_t> weg;
    std::vector<std::string> liste;
    std::vector<std::uint8_t> bytes;
    std::vector<std::uint8_t> base64;
    std::map<std::string, std::vector<double>> karte;
    std::pair<std::string, std::optional<bool>> paar;
    nlohmann::json frei;
    Ganz ganz;
    std::vector<Form> formen;
    std::optional<Strikt> strikt;
    static constexpr auto json_fields() {
        using A = Alles;
        return json::record(
            "Alles", json::field("text", &A::text), json::field("ja", &A::ja),
            json::field("i8", &A::i8), json::field("i16", &A::i16), json::field("i32", &A::i32),
            json::field("i64", &A::i64), json::field("u8", &A::u8), json::field("u16", &A::u16),
            json::field("u32", &A::u32), json::field("u64", &A::u64), json::field("d", &A::d),
            json::field("kreis", &A::kreis), json::field("vielleicht", &A::vielleicht),
            json::field("weg", &A::weg, json::omit_none), json::field("liste", &A::liste),
            json::field("bytes", &A::bytes), json::field("base64", &A::base64, json::base64_text),
            json::field("karte", &A::karte), json::field("paar", &A::paar),
            json::field("frei", &A::frei), json::field("ganz", &A::ganz),
            json::field("formen", &A::formen), json::field("strikt", &A::strikt));
    }
};

// Equal down to each number's kind and a double's bits (-0.0 is not 0.0).
bool genau_gleich(const nlohmann::json& a, const nlohmann::json& b) {
    if (a.type() != b.type()) return false;
    if (a.is_number_float()) {
        const double x = a.get<double>();
        const double y = b.get<double>();
        return std::memcmp(&x, &y, sizeof x) == 0;
    }
    if (a.is_structured()) {
        if (a.size() != b.size()) return false;
        for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j)
            if ((a.is_object() && i.key() != j.key()) || !genau_gleich(*i, *j)) return false;
        return true;
    }
    return a == b;
}

struct Wertvergleich {
    std::string name;
    nlohmann::json direkt;
    nlohmann::json ueber_text;  // what the value form was: the compact text read back
};

template <class T>
Wertvergleich beide(std::string name, const T& x) {
    auto gelesen = json::parse(json::to_json(x));
    return {std::move(name), json::to_value(x), gelesen ? std::move(*gelesen) : nlohmann::json()};
}

// `levels` arrays, each holding the next.
nlohmann::json verschachtelt(int levels) {
    nlohmann::json v = nlohmann::json::array();
    for (int i = 1; i < levels; ++i) v = nlohmann::json::array({std::move(v)});
    return v;
}

// The value form is built without text, yet must be what reading the text gave, value for
// value: the kinds of numbers, the digits of doubles, replaced bytes, keys that meet after the
// replacement, nesting the reader refuses, and the finished text of a custom coder.
TEST(JsonValue, BuiltDirectlyAsTheTextReadsBack) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    Alles voll;
    voll.text = "Grüße \"aus\" \\ Köln\n";
    voll.ja = true;
    voll.i8 = std::numeric_limits<std::int8_t>::min();
    voll.i16 = std::numeric_limits<std::int16_t>::max();
    voll.i32 = -1;
    voll.i64 = std::numeric_limits<std::int64_t>::min();
    voll.u8 = 255;
    voll.u16 = 0;
    voll.u32 = std::numeric_limits<std::uint32_t>::max();
    voll.u64 = std::numeric_limits<std::uint64_t>::max();
    voll.d = -0.0;
    voll.kreis = Kreis::alle;
    voll.vielleicht = "";
    voll.liste = {"", "a", std::string("\0", 1)};
    voll.bytes = {0, 1, 127, 128, 255};
    voll.base64 = {0xff, 0x00, 0x10};
    voll.karte = {{"z", {1.0, 0.1}}, {"a", {}}, {"", {nan, inf, -inf, 1e-300}}};
    voll.paar = {"p", false};
    voll.frei = nlohmann::json::parse(R"({"z":[1,-1,1.5,"x",null,{}],"a":{"b":[true,false]}})");
    voll.ganz.voll = {"art", {"id", std::nullopt, {"m"}, -7}, "text", "notiz"};
    voll.ganz.fertig = true;
    voll.formen = {Kreisform{2.5}, Eckform{{{0, 0}, {-3, 4}}}, Eckform{}};
    voll.strikt = Strikt2{-9};
    Alles leer;
    leer.frei = nlohmann::json::object();
    Alles andere_union;
    andere_union.strikt = Strikt1{};
    andere_union.weg = 0;
    andere_union.frei = nlohmann::json::binary({1, 2, 255});

    nlohmann::json schwierig = nlohmann::json::object();
    schwierig["kaputt\xff"] =
        "a\xc0\xaf"
        "b";
    schwierig["nan"] = nan;
    schwierig["bytes"] = nlohmann::json::binary({});
    schwierig["tief"] = verschachtelt(20);

    const std::vector<Wertvergleich> faelle = {
        beide("alle Arten mit Randwerten", voll),
        beide("alle Arten leer", leer),
        beide("die andere Alternative, ein Binärwert", andere_union),
        beide("i64 min", std::numeric_limits<std::int64_t>::min()),
        beide("i64 max", std::numeric_limits<std::int64_t>::max()),
        beide("u64 max", std::numeric_limits<std::uint64_t>::max()),
        beide("Null als i32", std::int32_t{0}),
        beide("Doubles",
              std::vector<double>{0.0, -0.0, 0.1, 1e-300, 5e-324, 2.2250738585072014e-308,
                                  std::numeric_limits<double>::max(), 1e15, 1e16, 1e17, 1e21,
                                  123456789.125, -2.5e-7, 0.000123, 1e-5, 1.0 / 3, nan, inf, -inf}),
        beide("Steuerzeichen", std::string("\0\x01\x08\x09\x0a\x0c\x0d\x1f\x20\x7f\"\\/", 13)),
        beide("Zeilentrenner und Emoji", std::string("\u2028\u2029 \U0001F600 \uFFFD")),
        beide("ungültiges UTF-8",
              std::vector<std::string>{"\xff", "\x80",
                                       "a\xc0\xaf"
                                       "b",
                                       "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xe2\x82",
                                       "\xe2\x82\xac\xe2",
                                       std::string(40, 'x') + "\xfe" + std::string(40, 'y')}),
        beide("Schlüssel, die nach dem Ersetzen gleich sind",
              std::map<std::string, int>{
                  {"a\xfe", 1}, {"a\xff", 2}, {"a\xef\xbf\xbd", 3}, {std::string("\0\x1f", 2), 4}}),
        beide("ein roher Wert mit NaN und kaputtem Schlüssel", schwierig),
        beide("leere Behälter", std::pair<std::vector<int>, std::map<std::string, int>>{}),
        beide("leerer Text", std::string()),
        beide("fehlende Optionale", std::vector<std::optional<std::string>>{std::nullopt, "x"}),
        beide("128 Ebenen", std::vector<nlohmann::json>{verschachtelt(127)}),
        beide("129 Ebenen", std::vector<nlohmann::json>{verschachtelt(128)}),
        beide("129 Ebenen mit Bytes", std::vector<nlohmann::json>{[] {
                  nlohmann::json v = nlohmann::json::binary({1});
                  for (int i = 0; i < 127; ++i) v = nlohmann::json::array({std::move(v)});
                  return v;
              }()}),
        beide("fertiger Text",
              std::vector<Rohtext>{{R"( {"b":[1,2.5,"x"],"a":null} )"}, {"7"}, {"[]"}}),
        beide("fertiger Text aus zwei Werten", std::vector<Rohtext>{{"1,2"}}),
        beide("fertiger Text, erst zusammen ein Wert", std::vector<Rohtext>{{"[1"}, {"2]"}}),
        beide("fertiger Text ohne Wert", Rohtext{""}),
        beide("fertiger Text, zu tief", std::vector<Rohtext>{{json::dump(verschachtelt(128))}}),
        beide("ein Schlüssel zweimal", Doppelschluessel{}),
        beide("ein Schlüssel zweimal im fertigen Text", Rohtext{R"({"a":1,"a":[2]})"}),
        beide("fertiger Text mit Trennzeichen", std::vector<Rohtext>{{"["}, {"]"}}),
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        EXPECT_TRUE(genau_gleich(f.direkt, f.ueber_text)) << json::dump(f.direkt) << "\n"
                                                          << json::dump(f.ueber_text);
    }
}

}  // namespace
}  // namespace kelvo::core
