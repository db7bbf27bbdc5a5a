/*
 * Holds the JSON writer to two yardsticks: fixed texts written out by hand, and the nlohmann
 * library as an independent writer. Quoted text is compared with nlohmann's dump of the same text
 * after its ill-formed UTF-8 has been repaired. The value form, built without text, is compared
 * with what reading the written text gives, by a comparison stricter than nlohmann's own. The
 * sample types in the middle feed that last test; their coder specializations must stand before
 * the first code that writes them.
 */
#include "core/json.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>

#include "core/testdata/json_proben.hpp"
#include "core/testdata/textmischung.hpp"
#include "core/utf8.hpp"

namespace kelvo::core {
namespace {

using namespace json_proben;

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
    // The two optionals differ when empty: the unset `weg` is missing from the text above, while
    // the unset `da` is written as null.
    g.weg = "w";
    g.da.reset();
    EXPECT_TRUE(json::to_json(g).starts_with(R"({"weg":"w","da":null,)"));
}

// Long texts are copied run by run: every character that needs an escape, and every byte
// from 0x80, must still be found wherever it stands within the runs.
TEST(JsonWrite, EscapesFoundAtEveryPositionOfALongText) {
    // The list straddles the borders of escaping: 0x1f is the last control character that needs an
    // escape, the space after it needs none, and 0xff can never occur in well-formed UTF-8.
    const std::string besondere[] = {"\"", "\\", "\n",       "\x01",         "\x1f", "\x7f",
                                     " ",  "~",  "\xC3\xBC", "\xE2\x82\xAC", "\xFF"};
    for (const auto& b : besondere)
        for (std::size_t lage = 0; lage < 40; ++lage) {
            // With `lage` 3 the text is "aaa", the piece, then 37 times "z". The filler always
            // adds up to 40 bytes, so the piece moves from the very start to just before the last
            // "z".
            std::string text(lage, 'a');
            text += b;
            text.append(40 - lage, 'z');
            // nlohmann's dump throws on ill-formed UTF-8 by default, so the text is repaired
            // before it goes in. quote() gets the unrepaired text and must reach the same result
            // by itself.
            std::string erwartet = nlohmann::json(core::utf8::reparieren(text)).dump();
            EXPECT_EQ(json::quote(text), erwartet) << lage << " " << json::debug_quoted(b);
        }
}

// Well-formed characters beyond ASCII go out inside the runs and every ill-formed form
// becomes U+FFFD: texts mixed from both, with ASCII runs of every length between them, as
// an independent writer gives them.
TEST(JsonWrite, MixedCharactersAndIllFormedBytesAsAnIndependentWriter) {
    // Many well-formed pieces sit at the ends of the UTF-8 ranges: c2 80 is U+0080, df bf U+07FF,
    // ed 9f bf U+D7FF, f0 90 80 80 U+10000, f4 8f bf bf U+10FFFF. The cut-off pieces depend on
    // their neighbour: "\xc3" directly before "\x80" makes the well-formed U+00C0, so joined
    // pieces may be valid where the single ones are not.
    const std::string_view pieces[] = {
        "a",
        "abcdefghijklmnopq",
        "\"",
        "\\",
        "\n",
        "\x01",
        "\x7f",
        "\xc2\x80",
        "\xc3\xa4",
        "\xdf\xbf",
        "\xe0\xa0\x80",
        "\xe2\x82\xac",
        "\xed\x9f\xbf",
        "\xef\xbf\xbd",
        "\xf0\x90\x80\x80",
        "\xf0\x9f\x98\x80",
        "\xf4\x8f\xbf\xbf",
        "\xc0\x80",          // overlong
        "\xc1\xbf",          // overlong
        "\xe0\x9f\xbf",      // overlong
        "\xed\xa0\x80",      // surrogate
        "\xf0\x8f\xbf\xbf",  // overlong
        "\xf4\x90\x80\x80",  // above U+10FFFF
        "\xf5\x80\x80\x80",
        "\xc3",
        "\xe2\x82",
        "\xf0\x9f\x98",
        "\x80",
        "\xbf",
        "\xff",
    };
    test::Textmischung mixture(pieces, 0x2545F4914F6CDD1Dull);
    for (int run = 0; run < 4'000; ++run) {
        const std::string text = mixture.text(24, 20);
        const std::string expected = nlohmann::json(core::utf8::reparieren(text)).dump();
        // ASSERT ends the test at the first mismatch, so one failing text is printed instead of
        // thousands.
        ASSERT_EQ(json::quote(text), expected) << json::debug_quoted(text);
    }
}

TEST(JsonWrite, InvalidUtf8BecomesReplacementCharacter) {
    // The literals are split before "b" because it is a hex digit and would be read into the
    // escape. The stray 0xff and the lead byte cut off by the end become one U+FFFD apiece.
    EXPECT_EQ(json::quote("a\xFF"
                          "b\xC3"),
              "\"a\xEF\xBF\xBD"
              "b\xEF\xBF\xBD\"");
    // An encoded surrogate gives three replacements, not one: after 0xed only 0x80 to 0x9f may
    // follow, so 0xed stands alone, and 0xa0 and 0x80 are then stray bytes themselves.
    EXPECT_EQ(json::quote("\xED\xA0\x80"), "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\"");
}

// A whole-valued double keeps its ".0", so that it reads back as a double and not as an integer.
// At the large end 1e15 is still written plainly and 1e16 takes an exponent; at the small end
// 0.0001 is plain and 1e-7 is not.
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

// Stands outside the unnamed namespace because a template can be specialized only from a namespace
// that encloses it.
template <>
struct kelvo::core::json::Union<kelvo::core::Form> {
    static constexpr std::string_view name = "Form";
    static constexpr Tagging tagging = Tagging::external;
    // In the order of the variant's alternatives: "kreis" for Kreisform at index 0, "eck" for
    // Eckform at index 1. Reordering one means reordering the other.
    static constexpr std::array<std::string_view, 2> tags{"kreis", "eck"};
};

template <>
struct kelvo::core::json::detail::Coder<kelvo::core::Rohtext> {
    static void write(Writer& w, const kelvo::core::Rohtext& r) { w.raw(r.text); }
};

// Writes {"a":1,"b":2,"a":"später"}. Another key stands between the two "a", so a check of
// neighbouring keys alone would not notice the repetition.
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

// A member added here must also be listed in json_fields(), or the comparison below passes without
// ever looking at it.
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
    // Same kind of member as `vielleicht`, but registered with omit_none, so both treatments of an
    // empty optional are covered.
    std::optional<std::int64_t> weg;
    std::vector<std::string> liste;
    std::vector<std::uint8_t> bytes;
    // Has the same type as `bytes`; only the base64_text option in json_fields() sets the two
    // apart.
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
    // nlohmann's own == compares numbers across kinds and takes 1 and 1.0 for equal, so the kind
    // is checked first. Signed and unsigned integers are different kinds here too.
    if (a.type() != b.type()) return false;
    if (a.is_number_float()) {
        const double x = a.get<double>();
        const double y = b.get<double>();
        // With == a -0.0 would equal 0.0 and a NaN would not even equal itself; comparing the
        // bytes settles both.
        return std::memcmp(&x, &y, sizeof x) == 0;
    }
    if (a.is_structured()) {
        // The walk below checks only the end of `a`, so the sizes must agree before `j` may
        // advance along with it.
        if (a.size() != b.size()) return false;
        // Objects keep their keys sorted, so equal objects pair up step by step. is_object() is
        // asked first because key() throws on an array's iterator.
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
    // Works on the compact text, so whatever the writer puts out, also text that is no JSON at
    // all, goes through the real reader.
    auto gelesen = json::parse(json::to_json(x));
    // Text the reader refuses counts as null. The direct way must then give null as well, not a
    // partly built value.
    return {std::move(name), json::to_value(x), gelesen ? std::move(*gelesen) : nlohmann::json()};
}

// `levels` arrays, each holding the next.
nlohmann::json verschachtelt(int levels) {
    // The empty array is the first level, which is why the loop starts at 1: `levels` 3 wraps it
    // twice and gives [[[]]].
    nlohmann::json v = nlohmann::json::array();
    for (int i = 1; i < levels; ++i) v = nlohmann::json::array({std::move(v)});
    return v;
}

// The value form is built without text, yet must be what reading the text gave, value for
// value: the kinds of numbers, the digits of doubles, replaced bytes, keys that meet after the
// replacement, nesting the reader refuses, and the finished text of a custom coder.
TEST(JsonValue, BuiltDirectlyAsTheTextReadsBack) {
    // JSON has no number for NaN or the infinities, so both ways must agree on what takes their
    // place.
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
    // The length is given because a constructor from the bare literal would stop at the zero byte
    // and give an empty string.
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
    // Zero is a value, not an absence: omit_none must still write this member.
    andere_union.weg = 0;
    // JSON text has no binary type, so reading never yields one. The direct way must therefore
    // build what the written form reads as, not pass the binary value through.
    andere_union.frei = nlohmann::json::binary({1, 2, 255});

    nlohmann::json schwierig = nlohmann::json::object();
    schwierig["kaputt\xff"] =
        "a\xc0\xaf"
        "b";
    schwierig["nan"] = nan;
    schwierig["bytes"] = nlohmann::json::binary({});
    schwierig["tief"] = verschachtelt(20);

    // Finished text counts by its place in the whole. In a vector, "1,2" gives [1,2], two elements
    // from one; "[1" and "2]" give [[1,2]], valid only together; "[" and "]" give [[,]], which is
    // no JSON. The three keys that all turn into "a" plus U+FFFD are held in byte order with
    // values 3, 1, 2, so the last one, 2, has to remain. For the nesting cases the vector adds a
    // level: verschachtelt(127) makes 128.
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
                  // 127 arrays around the bytes and the vector outside make 128 levels; the bytes
                  // themselves are the 129th.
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
        // Two dumps that look alike point to a difference in kind only, such as a signed against
        // an unsigned 5. EXPECT lets the remaining cases run after a failure.
        EXPECT_TRUE(genau_gleich(f.direkt, f.ueber_text)) << json::dump(f.direkt) << "\n"
                                                          << json::dump(f.ueber_text);
    }
}

}  // namespace
}  // namespace kelvo::core
