/*
 * Pins the JSON form of the settings and secrets records: literal texts are read, and what is
 * written back is compared character for character. Renaming, reordering or adding a field in
 * json_fields therefore changes the expected texts here.
 */
#include "standards/jmap/einstellungen.hpp"

#include <gtest/gtest.h>

namespace kelvo::jmap {
namespace {

TEST(JmapEinstellungen, WritesEveryKeyInOrderAndReadsTheAcceptedForms) {
    // The input has its keys out of order, leaves out the defaulted ones and gives the enum as an
    // object; writing restores the declared order, fills in the defaults and uses the plain
    // string.
    const auto gelesen = core::json::from_json<JmapEinstellungen>(
        R"({"benutzer":"max","url":"https://jmap.example/session","anmeldung":{"token":null},"carddav":null,"caldav":null})");
    ASSERT_TRUE(gelesen) << gelesen.error().message;
    EXPECT_EQ(gelesen->anmeldung, JmapAnmeldung::token);
    EXPECT_EQ(
        core::json::to_json(*gelesen),
        R"({"url":"https://jmap.example/session","benutzer":"max","anmeldung":"token","account_id":"",)"
        R"("erlaubte_origins":[],"carddav":null,"caldav":null,"name":""})");

    struct Fall {
        const char* text;
        bool liest;
    };
    // Seven array values suffice for eight fields because the last, `name`, is defaulted; five
    // values stop before `carddav`, which is not.
    const Fall faelle[] = {
        {R"(["https://a","m","kennwort","",[],null,null])", true},
        {R"(["https://a","m","kennwort","",[]])", false},       // the array form needs all seven
        {R"({"url":"https://a","anmeldung":"token"})", false},  // benutzer is required
        {R"({"url":"https://a","benutzer":"","anmeldung":"Token"})", false},
        {R"({"url":"https://a","benutzer":"","anmeldung":"token","erlaubte_origins":"https://b"})",
         false},
        {R"({"url":"https://a","url":"https://b","benutzer":"","anmeldung":"token"})", false},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.text);
        EXPECT_EQ(core::json::from_json<JmapEinstellungen>(f.text).has_value(), f.liest);
    }
}

TEST(JmapGeheimnisse, OnlyTheAccessIsRequired) {
    // The single array value fills `zugang`, the first field.
    auto g = core::json::from_json<JmapGeheimnisse>(R"(["tok"])");
    ASSERT_TRUE(g);
    EXPECT_EQ(core::json::to_json(*g), R"({"zugang":"tok","carddav":"","caldav":""})");
    EXPECT_FALSE(core::json::from_json<JmapGeheimnisse>(R"({"carddav":"x"})"));
}

}  // namespace
}  // namespace kelvo::jmap
