/*
 * Checks the argument reading rules and the ordering by time key. A sample record combines the
 * field options the tools use, and a helper fills in its two required fields, so a case states
 * only the field it is about. Cases about failed reading call `argumente_lesen` directly and
 * compare the text of the error.
 */
#include "app/werkzeugruf/argumente.hpp"

#include <gtest/gtest.h>

namespace kelvo::app::werkzeugruf {
namespace {

using nlohmann::json;

json j(const char* t) { return json::parse(t); }

// The shapes the tools read, each field as one of them declares it.
struct Probe {
    std::string a;
    std::string pflicht;
    std::int64_t vonMs = 0;
    std::vector<std::string> l;
    std::uint32_t grenze = 25;
    std::optional<std::string> konto_roh;
    std::optional<std::string> konto;
    static constexpr auto json_fields() {
        namespace j = core::json;
        // `p` stands before `vonMs`, and that order shows when both are missing: the text for `p`
        // is the one reported.
        return j::record("Probe", j::field("a", &Probe::a, j::trimmed),
                         j::field("p", &Probe::pflicht, j::trimmed, pflichttext),
                         j::field("vonMs", &Probe::vonMs, pflichtzahl),
                         j::field("l", &Probe::l, j::trimmed, j::comma_list),
                         j::field("grenze", &Probe::grenze, grenze_1_bis_100),
                         j::field("kontoRoh", &Probe::konto_roh, j::empty_is_none),
                         j::field("konto", &Probe::konto, j::trimmed, j::empty_is_none))
            .lenient();
    }
};

// `update` lets the case override the defaults. A failed read marks the test as failed but still
// returns an empty record, so the remaining checks run.
Probe probe(const json& zusatz) {
    json a = {{"p", "x"}, {"vonMs", 1}};
    a.update(zusatz);
    auto gelesen = argumente_lesen<Probe>(a);
    EXPECT_TRUE(gelesen) << zusatz.dump();
    return gelesen ? *gelesen : Probe{};
}

TEST(Argumente, LeserNachRegel) {
    // The no-break space at the end is trimmed like a blank, while the inner blank stays.
    EXPECT_EQ(probe(j(R"({"a":"  x y\u00a0"})")).a, "x y");
    EXPECT_EQ(probe(j(R"({"a":5})")).a, "");
    // An array behaves like an object without fields, so the first required field fails.
    EXPECT_EQ(werkzeugfehler_text(argumente_lesen<Probe>(j("[1]")).error()),
              "Das Feld „p“ fehlt oder ist leer.");
    EXPECT_EQ(werkzeugfehler_text(argumente_lesen<Probe>(j(R"({"p":"  ","vonMs":1})")).error()),
              "Das Feld „p“ fehlt oder ist leer.");

    EXPECT_EQ(probe(j(R"({"vonMs":-5})")).vonMs, -5);
    EXPECT_EQ(probe(j(R"({"vonMs":9223372036854775807})")).vonMs, 9223372036854775807LL);
    // In turn a float, a string, a missing field and 2^63, which is one more than a signed 64-bit
    // integer holds.
    for (const char* falsch : {R"({"p":"x","vonMs":1.0})", R"({"p":"x","vonMs":"3"})",
                               R"({"p":"x"})", R"({"p":"x","vonMs":9223372036854775808})"})
        EXPECT_EQ(werkzeugfehler_text(argumente_lesen<Probe>(j(falsch)).error()),
                  "Das Feld „vonMs“ fehlt oder ist keine Zahl.")
            << falsch;

    using L = std::vector<std::string>;
    // A comma text and an array give the same list; blank parts and the number 5 are dropped.
    EXPECT_EQ(probe(j(R"({"l":"a, ,b,"})")).l, (L{"a", "b"}));
    EXPECT_EQ(probe(j(R"({"l":["a",5," b "]})")).l, (L{"a", "b"}));
    EXPECT_EQ(probe(j(R"({"l":true})")).l, L{});

    // 0 and 500 are integers and get pulled to the nearest bound. -3, 2.5 and "10" are not
    // non-negative integers, so the default 25 stands.
    const std::vector<std::pair<const char*, std::uint32_t>> grenzen = {{R"({"grenze":0})", 1},
                                                                        {R"({"grenze":500})", 100},
                                                                        {R"({"grenze":-3})", 25},
                                                                        {R"({"grenze":2.5})", 25},
                                                                        {R"({"grenze":"10"})", 25},
                                                                        {R"({"grenze":7})", 7},
                                                                        {"{}", 25}};
    for (const auto& [a, g] : grenzen) EXPECT_EQ(probe(j(a)).grenze, g) << a;

    EXPECT_EQ(probe(j(R"({"kontoRoh":"  a1  "})")).konto_roh, "  a1  ");
    EXPECT_EQ(probe(j(R"({"konto":"  a1  "})")).konto, "a1");
    // Trimming comes before the empty check, so three blanks end as none.
    EXPECT_EQ(probe(j(R"({"konto":"   "})")).konto, std::nullopt);
    for (const char* leer : {"\"\"", "5", "null"}) {
        const std::string wert = leer;
        EXPECT_EQ(probe(j(("{\"kontoRoh\":" + wert + "}").c_str())).konto_roh, std::nullopt);
        EXPECT_EQ(probe(j(("{\"konto\":" + wert + "}").c_str())).konto, std::nullopt);
    }
}

TEST(Argumente, ZeitschluesselOrdnen) {
    std::vector<json> termine;
    for (const char* e :
         {R"({"n":1,"beginnMs":300})", R"({"n":2})", R"({"n":3,"beginnMs":100})",
          R"({"n":4,"beginnMs":"200"})", R"({"n":5,"beginnMs":100})", R"({"n":6,"beginnMs":1e2})"})
        termine.push_back(j(e));
    nach_zeitschluessel_ordnen(termine, "beginnMs");
    std::vector<int> folge;
    for (const auto& t : termine) folge.push_back(t["n"]);
    // Records 2, 4 and 6 have no usable key, as `1e2` parses as a float, and keep their input
    // order. Then come 3 and 5 with 100 each, then 1 with 300.
    EXPECT_EQ(folge, (std::vector<int>{2, 4, 6, 3, 5, 1}));
}

}  // namespace
}  // namespace kelvo::app::werkzeugruf
