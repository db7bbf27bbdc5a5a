/*
 * Runs planning_move_event and its read-only preview against a fake Exchange server and a test
 * store. The tests compare the returned value or error text, the EWS operations the fake has
 * logged and the journal entry left in the store. The events come from a fixture file with known
 * change keys, and an accepted move gives its event a new key, so the refusal tests check that
 * nothing was written before they let a move succeed. Where a further call must send nothing, the
 * log is first emptied with fake.leeren().
 */
#include "app/planung/verschieben.hpp"

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <tuple>

#include <gtest/gtest.h>

#include "app/planung/speicher.hpp"
#include "app/planung/test_planung.hpp"
#include "core/json.hpp"
#include "ews/testdata/ews_fake.hpp"

namespace kelvo::app {
namespace {

constexpr std::int64_t kStart = 1'717'405'200'000;  // 2024-06-03T09:00:00Z
constexpr std::int64_t kStunde = 3'600'000;
// The operation id auftrag() takes unless a test passes its own. A second move in the same test
// therefore shares it and succeeds only if the first left no journal entry.
constexpr const char* kVorgang = "6a1f0c7e-2b3d-4e5f-8a9b-0c1d2e3f4a5b";
// Stands before errors found by asking Exchange, such as a stale change key or a changed duration.
// Errors in the arguments, the calendar setup or the journal come without it, so an expected text
// also shows how far a call got.
constexpr const char* kPrefix = "Unerwartete Antwort des Anbieters: ";

// One account with two calendars, its own and a team mailbox shared with it, both at the fake's
// endpoint. The common endpoint is what allows moves between them; AndereUmgebungOderKeinEwsKonto
// has the opposite case.
class Planungsverschieben : public test::Planungsablage {
  protected:
    void SetUp() override {
        // gtest calls just the most derived SetUp, so the base's has to be called by hand.
        test::Planungsablage::SetUp();
        fake.items("items_planung.xml");
        fake.kalenderordner("max@example.test", "kalender");
        // The folder id given here turns up again in the requests and results: "kalender-team" is
        // the target of MoveItem and part of the moved event's new id.
        fake.kalenderordner("team@example.test", "kalender-team");
        ews_konto("max@example.test", fake.endpunkt());
        ews_geteilt("team@example.test", "max@example.test", fake.endpunkt());
        hauptkonto("max@example.test");
        anmeldung("max@example.test");
    }
    // Builds complete arguments, from which a test drops or overwrites single members. The end is
    // always start plus dauer: a start at kStart + 2 * kStunde (11:00 UTC) ends at kStart + 3 *
    // kStunde (12:00 UTC).
    nlohmann::json auftrag(std::string event, std::string revision, std::int64_t start,
                           std::int64_t dauer = kStunde, std::string ziel = "",
                           std::string vorgang = kVorgang) {
        // A default argument cannot name the non-static member eigen, so an empty target stands
        // for it and gives a move in time alone.
        if (ziel.empty()) ziel = eigen;
        return {{"sourceCalendarId", eigen}, {"targetCalendarId", ziel}, {"eventId", event},
                {"revision", revision},      {"operationId", vorgang},   {"startMs", start},
                {"endMs", start + dauer}};
    }
    // An absent journal reads as an empty object. Comparing with object() thus holds both when
    // nothing was recorded and when a pending entry was taken back.
    nlohmann::json journal() {
        return nlohmann::json::parse(meta(kPlanungVorgaengeSchluessel).value_or("{}"));
    }
    // The item's ChangeKey at the fake now.
    std::string schluessel(const std::string& id) {
        const auto x = fake.item_xml(id).value_or("");
        // 11 is the length of ChangeKey=" so p points at the first character of the key; the text
        // up to the next quote is the result, CK-A for ChangeKey="CK-A".
        const auto p = x.find("ChangeKey=\"") + 11;
        return x.substr(p, x.find('"', p) - p);
    }
    // Looks through the whole log so far, so a test must ask before its first move that is meant
    // to succeed.
    bool geschrieben() {
        for (const auto& op : fake.operationen())
            if (op == "UpdateItem" || op == "MoveItem") return true;
        return false;
    }

    ews::test::EwsFake fake;
    // An id is made from the account and then the mailbox. These two share the account and differ
    // in the mailbox.
    const std::string eigen = planungskalender_id("max@example.test", "max@example.test");
    const std::string team = planungskalender_id("max@example.test", "team@example.test");
};

TEST_F(Planungsverschieben, ImEigenenKalenderMitRueckleseUndOhneWiederholung) {
    const auto args = auftrag("plan-1", "CK-A", kStart + 2 * kStunde);
    auto r = planning_move_event(args, umgebung());
    ASSERT_TRUE(r) << r.error();
    // The event and its folder are read first, then the update goes out, and the last GetItem
    // reads the change back. Within one calendar no MoveItem is needed.
    EXPECT_EQ(fake.operationen(),
              (std::vector<std::string>{"GetItem", "GetFolder", "UpdateItem", "GetItem"}));
    const auto log = fake.protokoll();
    const auto& update = log.at(2).body;
    // With NeverOverwrite Exchange refuses the update if the event has changed since the quoted
    // change key. SendToNone sends no invitations for this plain appointment.
    EXPECT_NE(update.find("ConflictResolution=\"NeverOverwrite\" "
                          "SendMeetingInvitationsOrCancellations=\"SendToNone\""),
              std::string::npos);
    EXPECT_NE(update.find("<t:ItemId Id=\"plan-1\" ChangeKey=\"CK-A\"/>"), std::string::npos);
    EXPECT_NE(update.find("<t:Start>2024-06-03T11:00:00Z</t:Start>"), std::string::npos);
    // The marker serves to find an event again after MoveItem, so a move in time alone must not
    // leave one on the event.
    EXPECT_EQ(update.find("RaveloPlanningMove"), std::string::npos);
    EXPECT_EQ((*r)["moved"], true);
    EXPECT_EQ((*r)["eventId"], "plan-1");
    EXPECT_NE((*r)["revision"], "CK-A");
    EXPECT_EQ((*r)["revision"], schluessel("plan-1"));
    // The keys are dumped in sorted order, so endMs comes first. The tenth character is the
    // number's first digit, which shows a bare number and not a quoted text.
    EXPECT_EQ(core::json::dump(*r).substr(0, 10), R"({"endMs":1)");
    EXPECT_EQ(journal()[kVorgang]["state"], "done");

    // The log is emptied so that the repeat can be seen to send nothing: the same id with the same
    // arguments is answered from the journal.
    fake.leeren();
    auto nochmal = planning_move_event(args, umgebung());
    ASSERT_TRUE(nochmal);
    EXPECT_EQ(*nochmal, *r);
    EXPECT_TRUE(fake.protokoll().empty());
}

TEST_F(Planungsverschieben, InDenGeteiltenKalender) {
    const auto args = auftrag("plan-1", "CK-A", kStart, kStunde, team);
    auto r = planning_move_event(args, umgebung());
    ASSERT_TRUE(r) << r.error();
    // After MoveItem the event is searched in the target by its marker and read there, and the
    // last GetItem asks for the old id. In the log, index 3 is the update, 5 the move, 6 the
    // search and 8 that last question.
    EXPECT_EQ(fake.operationen(),
              (std::vector<std::string>{"GetItem", "GetFolder", "GetFolder", "UpdateItem",
                                        "GetItem", "MoveItem", "FindItem", "GetItem", "GetItem"}));
    const auto log = fake.protokoll();
    // Unchanged range: only the marker.
    EXPECT_EQ(log[3].body.find("calendar:Start"), std::string::npos);
    // The marker's value is the operation id, and the search at index 6 filters by the same value,
    // so it finds the event of this very move.
    EXPECT_NE(log[3].body.find(std::string("<t:Value>") + kVorgang + "</t:Value>"),
              std::string::npos);
    EXPECT_NE(log[5].body.find("<t:FolderId Id=\"kalender-team\"/>"), std::string::npos);
    EXPECT_NE(log[6].body.find(std::string("<t:Constant Value=\"") + kVorgang + "\"/>"),
              std::string::npos);
    // The old id must be gone. If the source still had the event, the move would stay unconfirmed,
    // as the case bleibt_in_quelle shows.
    EXPECT_NE(log[8].antwort.find("ErrorItemNotFound"), std::string::npos);
    // Changing the folder gives the event a new id, which the caller needs for every later
    // request.
    EXPECT_EQ((*r)["eventId"], "plan-1-in-kalender-team");
    EXPECT_EQ((*r)["targetCalendarId"], team);
    EXPECT_EQ(journal()[kVorgang]["state"], "done");
    EXPECT_EQ(journal()[kVorgang]["result"], *r);
}

TEST_F(Planungsverschieben, SerieAbgelehntOhneJournaleintragDannEinzelnerTermin) {
    auto r = planning_move_event(auftrag("plan-serie", "CK-S", kStart), umgebung());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), std::string(kPrefix) +
                             "Bitte ein einzelnes Vorkommen statt der ganzen Serie verschieben.");
    EXPECT_FALSE(journal().contains(kVorgang));
    EXPECT_FALSE(geschrieben());
    // Uses the same operation id with other arguments. An entry left by the refused series would
    // make this call fail as a reused id.
    auto einzeln = planning_move_event(auftrag("plan-1", "CK-A", kStart + kStunde), umgebung());
    ASSERT_TRUE(einzeln) << einzeln.error();
}

TEST_F(Planungsverschieben, AblehnungenVorDemErstenSchreiben) {
    // The change key is compared with its case, so "ck-a" does not match CK-A. The second row asks
    // for 61 minutes instead of 60, and the all-day row starts one millisecond after midnight UTC
    // on 7 June 2024, which is enough to count as a changed range.
    const std::tuple<nlohmann::json, std::string> faelle[] = {
        {auftrag("plan-1", "ck-a", kStart),
         "Der Termin wurde inzwischen geändert. Bitte aktualisieren."},
        {auftrag("plan-1", "CK-A", kStart, kStunde + 60'000),
         "Beim Verschieben muss die Dauer erhalten bleiben."},
        {auftrag("plan-ganztag", "CK-G", 1'717'718'400'001, 86'400'000),
         "Ganztägige Einträge können hier zwischen Kalendern verschoben werden; ihr Zeitraum "
         "bleibt erhalten."},
        {auftrag("plan-fremd", "CK-F", kStart),
         "Die Zeit einer Besprechung kann nur vom Organisator oder dessen berechtigter "
         "Vertretung geändert werden."},
        {auftrag("plan-besprechung", "CK-B", 1'717'578'000'000, kStunde, team),
         "Besprechungen und Serienvorkommen können zeitlich im bisherigen Kalender verschoben "
         "werden. Ein Wechsel des Kalenderbesitzers ist hier nicht möglich."},
        {auftrag("weg", "X", kStart),
         "Dieser Termin ist nicht mehr vorhanden. Bitte aktualisieren."},
    };
    for (const auto& [args, text] : faelle) {
        auto r = planning_move_event(args, umgebung());
        ASSERT_FALSE(r) << text;
        EXPECT_EQ(r.error(), kPrefix + text);
    }
    EXPECT_FALSE(geschrieben());
    // The rows all use the same operation id, so an entry left by one would have changed the error
    // of the next.
    EXPECT_EQ(journal(), nlohmann::json::object());
    // A meeting the user organises moves in time and tells its attendees.
    auto besprechung = planning_move_event(
        auftrag("plan-besprechung", "CK-B", 1'717'578'000'000 + kStunde), umgebung());
    ASSERT_TRUE(besprechung) << besprechung.error();
    // Starts as false, so the test also fails if no UpdateItem was sent at all.
    bool alle = false;
    for (const auto& a : fake.protokoll())
        if (a.operation == "UpdateItem")
            alle = a.body.find("SendToAllAndSaveCopy") != std::string::npos;
    EXPECT_TRUE(alle);
}

TEST_F(Planungsverschieben, FalscheEingabenOhneAnfrage) {
    auto args = auftrag("plan-1", "CK-A", kStart);
    // Wrong types and blank text count as missing: the number 5 for an id, three spaces, and 1.0
    // for a start that must be an integer. An operation id needs its hyphens and takes no braces,
    // and a range of length zero is invalid.
    const std::pair<std::function<void(nlohmann::json&)>, std::string> faelle[] = {
        {[](auto& a) { a.erase("sourceCalendarId"); }, "Das Feld „sourceCalendarId“ fehlt."},
        {[](auto& a) { a["sourceCalendarId"] = 5; }, "Das Feld „sourceCalendarId“ fehlt."},
        {[](auto& a) { a["eventId"] = "   "; }, "Das Feld „eventId“ fehlt."},
        {[](auto& a) { a["operationId"] = "{6a1f0c7e-2b3d-4e5f-8a9b-0c1d2e3f4a5b}"; },
         "Die Vorgangskennung ist ungültig."},
        {[](auto& a) { a["operationId"] = "6a1f0c7e2b3d4e5f8a9b0c1d2e3f4a5b"; },
         "Die Vorgangskennung ist ungültig."},
        {[](auto& a) { a["startMs"] = 1.0; }, "Der Beginn fehlt."},
        {[](auto& a) { a["endMs"] = a["startMs"]; }, "Der neue Terminzeitraum ist ungültig."},
        {[](auto& a) { a["targetCalendarId"] = "[\"x\",\"y\"]"; },
         "Der Zielkalender ist nicht eingerichtet."},
    };
    for (const auto& [aendern, text] : faelle) {
        // Each case changes its own copy, so the faults do not add up.
        auto a = args;
        aendern(a);
        EXPECT_EQ(planning_move_event(a, umgebung()).error(), text);
    }
    // Upper-case hexadecimal passes the form check.
    auto gross = args;
    // This move keeps the event's range and still succeeds, which records the id for the check
    // that follows.
    gross["operationId"] = "6A1F0C7E-2B3D-4E5F-8A9B-0C1D2E3F4A5B";
    EXPECT_TRUE(planning_move_event(gross, umgebung()));
    // The same id with other arguments.
    fake.leeren();
    // The journal holds this id with a start at 09:00 UTC. Asking for 10:00 under it is another
    // move and is refused before any request.
    args["operationId"] = gross["operationId"];
    args["startMs"] = kStart + kStunde;
    args["endMs"] = kStart + 2 * kStunde;
    EXPECT_EQ(planning_move_event(args, umgebung()).error(),
              "Diese Vorgangskennung wurde bereits für einen anderen Termin verwendet.");
    EXPECT_TRUE(fake.protokoll().empty());
}

TEST_F(Planungsverschieben, AndereUmgebungOderKeinEwsKonto) {
    ews_konto("fremd@example.test", "https://andere.example.test");
    anmeldung("fremd@example.test");
    // Each row is account, mailbox and name. The second names an account that is not set up, so
    // its calendar is known but has no endpoint.
    meta(
        kPlanungKalenderSchluessel,
        R"([["fremd@example.test","fremd@example.test","F"],["weg@example.test","x@example.test","X"]])");
    auto anders = auftrag("plan-1", "CK-A", kStart, kStunde,
                          planungskalender_id("fremd@example.test", "fremd@example.test"));
    EXPECT_EQ(planning_move_event(anders, umgebung()).error(),
              "Kalenderwechsel werden nur innerhalb derselben Exchange-Umgebung unterstützt.");
    auto ohne = auftrag("plan-1", "CK-A", kStart);
    ohne["sourceCalendarId"] = planungskalender_id("weg@example.test", "x@example.test");
    // Source and target are equal here, so even a move within one calendar is refused when its
    // account has no EWS endpoint.
    ohne["targetCalendarId"] = ohne["sourceCalendarId"];
    EXPECT_EQ(planning_move_event(ohne, umgebung()).error(),
              "Kalenderwechsel werden nur innerhalb derselben Exchange-Umgebung unterstützt.");
    EXPECT_TRUE(fake.protokoll().empty());
}

TEST_F(Planungsverschieben, StoerungenNachDemSchreibenBleibenOffen) {
    // In the first row the time stays as it was although the update was sent; in the second the
    // event remains in the source after the move. Both show up only when the result is read back.
    const std::tuple<ews::test::EwsFake::Planungsfehler, std::int64_t, std::string, std::string>
        faelle[] = {
            {ews::test::EwsFake::Planungsfehler::zeit_bleibt, kStart + kStunde, eigen,
             std::string(kPrefix) +
                 "Die neue Terminzeit wurde nicht bestätigt. Bitte aktualisieren."},
            {ews::test::EwsFake::Planungsfehler::bleibt_in_quelle, kStart, team,
             std::string(kPrefix) + "Der Quellkalender enthält den Termin weiterhin. Bitte beide "
                                    "Kalender prüfen; nicht erneut verschieben."},
        };
    int n = 0;
    for (const auto& [fehler, start, ziel, text] : faelle) {
        fake.planungsfehler(fehler);
        // The counter replaces the last hexadecimal digit, so each round has an id of its own that
        // still passes the form check.
        const auto vorgang = "6a1f0c7e-2b3d-4e5f-8a9b-0c1d2e3f4a5" + std::to_string(n++);
        // The change key is read afresh because the round before may have changed it.
        const auto args = auftrag("plan-1", schluessel("plan-1"), start, kStunde, ziel, vorgang);
        auto r = planning_move_event(args, umgebung());
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), text);
        // Exchange may have carried out the write, so the entry must stay pending. That is what
        // keeps the repeat below from sending the move a second time.
        EXPECT_EQ(journal()[vorgang]["state"], "pending");
        EXPECT_EQ(planning_move_event(args, umgebung()).error(),
                  "Dieser Verschiebevorgang ist bereits eingetragen oder noch unbestätigt. Bitte "
                  "beide Kalender aktualisieren; nicht erneut ausführen.");
    }
    // Here the answer to a write gets lost. The test fixes no error text, just that the call fails
    // and the entry stays open.
    fake.planungsfehler(ews::test::EwsFake::Planungsfehler::antwort_verloren);
    const auto args = auftrag("plan-1", schluessel("plan-1"), kStart + 3 * kStunde, kStunde, eigen,
                              "6a1f0c7e-2b3d-4e5f-8a9b-0c1d2e3f4a59");
    auto r = planning_move_event(args, umgebung());
    ASSERT_FALSE(r);
    EXPECT_EQ(journal()["6a1f0c7e-2b3d-4e5f-8a9b-0c1d2e3f4a59"]["state"], "pending");
}

// A second client, the EWS Managed API in JavaScript, reads the planning fixtures.
TEST_F(Planungsverschieben, ZweiterKlientLiestDieFixturen) {
    // The fixture is cut off before its unknown entries, so the fake serves the part in front of
    // them.
    fake.rechte(
        ews::test::fixture("kalender_rechte.xml")
            .substr(0, ews::test::fixture("kalender_rechte.xml").find("<t:UnknownEntries>")));
    // KELVO_SOURCE_DIR must be set in the environment: the script and its node modules are found
    // from there.
    const std::string quelle = std::getenv("KELVO_SOURCE_DIR");
    // NODE_EXTRA_CA_CERTS lets Node accept the fake's own certificate. 2>&1 puts the script's
    // error output into aus, which the failure messages then show.
    const std::string befehl = "NODE_EXTRA_CA_CERTS='" + fake.zertifikat().string() +
                               "' NODE_PATH='" + quelle + "/third_party/node_modules' node '" +
                               quelle + "/ews/testdata/planung_pruefen.cjs' '" + fake.endpunkt() +
                               "' 2>&1";
    std::string aus;
    if (FILE* p = ::popen(befehl.c_str(), "r")) {
        char puffer[512];
        while (std::fgets(puffer, sizeof puffer, p)) aus += puffer;
        EXPECT_EQ(::pclose(p), 0) << aus;
    }
    // AppointmentType 0 is Single.
    EXPECT_NE(aus.find("termin Abstimmung 2024-06-03T09:00:00.000Z false 0"), std::string::npos)
        << aus;
    for (const char* teil : {"rechte 13 ", ",editor@example.test:", ",custom@example.test:"})
        EXPECT_NE(aus.find(teil), std::string::npos) << aus;
}

}  // namespace
}  // namespace kelvo::app

namespace kelvo::app {
namespace {

// The preview before a plugin page's move becomes a question: reads only, and refuses a stale
// picture of the event.
TEST_F(Planungsverschieben, VorschauLiestNurUndPrueftDenStand) {
    // Asks for a change of both time and calendar, so "after" must carry the new range and both
    // sides a calendar name.
    auto r = planungsverschiebung_vorschau(
        auftrag("plan-1", "CK-A", kStart + 2 * kStunde, kStunde, team), umgebung());
    ASSERT_TRUE(r) << r.error();
    for (const auto& op : fake.operationen())
        EXPECT_TRUE(op == "GetItem" || op == "GetFolder" || op == "ResolveNames") << op;
    EXPECT_EQ((*r)["before"]["title"], "Abstimmung");
    EXPECT_EQ((*r)["after"]["startMs"], kStart + 2 * kStunde);
    EXPECT_EQ((*r)["after"]["endMs"], kStart + 3 * kStunde);
    EXPECT_TRUE((*r)["before"]["calendarName"].is_string());
    EXPECT_TRUE((*r)["after"]["calendarName"].is_string());
    auto gleich = planungsverschiebung_vorschau(auftrag("plan-1", "CK-A", kStart), umgebung());
    ASSERT_TRUE(gleich) << gleich.error();
    // Within one calendar there is no change of calendar to show, so the name is null.
    EXPECT_TRUE((*gleich)["before"]["calendarName"].is_null());
    EXPECT_FALSE(geschrieben());

    auto ohne = [&](const char* key) {
        auto a = auftrag("plan-1", "CK-A", kStart);
        a.erase(key);
        return a;
    };
    auto fremd = auftrag("plan-1", "CK-A", kStart);
    // The event lies in the own calendar, so naming the team calendar as its source must be
    // refused even though both exist.
    fremd["sourceCalendarId"] = team;
    auto unbekannt = auftrag("plan-1", "CK-A", kStart);
    unbekannt["targetCalendarId"] = "[\"x\",\"y\"]";
    // The first three rows need Exchange's answer and carry the prefix; the others fail on the
    // arguments or the calendar setup.
    const std::tuple<nlohmann::json, std::string> faelle[] = {
        {auftrag("plan-1", "CK-ALT", kStart),
         kPrefix + std::string("Der Termin wurde inzwischen geändert. Bitte aktualisieren.")},
        {auftrag("weg", "X", kStart),
         kPrefix + std::string("Dieser Termin ist nicht mehr vorhanden. Bitte aktualisieren.")},
        {fremd, kPrefix + std::string("Der Termin gehört nicht zum ausgewählten Quellkalender.")},
        {unbekannt, "Der Zielkalender ist nicht eingerichtet."},
        {ohne("sourceCalendarId"), "Das Feld „sourceCalendarId“ fehlt."},
        {ohne("revision"), "Das Feld „revision“ fehlt."},
        {ohne("startMs"), "Der Beginn fehlt."},
        {ohne("endMs"), "Das Ende fehlt."},
    };
    for (const auto& [args, text] : faelle) {
        auto f = planungsverschiebung_vorschau(args, umgebung());
        ASSERT_FALSE(f) << text;
        EXPECT_EQ(f.error(), text);
    }
    EXPECT_FALSE(geschrieben());
    // The preview records nothing, so the same operation id is still free for the real move.
    EXPECT_EQ(journal(), nlohmann::json::object());
}

}  // namespace
}  // namespace kelvo::app
