#include "core/json.hpp"

#include <gtest/gtest.h>

#include <string>

#include "core/testdata/json_proben.hpp"

namespace kelvo::core {
namespace {

using namespace json_proben;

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

}  // namespace
}  // namespace kelvo::core
