/*
 * Compiles small schemas with `Validator::kompilieren`, checks values against them and compares
 * the outcome with ajv or with expected errors written out here. The table of keyword cases goes
 * to `test::wie_ajv` in one call; the remaining tests mostly compare the full result of `pruefen`,
 * so the number, order and data of the errors count, not just the verdict. Because a validator
 * borrows its schema, a schema whose validator goes on to check values sits in a named local that
 * outlives it.
 */
#include "core/json_schema.hpp"

#include <gtest/gtest.h>

#include <string>

#include "core/testdata/ajv_orakel.hpp"

namespace kelvo::core::json_schema {
namespace {

using nlohmann::json;

// Throws on malformed JSON, so a typo in a literal ends the test instead of yielding some other
// value. The spelling of numbers matters: `1` is read as an integer and `1.0` as a float, and
// several cases depend on that difference.
json j(const char* text) { return json::parse(text); }

// One case per draft-07 keyword (failing and passing), checked against ajv: same verdict, same
// set of (instance pointer, schema pointer, keyword).
TEST(JsonSchema, JedesSchluesselwortWieAjv) {
    // Each row is a schema, then a value. Some outcomes are not obvious: 0.3 / 0.1 gives
    // 2.9999999999999996 in doubles, so a plain quotient is not whole; `[1,2,1.0]` holds a
    // duplicate because 1 equals 1.0; "äöüß" is four characters but eight bytes; `required` says
    // nothing about an array; under `oneOf`, 5 fails by matching both branches and 1 by matching
    // neither; `minLength` beside a `$ref` is ignored in draft-07, so "a" passes.
    const std::vector<std::pair<const char*, const char*>> faelle = {
        {R"({"type":"string"})", "5"},
        {R"({"type":"integer"})", "1.0"},
        {R"({"type":"integer"})", "1.5"},
        {R"({"type":["object","null"]})", "1"},
        {R"({"type":["object","null"]})", "null"},
        {R"({"enum":["a",1,{"x":[1]}]})", R"({"x":[1.0]})"},
        {R"({"enum":["a",1]})", "\"b\""},
        {R"({"const":{"a":1}})", R"({"a":2})"},
        {R"({"multipleOf":0.5})", "1.5"},
        {R"({"multipleOf":0.1})", "0.3"},
        {R"({"multipleOf":3})", "7"},
        {R"({"minimum":1,"maximum":3})", "4"},
        {R"({"exclusiveMinimum":1,"exclusiveMaximum":3})", "1"},
        {R"({"minimum":1})", "\"text\""},
        {R"({"minLength":2,"maxLength":3})", "\"😀\""},
        {R"({"maxLength":3})", "\"äöüß\""},
        {R"({"pattern":"^#[0-9a-fA-F]{6}$"})", "\"#12345g\""},
        {R"({"pattern":"b+"})", "\"abbc\""},
        {R"({"items":{"type":"string"}})", R"(["a",1,"b",2])"},
        {R"({"items":[{"type":"string"},{"type":"integer"}],"additionalItems":false})",
         R"(["a","b",3])"},
        {R"({"items":[{"type":"string"}],"additionalItems":{"type":"string"}})", R"(["a",1,2])"},
        {R"({"additionalItems":false})", R"([1,2])"},
        {R"({"minItems":2,"maxItems":3})", R"([1])"},
        {R"({"uniqueItems":true})", R"([1,2,1.0])"},
        {R"({"uniqueItems":true})", R"([{"a":1},{"a":2}])"},
        {R"({"contains":{"type":"string"}})", R"([1,2])"},
        {R"({"contains":{"type":"string"}})", R"([1,"x"])"},
        {R"({"minProperties":2,"maxProperties":3})", R"({"a":1})"},
        {R"({"required":["a","b","c"]})", R"({"b":1})"},
        {R"({"required":["a"]})", "[]"},
        {R"({"properties":{"a":{"type":"string"},"a b/c~":{"type":"integer"}}})",
         R"({"a":1,"a b/c~":"x"})"},
        {R"({"patternProperties":{"^x-":{"type":"integer"},"^a/":{"type":"string"}}})",
         R"({"x-1":"no","a/b":1,"other":1})"},
        {R"({"properties":{"a":{}},"patternProperties":{"^x":{}},"additionalProperties":false})",
         R"({"a":1,"xy":2,"b":3,"c":4})"},
        {R"({"properties":{"a":{}},"additionalProperties":{"type":"string"}})",
         R"({"a":1,"b":2,"c":"ok"})"},
        {R"({"dependencies":{"a":["b","c"],"d":{"required":["e"]}}})", R"({"a":1,"d":1})"},
        {R"({"propertyNames":{"maxLength":2}})", R"({"abc":1,"d":2})"},
        {R"({"if":{"type":"string"},"then":{"minLength":3},"else":{"type":"integer"}})", "\"a\""},
        {R"({"if":{"type":"string"},"then":{"minLength":3},"else":{"type":"integer"}})", "1.5"},
        {R"({"if":{"type":"string"},"then":{"minLength":3}})", "1.5"},
        {R"({"allOf":[{"type":"integer"},{"minimum":3}]})", "1.5"},
        {R"({"anyOf":[{"type":"string"},{"minimum":3}]})", "1"},
        {R"({"anyOf":[{"type":"string"},{"minimum":3}]})", "4"},
        {R"({"oneOf":[{"type":"number"},{"minimum":3}]})", "5"},
        {R"({"oneOf":[{"type":"string"},{"minimum":3}]})", "1"},
        {R"({"oneOf":[{"type":"string"},{"minimum":3}]})", "2"},
        {R"({"not":{"type":"string"}})", "\"x\""},
        {R"({"properties":{"x":false,"y":true}})", R"({"x":1,"y":2})"},
        {"false", "1"},
        {"true", "1"},
        {R"({"format":"email"})", "\"keine Adresse\""},
        {R"({"definitions":{"s":{"type":"string"}},"properties":{"x":{"$ref":"#/definitions/s","minLength":3}}})",
         R"({"x":5})"},
        {R"({"definitions":{"s":{"type":"string"}},"properties":{"x":{"$ref":"#/definitions/s","minLength":3}}})",
         R"({"x":"a"})"},
        {R"({"definitions":{"a b":{"type":"string"}},"$ref":"#/definitions/a%20b"})", "1"},
        {R"({"type":"object","properties":{"kind":{"$ref":"#"}}})", R"({"kind":{"kind":5}})"},
        // Invalid schemas.
        {R"({"type":"objekt"})", "{}"},
        {R"({"required":"x"})", "{}"},
        {R"({"minLength":-1})", "\"\""},
        {R"({"maxItems":1.5})", "[]"},
        {R"({"enum":[]})", "1"},
        {R"({"properties":{"a":5}})", "{}"},
        {R"({"$ref":"#/definitions/fehlt"})", "{}"},
        {R"({"pattern":"("})", "\"\""},
        {"5", "1"},
    };
    std::vector<std::pair<json, json>> werte;
    // The rows with invalid schemas must still be well-formed JSON, since they are parsed here
    // like the others; `5` or the pattern "(" is only refused when compiled.
    for (const auto& [s, w] : faelle) werte.emplace_back(j(s), j(w));
    test::wie_ajv(werte);
}

// Each error names where it is and what failed, with the keyword's data.
TEST(JsonSchema, FehlerTragenOrtSchluesselwortUndDaten) {
    const json s = j(R"({"type":"object","properties":{"kennung":{"type":"string"},
        "anhaenge":{"type":"array","items":{"type":"object","properties":{"a":{}},
        "additionalProperties":false}}},"required":["kennung"]})");
    // `s` is a named local because `v` refers to it in each check below.
    auto v = Validator::kompilieren(s);
    ASSERT_TRUE(v);
    EXPECT_EQ(v->pruefen(j(R"({})")),
              (std::vector<Fehler>{{"", "/required", "required", "kennung"}}));
    // The property is present, so `required` is silent and only its type fails; the data is the
    // expected type, not the value found.
    EXPECT_EQ(v->pruefen(j(R"({"kennung":5})")),
              (std::vector<Fehler>{{"/kennung", "/properties/kennung/type", "type", "string"}}));
    // The instance pointer stops at the object holding the unknown key. The key itself is in the
    // data, unescaped: "zu~viel", not "zu~0viel".
    EXPECT_EQ(
        v->pruefen(j(R"({"kennung":"k","anhaenge":[{"a":1,"zu~viel":2}]})")),
        (std::vector<Fehler>{{"/anhaenge/0", "/properties/anhaenge/items/additionalProperties",
                              "additionalProperties", "zu~viel"}}));
    // An unknown key passes at the root, because `additionalProperties` is set only for the
    // elements of `anhaenge`.
    EXPECT_TRUE(v->gueltig(j(R"({"kennung":"k","weiter":1})")));
}

// Schemas may come from outside: nothing reaches beyond the schema, nothing runs away.
TEST(JsonSchema, SchemasVonAussenBleibenInSichBegrenzt) {
    // ajv would take these (JavaScript patterns, its built-in meta-schema); we refuse them.
    for (const char* s : {R"({"pattern":"(?<=a)b"})", R"({"pattern":"(a)\\1"})",
                          R"({"patternProperties":{"[":{}}})",
                          R"({"$ref":"http://json-schema.org/draft-07/schema#"})",
                          R"({"$ref":"andere.json#/a"})"}) {
        // A temporary schema will do here, since the result is only tested and no value is checked
        // with it.
        EXPECT_FALSE(Validator::kompilieren(j(s))) << s;
    }
    // Nesting: 128 levels compile, 129 do not.
    auto geschachtelt = [](int ebenen) {
        // The innermost `{}` already counts as level 1, so the loop adds `ebenen` - 1 wrappers: 3
        // gives `{"not":{"not":{}}}`.
        json s = json::object();
        for (int i = 1; i < ebenen; ++i) s = json{{"not", s}};
        return s;
    };
    // The limit itself is still allowed: 128 levels are not deeper than 128.
    EXPECT_FALSE(tiefer_als(geschachtelt(128), max_tiefe));
    EXPECT_TRUE(Validator::kompilieren(geschachtelt(128)));
    EXPECT_FALSE(Validator::kompilieren(geschachtelt(129)));
    // A reference that leads back to itself without descending ends with an error, not a crash.
    const json schleife = j(R"({"allOf":[{"$ref":"#"}]})");
    // Compiling succeeds because "#" does point inside the schema; the loop shows only when a
    // value is checked, as `allOf` leads to `$ref` and back with the same value 1.
    auto v = Validator::kompilieren(schleife);
    ASSERT_TRUE(v);
    auto fehler = v->pruefen(1);
    // Stops the test here if the list is empty, as `front()` on an empty vector is undefined.
    ASSERT_FALSE(fehler.empty());
    EXPECT_EQ(fehler.front().schluesselwort, "$ref");
}

// Inside a recursive reference ajv names the keyword relative to the referenced schema; we
// name it from the root, as for every other error.
TEST(JsonSchema, SchemazeigerInRekursivenVerweisenVonDerWurzel) {
    const json s = j(R"({"items":{"$ref":"#/definitions/n"},"definitions":{"n":
        {"type":["integer","array"],"items":{"$ref":"#/definitions/n"}}}})");
    auto v = Validator::kompilieren(s);
    ASSERT_TRUE(v);
    // The 1 and the 2 are integers and the inner lists are arrays, so only "x" at `/1/1/0` fails.
    // The schema pointer stays `/definitions/n/type` however often the reference was followed, and
    // the data is the whole list of types.
    EXPECT_EQ(v->pruefen(j(R"([1,[2,["x"]]])")),
              (std::vector<Fehler>{
                  {"/1/1/0", "/definitions/n/type", "type", j(R"(["integer","array"])")}}));
}

TEST(JsonSchema, TiefeUndZeigerteile) {
    EXPECT_FALSE(tiefer_als(1, 0));
    // An empty array still counts as a level, so it exceeds a limit of 0.
    EXPECT_TRUE(tiefer_als(j("[]"), 0));
    EXPECT_FALSE(tiefer_als(j("[[1]]"), 2));
    // Object, array and object make three levels, one more than the limit; in the line before, the
    // scalar 1 adds none to its two arrays.
    EXPECT_TRUE(tiefer_als(j(R"({"a":[{}]})"), 2));
    // The order of replacement matters: "~" has to be escaped before "/", or the "~" of a fresh
    // "~1" would be escaped again and give "a~01b~0c".
    EXPECT_EQ(zeiger_teil("a/b~c"), "a~1b~0c");
}

}  // namespace
}  // namespace kelvo::core::json_schema
