/*
 * Checks that Signaturkontakt writes only the fields that are set and reads both of its JSON
 * forms, object and array, with the `mit` helper building the expected values.
 */
#include "agent/signaturkontakt.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/testdata/datensaetze.hpp"

namespace kelvo::agent {
namespace {

using core::test::lesefehler;
using core::test::mit;
using nlohmann::json;

TEST(Signaturkontakt, NurGesetzteSchreiben) {
    EXPECT_EQ(core::json::to_json(mit<Signaturkontakt>([](auto& k) {
                  k.firma = "ACME";
                  k.email = "a@b";
              })),
              R"({"firma":"ACME","email":"a@b"})");
}

TEST(Signaturkontakt, Lesen) {
    // Array elements fill the fields in declaration order, so the null leaves `name` absent and
    // the second element becomes `firma`.
    const auto array = core::json::from_value<Signaturkontakt>(json::parse(R"([null,"ACME"])"));
    ASSERT_TRUE(array);
    EXPECT_EQ(*array, (mit<Signaturkontakt>([](auto& k) { k.firma = "ACME"; })));

    const auto objekt =
        core::json::from_value<Signaturkontakt>(json::parse(R"({"email":"a@b","notiz":{"x":1}})"));
    ASSERT_TRUE(objekt);
    EXPECT_EQ(*objekt, (mit<Signaturkontakt>([](auto& k) { k.email = "a@b"; })));

    EXPECT_EQ(lesefehler<Signaturkontakt>(nullptr),
              "invalid type: null, expected struct Signaturkontakt");
    // There are twelve fields, so a thirteenth element is an error even when all are null.
    EXPECT_EQ(lesefehler<Signaturkontakt>(json::parse(R"([null,null,null,null,null,null,null,)"
                                                      R"(null,null,null,null,null,null])")),
              "invalid length 13, expected fewer elements in array");
}

}  // namespace
}  // namespace kelvo::agent
