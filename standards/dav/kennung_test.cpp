/*
 * Pins the text form of entry ids and the limits of what the reader takes back. Fixed texts guard
 * the written form, a round trip guards the recurrence data, and the last two tests separate
 * tolerated variants from refused ones.
 */
#include "standards/dav/kennung.hpp"

#include <gtest/gtest.h>

namespace kelvo::dav {
namespace {

constexpr std::string_view kId =
    "eyJocmVmIjoiaHR0cHM6Ly9kYXYuZXhhbXBsZS9jYWwvYS5pY3MiLCJldGFnIjoiXCIxXCIiLCJyaWQiOm51bGx9";
constexpr std::string_view kIdAb =
    "eyJocmVmIjoiaHR0cHM6Ly9kYXYuZXhhbXBsZS9jYWwvYWIuaWNzIiwiZXRhZyI6IlwiMVwiIiwicmlkIjpudWxsfQ";

std::string b64(std::string_view json) { return core::base64url_kodieren(json); }

// Compares with constants because a round trip alone would still pass if writer and reader changed
// together, while ids written earlier would no longer match.
TEST(Kennung, TextFormIstFest) {
    const Kennung k{"https://dav.example/cal/a.ics", "\"1\"", std::nullopt};
    EXPECT_EQ(dav_kennung_als_text(k), kId);
    EXPECT_EQ(dav_kennung_lesen(kId), k);
    EXPECT_EQ(dav_kennung_lesen(kIdAb)->href, "https://dav.example/cal/ab.ics");
}

// Covers a parameter with two values, and checks that the text has neither padding nor the two
// characters of ordinary Base64 that are not URL-safe.
TEST(Kennung, RidBehaeltParameterUndWerte) {
    const Kennung k{"https://h/c/e.ics", "\"x\"",
                    formats::Property{"RECURRENCE-ID",
                                      std::vector<formats::Parameter>{{"TZID", {"Europe/Berlin"}},
                                                                      {"X-A", {"1", "2"}}},
                                      "20270111T090000"}};
    const auto text = dav_kennung_als_text(k);
    EXPECT_EQ(text.find_first_of("=+/"), std::string::npos);
    EXPECT_EQ(dav_kennung_lesen(text), k);
}

// A missing rid reads as none; surrounding blanks, unknown keys and another key order do no harm;
// an array is read by position in field order.
TEST(Kennung, LesenNimmtAuchAndereFormen) {
    const Kennung k{"https://h/a", "\"1\"", std::nullopt};
    EXPECT_EQ(dav_kennung_lesen(b64(R"({"href":"https://h/a","etag":"\"1\""})")), k);
    EXPECT_EQ(dav_kennung_lesen(b64(R"( {"etag":"\"1\"","x":[1],"href":"https://h/a"} )")), k);
    EXPECT_EQ(dav_kennung_lesen(b64(R"(["https://h/a","\"1\"",null])")), k);
}

// The first two cases are valid ids with padding added. The last two show that the rid name must
// match exactly: another property is refused, and so is the right name in lower case.
TEST(Kennung, FalscheTexteWerdenAbgelehnt) {
    const auto fehler = core::BackendError::other("Ungültige Objektkennung.");
    const std::string faelle[] = {
        std::string(kId) + "=",
        std::string(kIdAb) + "==",
        "",
        "ab+c",
        b64(R"({"etag":"\"1\""})"),
        b64(R"({"href":"a","href":"b","etag":""})"),
        b64(R"({"href":"a","etag":""} x)"),
        b64(R"({"href":1,"etag":""})"),
        b64(R"({"href":"a","etag":"","rid":{"name":"ATTENDEE","params":null,"value":"mailto:x@y"}})"),
        b64(R"({"href":"a","etag":"","rid":{"name":"recurrence-id","params":null,"value":"x"}})"),
    };
    for (const auto& text : faelle)
        EXPECT_EQ(dav_kennung_lesen(text), std::unexpected(fehler)) << text;
}

}  // namespace
}  // namespace kelvo::dav
