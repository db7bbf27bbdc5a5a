/*
 * Checks how uploaded attachments are read from JSON: the object form, the array form, null for
 * the optional list, and the exact wording of the read errors.
 */
#include "app/mail/versand/versandauftrag.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/testdata/datensaetze.hpp"

namespace kelvo::app {
namespace {

using core::test::lesefehler;
using nlohmann::json;

TEST(Versandauftrag, AnhangEingangLesen) {
    // The second entry is an array, so its values fill name, art and daten by position; the
    // unknown key groesse in the first is skipped, and dekodiert stays empty because it is no JSON
    // field.
    const auto liste = core::json::from_value<
        std::optional<std::vector<AnhangEingang>>>(json::parse(
        R"([{"name":"a.pdf","art":"application/pdf","daten":"QQ==","groesse":1},["b","text/plain",""]])"));
    ASSERT_TRUE(liste);
    ASSERT_TRUE(liste->has_value());
    EXPECT_EQ(**liste,
              (std::vector<AnhangEingang>{{"a.pdf", "application/pdf", "QQ==", std::nullopt},
                                          {"b", "text/plain", "", std::nullopt}}));
    const auto ohne = core::json::from_value<std::optional<std::vector<AnhangEingang>>>(nullptr);
    ASSERT_TRUE(ohne);
    EXPECT_FALSE(ohne->has_value());

    EXPECT_EQ(lesefehler<AnhangEingang>(json::parse(R"({"name":"a","daten":"","groesse":1})")),
              "missing field `art`");
    // Two values against three declared fields are refused, not filled up with defaults.
    EXPECT_EQ(lesefehler<AnhangEingang>(json::parse(R"(["a","b"])")),
              "invalid length 2, expected struct AnhangEingang with 3 elements");
    EXPECT_EQ(lesefehler<std::vector<AnhangEingang>>(json::parse(R"({"name":"a"})")),
              "invalid type: map, expected a sequence");
}

}  // namespace
}  // namespace kelvo::app
