/*
 * Checks that an internally tagged union accepts its tag in either position and still refuses
 * unknown keys, in the alternative itself and in a record nested inside it.
 */
#include "core/json.hpp"

#include <gtest/gtest.h>

#include "core/testdata/json_proben.hpp"

namespace kelvo::core {
namespace {

using namespace json_proben;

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
        // Columns count from 1 and name the last character of the refused key: the closing quote
        // of "x" is character 23.
        EXPECT_EQ(r ? std::string("ok") : r.error().text(), f.ergebnis) << f.text;
    }
}

}  // namespace
}  // namespace kelvo::core
