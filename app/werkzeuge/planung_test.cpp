/*
 * Runs the planning tools by name through their executor against a fake EWS server, checking
 * answers, refusal texts and what reached the provider. The fixture sets up a main mailbox and a
 * shared one reached through it; rufen() passes a tool name and raw JSON to the executor, and
 * geschrieben() searches the fake's recorded operations for writes. Calls within a test build on
 * each other, so their order matters.
 */
#include "app/werkzeuge/planung.hpp"

#include <gtest/gtest.h>

#include "app/planung/kalender.hpp"
#include "app/planung/speicher.hpp"
#include "app/planung/test_planung.hpp"
#include "core/json.hpp"
#include "ews/testdata/ews_fake.hpp"

namespace kelvo::app {
namespace {

using werkzeugruf::planungswerkzeug_ausfuehren;

class Planungswerkzeuge : public test::Planungsablage {
  protected:
    void SetUp() override {
        test::Planungsablage::SetUp();
        fake.items("items_planung.xml");
        fake.kalenderordner("max@example.test", "kalender");
        ews_konto("max@example.test", fake.endpunkt(), "Max");
        ews_geteilt("team@example.test", "max@example.test", fake.endpunkt(), "Team");
        hauptkonto("max@example.test");
        anmeldung("max@example.test");
    }
    Werkzeugergebnis rufen(std::string_view name, const nlohmann::json& args) {
        return planungswerkzeug_ausfuehren(name, args, umgebung());
    }
    // Looks for three EWS operations only: item update, item move and folder update, the last
    // being how EWS changes calendar permissions.
    bool geschrieben() {
        for (const auto& op : fake.operationen())
            if (op == "UpdateItem" || op == "MoveItem" || op == "UpdateFolder") return true;
        return false;
    }
    ews::test::EwsFake fake;
    // The same address as account and as mailbox gives the id of the account's own calendar; the
    // shared one pairs this account with the team address.
    const std::string eigen = planungskalender_id("max@example.test", "max@example.test");
};

TEST_F(Planungswerkzeuge, KalenderlisteAuchOhneArgumentobjekt) {
    auto r = rufen("planning.list_calendars", nlohmann::json::array({1}));
    ASSERT_TRUE(r) << r.error();
    ASSERT_EQ((*r)["calendars"].size(), 2u);
    const auto& geteilt = (*r)["calendars"][1];
    std::vector<std::string> schluessel;
    // nlohmann::json keeps object keys sorted by name, so the expected list is alphabetical and an
    // added or dropped field fails the comparison.
    for (const auto& [k, _] : geteilt.items()) schluessel.push_back(k);
    EXPECT_EQ(schluessel,
              (std::vector<std::string>{"address", "id", "name", "parent", "removable", "shared"}));
    EXPECT_EQ(geteilt["id"], R"(["max@example.test","team@example.test"])");
    EXPECT_EQ(geteilt["shared"], true);
    EXPECT_EQ(geteilt["removable"], false);
    EXPECT_EQ((*r)["calendars"][0]["address"], "max@example.test");
}

TEST_F(Planungswerkzeuge, FalscheEingabenOhneSchreibendeAnfrage) {
    constexpr const char* kVorgang = "6a1f0c7e-2b3d-4e5f-8a9b-0c1d2e3f4a5b";
    nlohmann::json verschieben{{"sourceCalendarId", eigen}, {"targetCalendarId", eigen},
                               {"eventId", "plan-1"},       {"revision", "CK-A"},
                               {"operationId", kVorgang},   {"startMs", 1'717'405'200'000},
                               {"endMs", 1'717'408'800'000}};
    // Has to succeed first: it ties kVorgang to plan-1, so that the same operation id sent with
    // plan-ganztag below is refused.
    ASSERT_TRUE(rufen("planning.move_event", verschieben));  // nothing to change: done at once
    auto anders = verschieben;
    anders["eventId"] = "plan-ganztag";
    // Sets up an IMAP account with a stored calendar, so that the last two cases name an account
    // that exists but is not an EWS one.
    meta(kPlanungKalenderSchluessel, R"([["imap@example.test","x@example.test","X"]])");
    konto("imap@example.test", "", {{"protokoll", "imap"}});
    fake.leeren();
    // Names match exactly: a trailing space, a bare prefix and a capital P are each unknown. The
    // first case carries arguments that were accepted above, so only the name can cause its
    // refusal.
    const std::tuple<std::string, nlohmann::json, std::string> faelle[] = {
        {"planning.move_event ", verschieben, "Unbekanntes Planungswerkzeug."},
        {"planning.", {}, "Unbekanntes Planungswerkzeug."},
        {"Planning.list_calendars", {}, "Unbekanntes Planungswerkzeug."},
        {"planning.read_events", {{"startMs", 0}, {"endMs", 1}}, "Das Feld „calendarId“ fehlt."},
        {"planning.move_event", anders,
         "Diese Vorgangskennung wurde bereits für einen anderen Termin verwendet."},
        {"planning.set_calendar_permission",
         {{"calendarId", eigen},
          {"recipient", "a@example.test"},
          {"role", "Owner"},
          {"revision", "x"}},
         "Unerwartete Antwort des Anbieters: Diese Freigabestufe ist nicht erlaubt."},
        {"planning.read_calendar_permissions",
         {{"calendarId", planungskalender_id("imap@example.test", "x@example.test")}},
         std::string(kEwsKontoFehlt)},
        {"planning.add_shared_calendar",
         {{"parent", "imap@example.test"}, {"address", "y@example.test"}},
         std::string(kEwsKontoFehlt)},
    };
    for (const auto& [name, args, text] : faelle) {
        auto r = rufen(name, args);
        ASSERT_FALSE(r) << name;
        EXPECT_EQ(r.error(), text) << name;
    }
    EXPECT_FALSE(geschrieben());
    EXPECT_EQ(meta(kPlanungKalenderSchluessel), R"([["imap@example.test","x@example.test","X"]])");
}

TEST_F(Planungswerkzeuge, LesenUndEntfernenDurchDenAusfuehrer) {
    // Comes before the live read: with nothing cached the answer is a successful JSON null,
    // distinct from an error and from an empty event list.
    auto leer = rufen("planning.read_cached_events",
                      {{"startMs", 0}, {"endMs", 1000}, {"calendarId", eigen}});
    ASSERT_TRUE(leer) << leer.error();
    EXPECT_TRUE(leer->is_null());
    auto live = rufen(
        "planning.read_events",
        {{"startMs", 1'717'372'800'000}, {"endMs", 1'717'459'200'000}, {"calendarId", eigen}});
    ASSERT_TRUE(live) << live.error();
    EXPECT_EQ((*live)["events"][0]["id"], "plan-1");
    EXPECT_EQ(rufen("planning.remove_calendar", {{"calendarId", eigen}}).error(),
              "Dieser Kalender wird über die Kelvo-Konten verwaltet. Er kann hier ausgeblendet "
              "werden.");
}

}  // namespace
}  // namespace kelvo::app
