/*
 * Exercises plans against a test database: creating and listing, working through steps, the
 * argument pre-check, and pausing or resuming. Ablauflage prepares the shared starting state and
 * remembers the plan last returned, because each successful change raises the version that the
 * next call must name. Rows are set directly by SQL where a test needs a state without going
 * through the plan functions, and many expectations depend on the earlier calls in the same test.
 */
#include "mitarbeiter/ablauf/ablauf.hpp"

#include <gtest/gtest.h>

#include "mitarbeiter/arbeit/befehle.hpp"
#include "mitarbeiter/speicher/auftraege/auftraege.hpp"
#include "mitarbeiter/speicher/gespraeche/gespraeche.hpp"
#include "mitarbeiter/speicher/testdata/test_mitarbeiter.hpp"

namespace kelvo::mitarbeiter {
namespace {

using nlohmann::json;

// Builds n step texts of laenge bytes, a different letter for each: 3 gives aaaaa, bbbbb, ccccc.
json schritte(int n, std::size_t laenge = 5) {
    json s = json::array();
    for (int i = 0; i < n; ++i) s.push_back(std::string(laenge, 'a' + static_cast<char>(i)));
    return s;
}

// The letter takes two bytes in UTF-8, so 200 of them are 400 bytes and still within a limit of
// 200 characters; a byte count would fail these cases.
std::string zeichen(std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += "ä";
    return s;
}

// A chat job 3 in conversation 1 with one plan of three steps.
struct Ablauflage : test::Ablage {
    Ablauflage() {
        // Both jobs run in conversation 1: job 3 makes the plan, job 4 is the rival for its steps.
        sql("INSERT INTO arbeit(id,art,inhalt,zeit,status,gespraech) VALUES"
            "(3,'chat','{}',0,'laeuft',1),(4,'chat','{}',0,'laeuft',1)");
        // Title and first step carry outer spaces to show that only the title is trimmed.
        auto p = ablauf_anlegen(
            db.verbindung, 1,
            {{"titel", " Umzug "}, {"ziel", "Alles"}, {"schritte", {" eins ", "zwei", "drei"}}}, 3,
            100);
        // EXPECT because a failing ASSERT returns from the function, which gtest does not support
        // in a constructor.
        EXPECT_TRUE(p) << p.error();
        plan = *p;
    }
    // i counts from 0, while nummer in the table starts at 1.
    std::int64_t schritt_id(int i) { return plan["schritte"][i]["id"]; }
    // Sends one step action with the four common keys, mehr adding result and evidence. The
    // version is passed by hand so a test can send a stale one. plan is replaced only on success,
    // so a refused call leaves the last good state for the next one.
    Ergebnis<json> schritt(std::int64_t arbeit, std::int64_t version, int i, const char* aktion,
                           json mehr = json::object()) {
        mehr["id"] = plan["id"];
        mehr["version"] = version;
        mehr["schritt"] = schritt_id(i);
        mehr["aktion"] = aktion;
        auto r = ablaufschritt_bearbeiten(db.verbindung, 1, mehr, arbeit);
        if (r) plan = *r;
        return r;
    }
    json plan;
};

TEST(Ablauf, AnlegenGrenzenUndTexte) {
    Ablauflage l;
    EXPECT_EQ(l.plan["titel"], "Umzug");
    EXPECT_EQ(l.plan["schritte"][0]["titel"], " eins ");
    EXPECT_EQ(l.plan["version"], 1);
    EXPECT_EQ(l.plan["status"], "offen");
    EXPECT_EQ(l.plan["schritte"][0]["belege"], json::array());
    // The first case sits exactly on the limits: 200 and 2000 characters, 16 steps of 500. The
    // refused ones go one past a limit or break another rule. A text for schritte together with
    // job 99 shows that the array is checked before the job.
    const struct {
        json argumente;
        std::int64_t arbeit;
        std::string fehler;  // empty: accepted
    } faelle[] = {
        {{{"titel", zeichen(200)}, {"ziel", zeichen(2000)}, {"schritte", schritte(16, 500)}},
         3,
         ""},
        {{{"titel", "T"}, {"ziel", "Z"}, {"schritte", schritte(17)}},
         3,
         std::string(kAblaufUngueltig)},
        {{{"titel", "T"}, {"ziel", "Z"}, {"schritte", json::array()}},
         3,
         std::string(kAblaufUngueltig)},
        {{{"titel", zeichen(201)}, {"ziel", "Z"}, {"schritte", schritte(1)}},
         3,
         std::string(kAblaufUngueltig)},
        {{{"titel", "T"}, {"ziel", zeichen(2001)}, {"schritte", schritte(1)}},
         3,
         std::string(kAblaufUngueltig)},
        {{{"titel", "T"}, {"ziel", "Z"}, {"schritte", {zeichen(501)}}},
         3,
         std::string(kAblaufUngueltig)},
        {{{"titel", "  "}, {"ziel", "Z"}, {"schritte", schritte(1)}},
         3,
         std::string(kAblaufUngueltig)},
        {{{"titel", "T"}, {"ziel", "Z"}, {"schritte", {"  "}}}, 3, std::string(kAblaufUngueltig)},
        {{{"titel", "T"}, {"ziel", "Z"}, {"schritte", {1}}}, 3, std::string(kAblaufUngueltig)},
        {{{"titel", "T"}, {"ziel", "Z"}, {"schritte", "eins"}}, 99, "Schritte fehlen."},
        {{{"titel", "T"}, {"ziel", "Z"}, {"schritte", schritte(1)}},
         99,
         std::string(kAblaufUngueltig)},
    };
    for (const auto& f : faelle) {
        const auto vorher = l.zahl("SELECT count(*) FROM mitarbeiter_schritte");
        auto r = ablauf_anlegen(l.db.verbindung, 1, f.argumente, f.arbeit, 5);
        if (f.fehler.empty()) {
            ASSERT_TRUE(r) << r.error();
            EXPECT_EQ((*r)["schritte"].size(), 16u);
        } else {
            ASSERT_FALSE(r);
            EXPECT_EQ(r.error().text, f.fehler);
            EXPECT_EQ(l.zahl("SELECT count(*) FROM mitarbeiter_schritte"), vorher);
        }
    }
    // A finished job may not create a plan, though it belongs to the right conversation.
    l.sql("UPDATE arbeit SET status='erledigt' WHERE id=4");
    EXPECT_EQ(ablauf_anlegen(l.db.verbindung, 1,
                             {{"titel", "T"}, {"ziel", "Z"}, {"schritte", {"x"}}}, 4, 5)
                  .error()
                  .text,
              kAblaufUngueltig);
    ASSERT_TRUE(gespraech_anlegen(l.db, "Zwei", 1));
    EXPECT_EQ(ablauf_laden(l.db.verbindung, 2, l.plan["id"]).error().text, kAblaufFremd);
}

TEST(Ablauf, ListeHoechstensFuenfzigUndKaputteBelege) {
    Ablauflage l;
    // The fixture's plan is 1, the recursion adds ids 2 to 60, and 61 has no title and is left
    // out. The newest 50 are therefore 60 down to 11.
    l.sql(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<59) "
        "INSERT INTO mitarbeiter_ablaeufe(gespraech,titel,ziel,zeit) SELECT 1,'P'||i,'Z',0 FROM n;"
        "INSERT INTO mitarbeiter_ablaeufe(gespraech,titel,ziel,zeit) VALUES(1,'','Z',0);"
        "UPDATE mitarbeiter_schritte SET belege='kaputt' WHERE nummer=1");
    auto liste = ablaeufe_des_gespraechs_laden(l.db.verbindung, 1);
    ASSERT_TRUE(liste) << liste.error();
    ASSERT_EQ(liste->size(), 50u);
    EXPECT_EQ(liste->front()["id"], 60);
    EXPECT_EQ(liste->back()["id"], 11);
    EXPECT_TRUE((*ablauf_laden(l.db.verbindung, 1, 1))["schritte"][0]["belege"].is_null());
}

TEST(Ablaufschritt, StartenAbschliessenMitBelegenUndVersion) {
    Ablauflage l;
    // Starting the second step first, then the first.
    EXPECT_EQ(l.schritt(3, 1, 1, "starten").error().text,
              "Nur der nächste offene Schritt darf bearbeitet werden.");
    ASSERT_TRUE(l.schritt(3, 1, 0, "starten"));
    EXPECT_EQ(l.plan["version"], 2);
    EXPECT_EQ(l.plan["status"], "laeuft");
    // The version of the read before is stale; a text never matches.
    EXPECT_EQ(l.schritt(3, 1, 0, "starten").error().text, kAblaufGeaendert);
    // Built by hand because the helper takes the version as a number. 2 is current here, but the
    // text "2" does not equal it.
    json als_text{{"id", l.plan["id"]},
                  {"version", "2"},
                  {"schritt", l.schritt_id(0)},
                  {"aktion", "starten"}};
    EXPECT_EQ(ablaufschritt_bearbeiten(l.db.verbindung, 1, als_text, 3).error().text,
              kAblaufGeaendert);
    // Another active job cannot start; completing needs this job's start.
    EXPECT_EQ(l.schritt(4, 2, 0, "starten").error().text,
              "Ein anderer Auftrag bearbeitet noch einen Ablaufschritt.");
    EXPECT_EQ(l.schritt(4, 2, 0, "abschliessen").error().text,
              "Schritt zuerst mit diesem Arbeitsauftrag starten.");
    // Actions of the job during the step: one waits for approval.
    ASSERT_TRUE(aktion_einfuegen(l.db, 3, "mail.senden", {{"an", "a"}}, "ausgang_pruefen", 1));
    // Stays laeuft while the step is completed and must not block it, because tools named ablauf.*
    // are left out.
    ASSERT_TRUE(aktion_einfuegen(l.db, 3, "ablauf.planen", json::object(), "laeuft", 1));
    const json ergebnis{{"ergebnis", "Fertig"}};
    auto mit = [&](json belege) {
        json a = ergebnis;
        a["belege"] = std::move(belege);
        return a;
    };
    // Refused before the evidence is looked at, since mail.senden has no settled outcome yet.
    EXPECT_EQ(
        l.schritt(3, 2, 0, "abschliessen", mit({{{"art", "aktion"}, {"id", 1}}})).error().text,
        "Ein Aktionsausgang ist noch offen oder ungeklärt. Schritt nicht als erledigt markieren.");
    l.sql("UPDATE aktionen SET status='erledigt' WHERE werkzeug='mail.senden'");
    ASSERT_TRUE(aktion_einfuegen(l.db, 3, "mail.verschieben", json::object(), "erledigt", 1));
    // 20 and 23 of an earlier job on this step, 21 of another conversation.
    l.sql(
        "INSERT INTO aktionen(id,arbeit,werkzeug,argumente,status,zeit,gespraech) VALUES"
        "(20,8,'mail.senden','{}','ausgang_pruefen',0,1),(21,9,'mail.senden','{}','erledigt',0,2),"
        "(22,3,'ablauf.schritt','{}','erledigt',0,1),(23,8,'mail.senden','{}','erledigt',0,1);"
        "INSERT INTO ablauf_aktionen(schritt,aktion) VALUES(" +
        std::to_string(l.schritt_id(0)) + ",20),(" + std::to_string(l.schritt_id(0)) + ",23)");
    json zwanzig = json::array();
    for (int i = 0; i < 20; ++i) zwanzig.push_back({{"art", "aktion"}, {"id", 1}});
    json einundzwanzig = zwanzig;
    einundzwanzig.push_back({{"art", "aktion"}, {"id", 1}});
    // Action 20 is linked to the step but not erledigt, 21 belongs to another conversation, 22 is
    // an ablauf.* tool, and 1.0 is not an integer. In the last case 1 counts through job 3 and 23
    // through its link to the step.
    const struct {
        json argumente;
        std::string fehler;
    } faelle[] = {
        {mit(json::array()), "Mindestens einen echten Dokument- oder Aktionsbeleg angeben."},
        {mit(einundzwanzig), "Mindestens einen echten Dokument- oder Aktionsbeleg angeben."},
        {{{"ergebnis", "  "}, {"belege", zwanzig}},
         "Ein belegtes Ergebnis mit höchstens 4.000 Zeichen angeben."},
        {{{"ergebnis", zeichen(4001)}, {"belege", zwanzig}},
         "Ein belegtes Ergebnis mit höchstens 4.000 Zeichen angeben."},
        {mit({{{"art", "aktion"}, {"id", 20}}}), std::string(kKeinBeleg)},
        {mit({{{"art", "aktion"}, {"id", 21}}}), std::string(kKeinBeleg)},
        {mit({{{"art", "aktion"}, {"id", 22}}}), std::string(kKeinBeleg)},
        {mit({{{"art", "aktion"}, {"id", 1}}, {{"art", "dokument"}, {"id", 5}}}),
         std::string(kDokumentFremd)},
        {mit({{{"art", "aktion"}, {"id", 1.0}}}), "Belegkennung fehlt."},
        {mit({{{"art", "datei"}, {"id", 1}}}), "Unbekannte Belegart."},
        {mit({{{"art", "aktion"}, {"id", 1}}, {{"art", "aktion"}, {"id", 23}}}), ""},
    };
    // The accepted case has to come last: it completes the step and raises the version to 3, after
    // which version 2 would be refused for that reason alone.
    for (const auto& f : faelle) {
        auto r = l.schritt(3, 2, 0, "abschliessen", f.argumente);
        if (f.fehler.empty())
            ASSERT_TRUE(r) << r.error();
        else
            EXPECT_EQ(r.error().text, f.fehler) << f.argumente.dump();
    }
    EXPECT_EQ(l.plan["schritte"][0]["status"], "erledigt");
    EXPECT_EQ(l.plan["schritte"][0]["belege"],
              json({{{"art", "aktion"}, {"id", 1}}, {{"art", "aktion"}, {"id", 23}}}));
    // Starting gave 2 and completing gives 3; the refusals in between changed nothing.
    EXPECT_EQ(l.plan["version"], 3);
    EXPECT_EQ(l.plan["status"], "laeuft");
    // The rest through to the end, with the result of 4,000 characters.
    json lang{{"ergebnis", zeichen(4000)}, {"belege", {{{"art", "aktion"}, {"id", 1}}}}};
    // Each pass takes the current version from plan, going from 3 to 5 and from 5 to 7. Action 1
    // serves as evidence again, since an action of the same job counts even from before the step's
    // start.
    for (int i : {1, 2}) {
        ASSERT_TRUE(l.schritt(3, l.plan["version"], i, "starten"));
        ASSERT_TRUE(l.schritt(3, l.plan["version"], i, "abschliessen", lang));
    }
    EXPECT_EQ(l.plan["status"], "erledigt");
    // The plan status is checked before the search for an open step, so this message comes and not
    // the one about no open steps.
    EXPECT_EQ(l.schritt(3, l.plan["version"], 2, "starten").error().text,
              "Ablauf ist pausiert, gestoppt oder abgeschlossen. Über die Ablaufkarte fortsetzen.");
}

TEST(Ablaufschritt, VorpruefungDerArgumente) {
    Ablauflage l;
    // Set by SQL, so the version stays 1 and step 3 is the next open one.
    l.sql("UPDATE mitarbeiter_schritte SET status='erledigt' WHERE nummer<=2");
    const auto id = l.plan["id"].get<std::int64_t>();
    // The first case passes although step 3 was never started, because the pre-check does not look
    // at aktion. The others fail at the step, the version, the type of the id and the unknown
    // plan.
    const struct {
        json argumente;
        // Start of the expected text; nullopt means the arguments pass.
        std::optional<std::string> anfang;
    } faelle[] = {
        {{{"id", id}, {"version", 1}, {"schritt", l.schritt_id(2)}, {"aktion", "abschliessen"}},
         std::nullopt},
        {{{"id", id}, {"version", 1}, {"schritt", 1}}, "Die Schrittkennung ist nicht"},
        {{{"id", id}, {"version", 1}, {"schritt", l.schritt_id(1)}},
         "Die Schrittkennung ist nicht"},
        {{{"id", id}, {"version", 2}, {"schritt", l.schritt_id(2)}},
         "Die Ablaufversion ist veraltet."},
        {{{"id", 7.0}}, "Ablaufkennung fehlt."},
        {{{"id", 999}}, "Dieser Ablauf ist im aktuellen Gespräch nicht vorhanden."},
    };
    for (const auto& f : faelle) {
        const auto r = ablaufschritt_argumente_pruefen(l.db.verbindung, 1, f.argumente);
        // Compared first so that anfang is dereferenced only when it holds a text.
        ASSERT_EQ(r.has_value(), f.anfang.has_value()) << f.argumente.dump();
        if (r) {
            EXPECT_TRUE(r->starts_with(*f.anfang)) << *r;
        }
    }
    // The arguments name no schritt: having no open step is reported before that value is read.
    l.sql("UPDATE mitarbeiter_schritte SET status='erledigt'");
    EXPECT_EQ(ablaufschritt_argumente_pruefen(l.db.verbindung, 1, {{"id", id}, {"version", 1}}),
              "Dieser Ablauf hat keine offenen Schritte.");
}

TEST(Ablaufsteuerung, PausierenFortsetzenUndAlteVersion) {
    Ablauflage l;
    ASSERT_TRUE(l.schritt(3, 1, 0, "starten"));
    ASSERT_TRUE(aktion_einfuegen(l.db, 3, "mail.senden", json::object(), "freigabe", 1));
    ASSERT_TRUE(aktion_einfuegen(l.db, 3, "mail.lesen", json::object(), "erledigt", 1));
    // Job 5 has failed and is bound to step 3, so pausing meets a job that must keep its status.
    l.sql(
        "INSERT INTO arbeit(id,art,inhalt,zeit,status,gespraech) "
        "VALUES(5,'chat','{}',0,'fehler',1);"
        "UPDATE mitarbeiter_schritte SET arbeit=5 WHERE nummer=3");
    const auto id = l.plan["id"].get<std::int64_t>();
    ASSERT_TRUE(ablauf_steuern_befehl(l.ordner.pfad(), 1, id, 2, "pausieren"));
    EXPECT_EQ(l.text("SELECT status FROM mitarbeiter_ablaeufe"), "pausiert");
    EXPECT_EQ(l.zahl("SELECT version FROM mitarbeiter_ablaeufe"), 3);
    // Job 3 is cancelled as the job of step 1, job 4 stands on no step and goes on, job 5 stays
    // fehler.
    EXPECT_EQ(l.text("SELECT group_concat(status) FROM (SELECT status FROM arbeit ORDER BY id)"),
              "abgebrochen,laeuft,fehler");
    EXPECT_EQ(l.text("SELECT group_concat(status) FROM mitarbeiter_schritte"), "offen,offen,offen");
    EXPECT_EQ(l.text("SELECT group_concat(status) FROM (SELECT status FROM aktionen ORDER BY id)"),
              "abgelehnt,erledigt");
    // Step 1 went back to offen but still names job 3, which is how the halt is found.
    EXPECT_TRUE(*ablauf_der_arbeit_angehalten(l.db.verbindung, 1, 3));
    // The old version again changes nothing.
    EXPECT_EQ(ablauf_steuern_befehl(l.ordner.pfad(), 1, id, 2, "fortsetzen").error().text,
              kAblaufInzwischenGeaendert);
    EXPECT_EQ(ablauf_steuern_befehl(l.ordner.pfad(), 1, id, 3, "weiter").error().text,
              "Ablauf kann so nicht geändert werden.");
    EXPECT_EQ(ablauf_steuern_befehl(l.ordner.pfad(), 9, id, 3, "fortsetzen").error().text,
              kGespraechFehlt);
    ASSERT_TRUE(gespraech_anlegen(l.db, "Zwei", 1));
    EXPECT_EQ(ablauf_steuern_befehl(l.ordner.pfad(), 2, id, 3, "fortsetzen").error(),
              Mitarbeiterfehler(Fehlerart::werkzeugdaten, std::string(kAblaufFremd)));
    EXPECT_EQ(l.zahl("SELECT version FROM mitarbeiter_ablaeufe"), 3);
    // Resuming posts the user's request with a chat job.
    ASSERT_TRUE(ablauf_steuern_befehl(l.ordner.pfad(), 1, id, 3, "fortsetzen"));
    EXPECT_EQ(l.text("SELECT status FROM mitarbeiter_ablaeufe"), "offen");
    const auto text =
        "Setze meinen Ablauf " + std::to_string(id) +
        " fort. Lies zuerst seinen aktuellen Stand, prüfe frühere Aktionen und arbeite "
        "die offenen Schritte weiter ab.";
    EXPECT_EQ(l.text("SELECT text FROM nachrichten WHERE rolle='nutzer' ORDER BY id DESC LIMIT 1"),
              text);
    EXPECT_EQ(
        l.text("SELECT json_extract(inhalt,'$.text') FROM arbeit WHERE art='chat' ORDER BY id DESC "
               "LIMIT 1"),
        text);
    // Job 3 is still named on step 1, but the plan is offen again.
    EXPECT_FALSE(*ablauf_der_arbeit_angehalten(l.db.verbindung, 1, 3));
    // A finished plan can be paused or stopped, not resumed.
    l.sql("UPDATE mitarbeiter_ablaeufe SET status='erledigt'");
    // Resuming made version 4, and the SQL update above left it alone.
    EXPECT_EQ(ablauf_steuern_befehl(l.ordner.pfad(), 1, id, 4, "fortsetzen").error().text,
              "Ablauf kann so nicht geändert werden.");
    ASSERT_TRUE(ablauf_steuern_befehl(l.ordner.pfad(), 1, id, 4, "stoppen"));
    EXPECT_EQ(l.text("SELECT status FROM mitarbeiter_ablaeufe"), "abgebrochen");
}

}  // namespace
}  // namespace kelvo::mitarbeiter
