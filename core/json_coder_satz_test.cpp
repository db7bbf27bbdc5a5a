/*
 * Checks how records described by json_fields are read from JSON text and from an already parsed
 * value, and how they are written back. Tables pair an input with "ok", the expected fields or an
 * exact failure text, and their loops send it through both routes, since the two word some
 * failures differently. Strict records come first, then flattened ones, then records that refuse
 * unknown keys or arrays, and last the lenient ones whose fields carry options. The static_asserts
 * check the compile-time side: field counts, clashing keys, and options that do not suit a member.
 */
#include "core/json.hpp"

#include <gtest/gtest.h>

#include "core/testdata/json_proben.hpp"

namespace kelvo::core {
namespace {

using namespace json_proben;

// Its own `id` and the one of Kopf would land on one key.
struct Kollision {
    std::string id;
    Kopf kopf;
    static constexpr auto json_fields() {
        return json::record("Kollision", json::field("id", &Kollision::id),
                            json::flatten(&Kollision::kopf));
    }
};

// A flattened record counts with its own fields, not as one: Voll has art, text and notiz plus the
// four of Kopf, which makes 7. Ganz flattens Voll in turn and adds fertig, hence 8. The array form
// and the "with 7 elements" texts rest on these counts.
static_assert(json::detail::field_count<Voll>() == 7);
static_assert(json::detail::field_count<Ganz>() == 8);
static_assert(json::detail::keys_distinct<Voll>());
// The clash is found across the flattening: id occurs once in Kollision itself and once through
// Kopf.
static_assert(!json::detail::keys_distinct<Kollision>());

// Leaves out the optional vonMs and bisMs, so it also shows that a record reads without them.
constexpr const char* voll = R"({"stand":"aus","innen":"","aussen":"","aussenkreis":"niemand"})";

// The expected texts are compared in full, so a change of wording, quoting or column in the reader
// breaks this test.
TEST(JsonRecord, ReadsAndFailsWithTheKnownTexts) {
    // Each row holds a name, the input, the result from text and the result from a value. Text
    // failures end in a position, value failures have none. The column is that of the last
    // character consumed: for a missing key it is the closing brace, for a duplicate key the
    // closing quote of its second occurrence. In the array of seven, column 24 is the opening
    // quote of the surplus element. The array ["aus"] reports length 3, not 1, because the
    // optional positions 1 and 2 are passed over and innen at index 3 is the first that cannot be
    // filled.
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
        // The mark "-" skips the value route. It stands at the input with text after the document,
        // which does not form one JSON value to read from. A duplicate key still has a value
        // result, "ok", because a parsed object holds a key once.
        if (std::string_view(c.from_value) != "-") {
            EXPECT_EQ(value_result<AbwesenheitDto>(c.input), c.from_value) << c.name;
        }
    }
}

TEST(JsonRecord, ReadsFieldValuesAndDefaults) {
    // Index 0 and 1 are given and bisMs may be absent, but innen has no value, so the whole read
    // fails and no partly filled record comes back.
    auto a = json::from_json<AbwesenheitDto>(R"(["geplant",5])");
    EXPECT_FALSE(a);
    // The keys are shuffled and bisMs is left out. Writing below puts them back in the order of
    // the record's fields and gives the empty bisMs as null.
    auto b = json::from_json<AbwesenheitDto>(
        R"({"aussenkreis":"alle","innen":"i","stand":"geplant","vonMs":-5,"aussen":"a"})");
    ASSERT_TRUE(b);
    EXPECT_EQ(*b, (AbwesenheitDto{"geplant", -5, std::nullopt, "i", "a", "alle"}));
    EXPECT_EQ(
        json::to_json(*b),
        R"({"stand":"geplant","vonMs":-5,"bisMs":null,"innen":"i","aussen":"a","aussenkreis":"alle"})");
}

// With a single field the text must say "element", not "elements".
TEST(JsonRecord, OneFieldRecordSaysElement) {
    EXPECT_EQ(value_result<Eins>("[]"), "invalid length 0, expected struct Eins with 1 element");
}

// In the object form the fields of Kopf sit beside those of Voll, and in the array form they take
// the positions 1 to 4 between art and text. A key "kopf" has no meaning of its own and is skipped
// as unknown.
TEST(JsonFlatten, ReadsTheHeldRecordsFieldsInPlace) {
    // Optional fields differ when an array ends early. ["a","1"] fails with length 2, so titel at
    // index 2 is not filled in, although an object may leave it out. ["a","1",null,[]] gets past
    // the defaulted stand at index 4 and fails at text, hence length 5. With text given, notiz at
    // index 6 may be absent. An object at position 1 is taken as the value of id, so the failure
    // names a string as expected.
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
    // Both routes are compared for every row here; a "-" in this table would be compared as a
    // literal result, not skipped.
    for (const auto& c : cases) {
        EXPECT_EQ(text_result<Voll>(c.input), c.from_text) << c.name;
        EXPECT_EQ(value_result<Voll>(c.input), c.from_value) << c.name;
    }

    // The keys of the outer and the held record are interleaved, and stand is absent, so it takes
    // its default 7 while titel and notiz stay empty.
    auto v = json::from_json<Voll>(R"({"text":"t","marken":["x"],"art":"a","id":"1"})");
    ASSERT_TRUE(v);
    EXPECT_EQ(*v, (Voll{"a", Kopf{"1", std::nullopt, {"x"}, 7}, "t", std::nullopt}));
    // Two levels of flattening share one array: index 0 to 6 fill Voll, with Kopf inside it, and
    // index 7 fills fertig.
    auto g = json::from_json<Ganz>(R"(["a","1","T",[],3,"t",null,true])");
    ASSERT_TRUE(g);
    EXPECT_EQ(*g, (Ganz{Voll{"a", Kopf{"1", "T", {}, 3}, "t", std::nullopt}, true}));
}

// Writing gives the object form only, while reading takes both forms, so each row holds the object
// text that must come out and an array text that must read to the same record.
TEST(JsonFlatten, WritesInPlaceAndReadsBackFromBothForms) {
    const Ganz voll{Voll{"a", Kopf{"1", "T", {"x", "y"}, -3}, "t", "n"}, true};
    // A record with nothing set shows what is written for absent values: titel appears as null,
    // notiz is left out altogether, and stand keeps its default 7. In the array form notiz still
    // needs its null, because fertig follows it.
    const Ganz leer{};
    struct Fall {
        // Points at the locals above, which outlive the table.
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
        // The round trip through a value avoids text entirely, so it catches a difference between
        // to_value and from_value that the text checks would miss.
        EXPECT_EQ(json::from_value<Ganz>(json::to_value(*f.wert)).value(), *f.wert) << f.objekt;
    }
}

TEST(Json, RecordRefusingUnknownKeys) {
    struct Fall {
        const char* text;
        const char* ergebnis;
    };
    // The unknown key fails at column 32, the closing quote of "x", so the reader stops at the key
    // and does not read its value. The array form is still accepted for this record, and a missing
    // or mistyped field fails with the same texts as elsewhere.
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
    // From a value the same refusal carries no position. The unknown key fails although both
    // required fields are present.
    auto wert =
        json::from_value<Regel>(nlohmann::json::parse(R"({"ganz":true,"domain":"a","y":0})"));
    ASSERT_FALSE(wert);
    EXPECT_EQ(wert.error().text(), "unknown field `y`, expected `domain` or `ganz`");
    // Records without the flag still skip what they do not know.
    EXPECT_TRUE(json::from_json<Eins>(R"({"name":"n","x":1})"));
}

// A record of a peer that knows objects only: the array form is refused, here and nested.
struct Paar {
    std::string a;
    static constexpr auto json_fields() {
        return json::record("Paar", json::field("a", &Paar::a)).objects_only();
    }
};
// The flag stands on both records because each one decides for itself whether it takes an array;
// items is a plain JSON list and stays allowed.
struct Paare {
    std::vector<Paar> items;
    static constexpr auto json_fields() {
        return json::record("Paare", json::field("items", &Paare::items)).objects_only();
    }
};

// The record is refused at its opening bracket, before an element is read, and the position is
// given as column 0. The failing inputs put an array in place of the inner record, in place of the
// outer one, and in a parsed value.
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
    // The initialisers in this record are what a field keeps when its key is missing or its value
    // does not fit, unless the field is required.
    std::uint32_t grenze = 25;
    std::int64_t vonMs = 0;
    std::optional<std::string> marke;
    std::int64_t nummer = 0;
    // The optional tells a missing key (empty) from a given null (holding a JSON null), which only
    // null_is_given makes possible; elsewhere null reads as absent.
    std::optional<nlohmann::json> gegeben;
    // The order of the fields here decides which required field is reported first. The options
    // work on the trimmed text: a konto of three spaces becomes empty and then none, and " abc "
    // passes the limit of 3 for marke. The field ordner has no options, so its spaces and an empty
    // text are kept.
    static constexpr auto json_fields() {
        using S = Suchauftrag;
        // The placeholder is filled with the key of the field, so one text can serve several
        // fields.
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
    // The input must be valid JSON, because nlohmann::json::parse throws on anything else. Only
    // the content of the record may be wrong.
    const auto aus_wert = json::from_value<T>(nlohmann::json::parse(eingabe));
    const auto aus_text = json::from_json<T>(eingabe);
    EXPECT_EQ(aus_wert ? zeigen(*aus_wert) : aus_wert.error().text(), erwartet) << eingabe;
    // A failed ASSERT leaves just this helper, so the caller's loop goes on with the next row. It
    // also guards the branches below, where both results are taken to have the same outcome.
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
    // Joins the fields into one line: "-" stands for an empty konto or ordner, and list elements
    // end in ";". The fields marke, nummer and gegeben are added only when set, so the older rows
    // stay short; a nummer of 0 therefore looks the same as one that was not read.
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
    // The default for a missing key only. A null or a text given here fails, since the field has a
    // wrong-kind text.
    std::int32_t dauer = 60;
    std::uint8_t stufe = 3;
    // Has no default, so an absent list can be told from an empty one: the first gives the text of
    // required, the second the text of within.
    std::optional<std::vector<std::string>> ids;
    std::vector<std::int64_t> tage{1, 2};
    std::string zeit = "09:00";
    static constexpr auto json_fields() {
        using S = Zeitwahl;
        constexpr auto zahl = json::wrong_kind("„{}“ muss eine ganze Zahl sein.");
        // The placeholders are filled in order with the key, the lower and the upper bound. A text
        // without placeholders is used as it stands, as for tage, where an empty list gets
        // "Höchstens sieben Tage." too. Both bounds are inclusive.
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
    // Lies below the lower bound of 1 on purpose, so that an empty object must fail.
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
// Each option suits an integer by itself; it is the pair of clamped and within on one field that
// is refused.
struct Klemmspanne {
    std::int64_t n = 1;
    static constexpr auto json_fields() {
        return json::record("Klemmspanne", json::field("n", &Klemmspanne::n, json::clamped(1, 2),
                                                       json::within(1, 2, "x")));
    }
};
// options_fit answers with a bool, so the refusal can be tested here without breaking the build.
// These records must not be handed to a read or a write.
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
// decimal_text needs an integer member, and an optional text cannot hold a given null. Zeitwahl
// below is the counterpart that must pass, so that a check refusing everything would be noticed.
static_assert(!json::detail::options_fit<Zahltext>());
static_assert(!json::detail::options_fit<Nulltext>());
static_assert(json::detail::options_fit<Zeitwahl>());

TEST(JsonRecord, WrongKindAndBoundsWithOwnTexts) {
    // Dereferences ids without a check. This relies on the field being required: a read without
    // ids fails and never gets here.
    auto zeigen = [](const Zeitwahl& z) {
        std::string t = std::to_string(z.dauer) + "|" + std::to_string(z.stufe) + "|";
        for (const auto& i : *z.ids) t += i + ";";
        t += "|";
        for (const auto d : z.tage) t += std::to_string(d) + ";";
        return t + "|" + z.zeit;
    };
    // The texts with the key and bounds already filled in, shared by the rows on dauer.
    const std::string zahl = "„dauer“ muss eine ganze Zahl sein.";
    const std::string spanne = "„dauer“ muss zwischen 5 und 1440 liegen.";
    // The number 4294967356 is 2^32 + 60 and would become a valid 60 if narrowed to 32 bits first,
    // so the bounds must be checked on the wide value. 9223372036854775808 does not fit 64 signed
    // bits and counts as the wrong kind, while the 64-bit minimum fits and is out of bounds. For
    // ids, ["a",1] has an allowed length and fails on its element, whereas ["a",1,2,3] already
    // fails on its length of 4. An empty zeit is a given text and does not turn into the default.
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
    // The upper bound itself is accepted, and a given value replaces the default before the bounds
    // are checked.
    EXPECT_EQ(json::from_json<Schlechtevorgabe>(R"({"grenze":50})")->grenze, 50);
}

}  // namespace
}  // namespace kelvo::core
