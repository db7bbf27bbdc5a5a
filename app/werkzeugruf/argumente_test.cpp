#include "app/werkzeugruf/argumente.hpp"

#include <gtest/gtest.h>

namespace kelvo::app::werkzeugruf {
namespace {

using nlohmann::json;

json j(const char* t) { return json::parse(t); }

TEST(Argumente, LeserNachRegel) {
    EXPECT_EQ(argument_text(j(R"({"a":"  x y\u00a0"})"), "a"), "x y");
    EXPECT_EQ(argument_text(j(R"({"a":5})"), "a"), "");
    EXPECT_EQ(argument_text(j("[1]"), "a"), "");
    EXPECT_EQ(werkzeugfehler_text(argument_pflichttext(j(R"({"a":"  "})"), "a").error()),
              "Das Feld „a\" fehlt oder ist leer.");

    EXPECT_EQ(argument_ganzzahl(j(R"({"vonMs":-5})"), "vonMs").value(), -5);
    EXPECT_EQ(argument_ganzzahl(j(R"({"vonMs":9223372036854775807})"), "vonMs").value(),
              9223372036854775807LL);
    for (const char* falsch :
         {R"({"vonMs":1.0})", R"({"vonMs":"3"})", "{}", R"({"vonMs":9223372036854775808})"})
        EXPECT_EQ(werkzeugfehler_text(argument_ganzzahl(j(falsch), "vonMs").error()),
                  "Das Feld „vonMs\" fehlt oder ist keine Zahl.")
            << falsch;

    using L = std::vector<std::string>;
    EXPECT_EQ(argument_textliste(j(R"({"l":"a, ,b,"})"), "l"), (L{"a", "b"}));
    EXPECT_EQ(argument_textliste(j(R"({"l":["a",5," b "]})"), "l"), (L{"a", "b"}));
    EXPECT_EQ(argument_textliste(j(R"({"l":true})"), "l"), L{});

    const std::vector<std::pair<const char*, std::uint32_t>> grenzen = {{R"({"grenze":0})", 1},
                                                                        {R"({"grenze":500})", 100},
                                                                        {R"({"grenze":-3})", 25},
                                                                        {R"({"grenze":2.5})", 25},
                                                                        {R"({"grenze":"10"})", 25},
                                                                        {R"({"grenze":7})", 7},
                                                                        {"{}", 25}};
    for (const auto& [a, g] : grenzen) EXPECT_EQ(argument_grenze(j(a), 25), g) << a;

    EXPECT_EQ(konto_ungetrimmt(j(R"({"konto":"  a1  "})")), "  a1  ");
    EXPECT_EQ(konto_getrimmt(j(R"({"konto":"  a1  "})")), "a1");
    for (const char* leer : {R"({"konto":""})", R"({"konto":5})", "{}"}) {
        EXPECT_EQ(konto_ungetrimmt(j(leer)), std::nullopt);
        EXPECT_EQ(konto_getrimmt(j(leer)), std::nullopt);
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
    EXPECT_EQ(folge, (std::vector<int>{2, 4, 6, 3, 5, 1}));
}

}  // namespace
}  // namespace kelvo::app::werkzeugruf
