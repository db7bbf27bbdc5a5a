/*
 * Tests the window check on its own, then the reads against a fake Exchange server and a temporary
 * planning store, and last the description of a move. The read tests set up an account and a login
 * first and then compare the answers with what was left in the settings values.
 */
#include "app/planung/termine.hpp"

#include <gtest/gtest.h>

#include "app/planung/kalender.hpp"
#include "app/planung/speicher.hpp"
#include "app/planung/test_planung.hpp"
#include "core/json.hpp"
#include "ews/testdata/ews_fake.hpp"

namespace kelvo::app {
namespace {

using Planungstermine = test::Planungsablage;

constexpr std::int64_t kMai = 1'714'521'600'000;  // 2024-05-01T00:00:00Z
// One day in milliseconds; 32 of them make the longest window, 2764800000.
constexpr std::int64_t kTag = 86'400'000;

// An empty id leaves calendarId out altogether, which is how the missing field is tested.
nlohmann::json fenster(std::int64_t start, std::int64_t ende, std::string id = "") {
    nlohmann::json a{{"startMs", start}, {"endMs", ende}};
    if (!id.empty()) a["calendarId"] = id;
    return a;
}

// A null message marks an accepted window. The cases sit on the edges: 32 days pass and one
// millisecond more does not, and equal or reversed ends get the same message as a long window.
// 9223372036854775808 is one above the signed maximum and so counts as a missing end. The widest
// signed window checks that the length does not overflow. The calendar's first instant is allowed,
// while its end bound is refused both as start and as end.
TEST(Planungszeitraum, PruefenDerGrenzen) {
    constexpr const char* kLang = "Bitte einen Zeitraum von höchstens 32 Tagen wählen.";
    constexpr const char* kAusserhalb = "Der Zeitraum liegt außerhalb des unterstützten Kalenders.";
    const std::pair<const char*, const char*> faelle[] = {
        {R"({"startMs":0,"endMs":2764800000})", nullptr},
        {R"({"startMs":0,"endMs":2764800001})", kLang},
        {R"({"startMs":5,"endMs":5})", kLang},
        {R"({"startMs":6,"endMs":5})", kLang},
        {R"({"startMs":1.5,"endMs":5})", "Der Beginn fehlt."},
        {R"({"startMs":"0","endMs":5})", "Der Beginn fehlt."},
        {R"({"endMs":5})", "Der Beginn fehlt."},
        {R"({"startMs":0,"endMs":9223372036854775808})", "Das Ende fehlt."},
        {R"({"startMs":-9223372036854775808,"endMs":9223372036854775807})", kLang},
        {R"({"startMs":-2208988800000,"endMs":-2208988700000})", nullptr},
        {R"({"startMs":-2208988800001,"endMs":-2208988700000})", kAusserhalb},
        {R"({"startMs":253370764800000,"endMs":253370764800001})", kAusserhalb},
        {R"({"startMs":253370764700000,"endMs":253370764800000})", kAusserhalb},
    };
    for (const auto& [ein, fehler] : faelle) {
        auto r = planning_zeitraum_pruefen(nlohmann::json::parse(ein));
        if (fehler)
            EXPECT_EQ(r.error(), fehler) << ein;
        else
            EXPECT_TRUE(r) << ein;
    }
}

// Follows one window through the three reads: live, stored and short. The stored answer must match
// the live one in events and fetch time and differ in the `cached` flag.
TEST_F(Planungstermine, LiveGelesenDannAusDemCache) {
    ews::test::EwsFake fake;
    fake.items("items_kalender.xml");
    ews_konto("max@example.test", fake.endpunkt(), "Max");
    anmeldung("max@example.test");
    // Parent account and calendar address are the same here, so the id names the account's own
    // calendar.
    const auto id = planungskalender_id("max@example.test", "max@example.test");

    auto live = planning_termine_live_lesen(fenster(kMai, kMai + 30 * kTag, id), umgebung());
    ASSERT_TRUE(live) << live.error();
    EXPECT_EQ((*live)["cached"], false);
    EXPECT_EQ((*live)["warnings"], nlohmann::json::array());
    EXPECT_EQ((*live)["calendarName"], "Max");  // ResolveNames failed: the own name, not stored
    ASSERT_FALSE((*live)["events"].empty());
    // Without this flag the loop would also pass if the event were missing from the answer.
    bool zahnarzt = false;
    for (const auto& t : (*live)["events"])
        if (t["id"] == "termin-1") {
            zahnarzt = true;
            // Compares the whole text, so the set of fields, their order and the nulls are fixed
            // too. The times lie 1800000 ms apart, a half-hour appointment.
            EXPECT_EQ(core::json::dump(t),
                      R"({"allDay":false,"calendarItemType":"Single","endMs":1716190200000,)"
                      R"("id":"termin-1","isMeeting":false,"location":null,"revision":"DwAAAG==",)"
                      R"("startMs":1716188400000,"title":"Zahnarzt"})");
        }
    EXPECT_TRUE(zahnarzt);
    // The fallback name appears in the answer but must not be remembered as if Exchange had
    // supplied it.
    EXPECT_FALSE(meta(kPlanungNamenSchluessel));

    fake.leeren();
    auto gespeichert =
        planning_termine_gespeichert_lesen(fenster(kMai, kMai + 30 * kTag, id), umgebung());
    ASSERT_TRUE(gespeichert) << gespeichert.error();
    EXPECT_EQ((*gespeichert)["cached"], true);
    EXPECT_EQ((*gespeichert)["fetchedAtMs"], (*live)["fetchedAtMs"]);
    EXPECT_EQ((*gespeichert)["events"], (*live)["events"]);
    // One millisecond more: the local store, which holds nothing here.
    auto lokal =
        planning_termine_gespeichert_lesen(fenster(kMai, kMai + 30 * kTag + 1, id), umgebung());
    ASSERT_TRUE(lokal) << lokal.error();
    EXPECT_TRUE(lokal->is_null());
    // Neither the cache hit nor the fall back to the local store sent a request.
    EXPECT_TRUE(fake.protokoll().empty());

    // The same window read for the workspace tools: it names account and calendar, and its events
    // come without titles.
    auto kurz = planning_termine_lesen(umgebung(), id, kMai, kMai + 30 * kTag);
    ASSERT_TRUE(kurz) << kurz.error();
    EXPECT_EQ((*kurz)["calendarId"], id);
    EXPECT_EQ((*kurz)["account"], "max@example.test");
    EXPECT_FALSE((*kurz)["events"][0].contains("title"));
}

// The resolved "Muster, Max" is turned into "Max Muster", both in the answer and in the remembered
// value, which is keyed by the calendar id.
TEST_F(Planungstermine, NameAusDemCacheOderVonExchangeWirdGemerkt) {
    ews::test::EwsFake fake;
    ews_konto("max@example.test", fake.endpunkt());
    anmeldung("max@example.test");
    fake.antwort(
        "ResolveNames",
        "<m:ResolveNamesResponse xmlns:m=\"m\" xmlns:t=\"t\"><m:ResponseMessages>"
        "<m:ResolveNamesResponseMessage ResponseClass=\"Success\"><m:ResponseCode>NoError"
        "</m:ResponseCode><m:ResolutionSet><t:Resolution><t:Mailbox><t:Name>Muster, Max"
        "</t:Name><t:EmailAddress>max@example.test</t:EmailAddress></t:Mailbox></t:Resolution>"
        "</m:ResolutionSet></m:ResolveNamesResponseMessage></m:ResponseMessages>"
        "</m:ResolveNamesResponse>");
    const auto id = planungskalender_id("max@example.test", "max@example.test");
    auto live = planning_termine_live_lesen(fenster(kMai, kMai + kTag, id), umgebung());
    ASSERT_TRUE(live) << live.error();
    EXPECT_EQ((*live)["calendarName"], "Max Muster");
    EXPECT_EQ(meta(kPlanungNamenSchluessel),
              R"({"[\"max@example.test\",\"max@example.test\"]":"Max Muster"})");
    // Known now: no second ResolveNames.
    fake.leeren();
    // The second read finds the name in the store, so the fake must see no further ResolveNames.
    ASSERT_TRUE(planning_termine_live_lesen(fenster(kMai, kMai + kTag, id), umgebung()));
    for (const auto& op : fake.operationen()) EXPECT_NE(op, "ResolveNames");
}

// Runs through the failures in the order in which the read meets them: missing id, unknown
// calendar, missing account and at last a refused login.
TEST_F(Planungstermine, FehlerDesLesens) {
    ews::test::EwsFake fake;
    ews_konto("max@example.test", fake.endpunkt());
    anmeldung("max@example.test");
    // A listed calendar whose parent account does not exist: the lookup by id succeeds and the
    // search for the account fails.
    meta(kPlanungKalenderSchluessel,
         R"([{"parent":"weg@example.test","address":"x@example.test","name":"X"}])");
    const auto id = planungskalender_id("max@example.test", "max@example.test");
    EXPECT_EQ(planning_termine_live_lesen(fenster(kMai, kMai + kTag), umgebung()).error(),
              "Das Feld „calendarId“ fehlt.");
    // Ids are compared exactly, so a trailing space is enough to make the calendar unknown.
    EXPECT_EQ(planning_termine_live_lesen(fenster(kMai, kMai + kTag, id + " "), umgebung()).error(),
              "Dieser Kalender ist nicht mehr eingerichtet.");
    EXPECT_EQ(
        planning_termine_live_lesen(
            fenster(kMai, kMai + kTag, planungskalender_id("weg@example.test", "x@example.test")),
            umgebung())
            .error(),
        kEwsKontoFehlt);
    fake.modus(ews::test::EwsFake::Modus::anmeldung_401);
    auto r = planning_termine_live_lesen(fenster(kMai, kMai + kTag, id), umgebung());
    ASSERT_FALSE(r);
    // Only the prefix is compared, since the rest is the backend's own text.
    EXPECT_TRUE(r.error().starts_with("Kalender max@example.test konnte nicht gelesen werden: "))
        << r.error();
    // A failed read leaves no entry behind, not even an empty one.
    EXPECT_FALSE(meta(kPlanungTermineSchluessel));
}

// Covers a move to another calendar and one within the same calendar. In the first, "Müller, Anna"
// is turned round and the empty target name gets the placeholder.
TEST(Planungsverschiebung, VorherUndNachher) {
    core::CalendarEvent t;
    t.title = "Jour fixe";
    t.starts_at = 10;
    t.ends_at = 20;
    t.extensions["ews.is_meeting"] = "true";
    EXPECT_EQ(
        core::json::dump(planning_verschiebung_beschreiben(t, "Müller, Anna", "", false, 30, 40)),
        R"({"after":{"allDay":false,"calendarName":"Kalender ohne Namen","endMs":40,)"
        R"("location":null,"startMs":30,"title":"Jour fixe"},"before":{"allDay":false,)"
        R"("calendarName":"Anna Müller","endMs":20,"location":null,"startMs":10,)"
        R"("title":"Jour fixe"},"notifiesAttendees":true})");
    // With neither the extension nor attendees the event is no longer a meeting, so nobody would
    // be notified.
    t.extensions.clear();
    // For the same calendar the names "A" and "B" are ignored and the field is null.
    const auto gleich = planning_verschiebung_beschreiben(t, "A", "B", true, 30, 40);
    EXPECT_TRUE(gleich["before"]["calendarName"].is_null());
    EXPECT_EQ(gleich["notifiesAttendees"], false);
}

}  // namespace
}  // namespace kelvo::app
