/*
 * Runs the restart passes against a test store. Jobs, actions and messages are inserted by SQL in
 * the states a crash could leave, then one pass runs and the rows are read back. Two of the
 * cleanup tests run it a second time to show that no notice is written twice. The selected
 * conversation is set by hand where its restoring is checked. The work limit test uses a pause
 * that only records its calls, and one table test covers the wording alone.
 */
#include "mitarbeiter/arbeit/neustart.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "mitarbeiter/speicher/gespraeche/gespraeche.hpp"
#include "mitarbeiter/speicher/testdata/test_mitarbeiter.hpp"

namespace kelvo::mitarbeiter {
namespace {

using test::Ablage;

// Each job stands for one state a stopped run can leave, and all rows carry time 0, before the
// start at 77.
TEST(Neustart, AufraeumenNachEinemAbbruch) {
    Ablage a;
    a.sql(
        "INSERT INTO arbeit(id,art,inhalt,zeit,status) VALUES"
        "(1,'chat','{\"internetFrage\":1,\"x\":2}',0,'laeuft'),"  // with a running action
        "(2,'chat','{}',0,'laeuft'),"                             // plain, requeued
        "(3,'chat','{}',0,'rueckfrage'),"
        "(4,'chat','{}',0,'freigabe'),"  // its action was done
        "(5,'freigabe','{}',0,'wartet'),"
        "(6,'chat','kein json',0,'wartet');"
        "INSERT INTO aktionen(id,arbeit,werkzeug,argumente,status,ergebnis,zeit) VALUES"
        "(10,1,'mail.senden','{}','laeuft',NULL,0),"
        "(11,4,'mail.senden','{}','erledigt','{\"ok\":true}',0),"
        "(12,2,'notiz.x','{}','freigabe',NULL,0),"
        "(13,2,'notiz.x','{}','bestaetigt',NULL,0);"
        "INSERT INTO meta VALUES('live:1','{}'),('livex','bleibt')");
    ASSERT_TRUE(neustart_aufraeumen(a.db, 77, 77));
    const auto status = [&](int id) {
        return a.text("SELECT status FROM arbeit WHERE id=" + std::to_string(id));
    };
    // Job 1 had action 10 running, so its outcome is unknown and the job stays interrupted. Job 2
    // had no running action and goes back to the queue.
    EXPECT_EQ(status(1), "unterbrochen");
    EXPECT_EQ(status(2), "wartet");
    EXPECT_EQ(status(3), "abgebrochen");
    // Action 11 was done before the stop, so its job need not wait for an answer any more and
    // continues with the stored result.
    EXPECT_EQ(status(4), "wartet");
    EXPECT_EQ(status(5), "abgelaufen");
    // Only internetFrage is taken out; the rest of the payload stays.
    EXPECT_EQ(a.text("SELECT inhalt FROM arbeit WHERE id=1"), "{\"x\":2}");
    // A payload that is not JSON neither fails the cleanup nor is rewritten.
    EXPECT_EQ(a.text("SELECT inhalt FROM arbeit WHERE id=6"), "kein json");
    // In id order: 10 was running, 11 was done and keeps its status, 12 was a card without an
    // answer, 13 was approved but not run. The inner select fixes the order for group_concat.
    EXPECT_EQ(a.text("SELECT group_concat(status) FROM (SELECT status FROM aktionen ORDER BY id)"),
              "ausgang_unbekannt,erledigt,abgelaufen,abgelaufen");
    // The job's payload began as an empty object, so the dialog entry comes from handing the
    // result back.
    EXPECT_EQ(
        a.text("SELECT json_extract(inhalt,'$.dialog[1].ergebnis.hinweis') FROM arbeit WHERE id=4"),
        "Bereits bearbeitet. Nicht wiederholen.");
    // The pattern matches both rows, so a count of 1 means live:1 went and livex, which lacks the
    // colon, stayed.
    EXPECT_EQ(a.zahl("SELECT count(*) FROM meta WHERE id LIKE 'live%'"), 1);
    // Two interrupted jobs, one notice; the approved action 13 gets its own.
    EXPECT_EQ(a.zahl("SELECT count(*) FROM nachrichten WHERE text='" +
                     std::string(kUnterbrochenHinweis) + "' AND zeit=77"),
              1);
    // The card 12 that lapsed says so too.
    EXPECT_EQ(a.zahl("SELECT count(*) FROM nachrichten"), 3);
    // The first run left no job running and no card or approval open, so the second has nothing to
    // report.
    ASSERT_TRUE(neustart_aufraeumen(a.db, 78, 78));
    EXPECT_EQ(a.zahl("SELECT count(*) FROM nachrichten"), 3);
}

// A yes lost to a crash: the conversation of each approved action learns that
// it did not run, and of each card merely waiting that it lapsed.
TEST(Neustart, VerfalleneFreigabeWirdImGespraechGemeldet) {
    Ablage a;
    ASSERT_TRUE(gespraech_anlegen(a.db, "Angebot", 1));  // 2
    // The selection is 1 while one notice belongs in conversation 2, so the check after the run
    // would catch a selection left there.
    a.db.gespraech = 1;
    // Action 20 is approved and has its approval job 3 queued, 21 is a card still waiting, and 22
    // is approved with arguments that cannot be parsed.
    a.sql(
        "INSERT INTO arbeit(id,art,inhalt,zeit,status,gespraech) VALUES"
        "(1,'chat','{}',0,'freigabe',2),(2,'chat','{}',0,'freigabe',1);"
        "INSERT INTO aktionen(id,arbeit,werkzeug,argumente,status,ergebnis,zeit,gespraech) VALUES"
        "(20,1,'mail.senden','{\"an\":[\"bea@example.org\"],\"betreff\":\"Angebot  "
        "4711\",\"_kelvoBodyHtml\":\"<p>x</p>\"}','bestaetigt',NULL,0,2),"
        "(21,2,'mail.senden','{\"an\":[\"carl@example.org\"]}','freigabe',NULL,0,1),"
        "(22,2,'notiz.x','kein json','bestaetigt',NULL,0,1);"
        "INSERT INTO arbeit(id,art,inhalt,zeit,status,gespraech) VALUES"
        "(3,'freigabe','{\"aktion\":20}',0,'wartet',2)");
    ASSERT_TRUE(neustart_aufraeumen(a.db, 90, 90));
    EXPECT_EQ(a.db.gespraech, 1);
    EXPECT_EQ(a.text("SELECT group_concat(status) FROM (SELECT status FROM aktionen ORDER BY id)"),
              "abgelaufen,abgelaufen,abgelaufen");
    // The queued approval job lapses along with its action, so no later cycle picks it up.
    EXPECT_EQ(a.text("SELECT status FROM arbeit WHERE id=3"), "abgelaufen");
    const auto meldung = a.text(
        "SELECT group_concat(text,'|') FROM nachrichten WHERE gespraech=2 AND rolle='assistent' "
        "AND zeit=90");
    // The stored subject has two spaces and the expected one has a single space, so the notice
    // evens out whitespace. The HTML body is missing from the expected arguments because it must
    // not show. A second notice in this conversation would add a "|" and break the equality.
    EXPECT_EQ(meldung, verfallene_freigabe_text("mail.senden", nlohmann::json::parse(
                                                                   R"({"an":["bea@example.org"],
                                                                   "betreff":"Angebot 4711"})")));
    // The expected text above comes from the function under test, so these checks pin the wording
    // itself.
    EXPECT_NE(meldung.find("„Angebot 4711“"), std::string::npos) << meldung;
    EXPECT_NE(meldung.find("an bea@example.org"), std::string::npos) << meldung;
    EXPECT_NE(meldung.find("neu vorbereiten"), std::string::npos) << meldung;
    // Conversation 1: the lapsed card, then the approved action with unreadable arguments, by
    // its label.
    EXPECT_EQ(a.text("SELECT group_concat(text,'|') FROM (SELECT text FROM nachrichten WHERE "
                     "gespraech=1 ORDER BY id)"),
              verfallene_karte_text("mail.senden",
                                    nlohmann::json::parse(R"({"an":["carl@example.org"]})")) +
                  "|" + verfallene_freigabe_text("notiz.x", nlohmann::json()));
    EXPECT_NE(verfallene_karte_text("mail.senden", {}).find("ist mit dem Neustart verfallen"),
              std::string::npos);
    ASSERT_TRUE(neustart_aufraeumen(a.db, 91, 91));
    EXPECT_EQ(a.zahl("SELECT count(*) FROM nachrichten"), 3);
}

// A yes given after the start (its approval job queued then) is this run's: the start's
// recovery, however late it runs, leaves it to run and says nothing of it; what came before
// the start lapses as ever.
TEST(Neustart, EinJaNachDemStartLaeuft) {
    Ablage a;
    a.db.gespraech = 1;
    // Both approved actions date from 50; only their approval jobs differ, 103 and 99 around the
    // start at 100. So the time of the yes decides, not the time of the action.
    a.sql(
        "INSERT INTO arbeit(id,art,inhalt,zeit,status,gespraech) VALUES"
        "(1,'chat','{}',0,'freigabe',1),(2,'chat','{}',0,'freigabe',1),"
        "(3,'freigabe','{\"aktion\":20}',103,'wartet',1),"
        "(4,'freigabe','{\"aktion\":21}',99,'wartet',1);"
        "INSERT INTO aktionen(id,arbeit,werkzeug,argumente,status,ergebnis,zeit,gespraech) VALUES"
        "(20,1,'notiz.x','{}','bestaetigt',NULL,50,1),"
        "(21,2,'notiz.x','{}','bestaetigt',NULL,50,1),"
        "(22,2,'notiz.x','{}','freigabe',NULL,101,1)");
    // The cleanup runs at 110, later than all rows, yet measures against the start at 100. Card 22
    // from 101 therefore stays open.
    ASSERT_TRUE(neustart_aufraeumen(a.db, 110, 100));
    EXPECT_EQ(a.text("SELECT group_concat(id||status) FROM (SELECT * FROM aktionen ORDER BY id)"),
              "20bestaetigt,21abgelaufen,22freigabe");
    EXPECT_EQ(a.text("SELECT group_concat(id||status) FROM (SELECT * FROM arbeit WHERE "
                     "art='freigabe' ORDER BY id)"),
              "3wartet,4abgelaufen");
    // The one notice is for action 21.
    EXPECT_EQ(a.zahl("SELECT count(*) FROM nachrichten"), 1);
}

// The first case has four recipients across the three fields: three are named and the fourth
// becomes "und weitere". In the second, a plain string for an and a number for betreff are both
// passed over. The third is no object at all.
TEST(Neustart, VerfalleneFreigabeNenntWasBekanntIst) {
    struct Fall {
        const char* argumente;
        std::vector<std::string> enthaelt, fehlt;
    } faelle[] = {
        {R"({"betreff":"Q3","an":["a@x.de"],"kopie":["b@x.de"],"blindkopie":["c@x.de","d@x.de"]})",
         {"(Betreff „Q3“, an a@x.de, b@x.de, c@x.de und weitere)"},
         {"d@x.de"}},
        {R"({"an":"a@x.de","betreff":7})",
         {"„E-Mail zum Versand übergeben“ habe ich", "Kelvo wurde vorher beendet"},
         {"a@x.de", "Betreff", "("}},
        {R"([1,2])", {"habe ich nicht ausgeführt"}, {"("}},
    };
    for (const auto& f : faelle) {
        const auto text =
            verfallene_freigabe_text("mail.senden", nlohmann::json::parse(f.argumente));
        for (const auto& t : f.enthaelt) EXPECT_NE(text.find(t), std::string::npos) << text;
        // The fixed text holds no opening bracket, so its absence shows that the whole mail
        // reference was left out.
        for (const auto& t : f.fehlt) EXPECT_EQ(text.find(t), std::string::npos) << text;
    }
}

TEST(Neustart, ArbeitsgrenzeAuswahlMitAufzeichnenderPause) {
    Ablage a;
    ASSERT_TRUE(gespraech_anlegen(a.db, "Offen", 1));   // 2
    ASSERT_TRUE(gespraech_anlegen(a.db, "Archiv", 1));  // 3
    a.sql("UPDATE gespraeche SET archiviert=1 WHERE id=3");
    // Two jobs qualify: 1 by its own failure message, and 3 because an assistant message names it,
    // though its payload says something else. Job 2 is in an archived conversation, 4 has no sign
    // of the limit, 5 is no chat and 6 is done. The message about job 9 has no job to match.
    a.sql(
        "INSERT INTO arbeit(id,art,inhalt,zeit,status,gespraech) VALUES"
        "(1,'chat','{\"failure\":{\"message\":\"Arbeitsgrenze erreicht. Weiter?\"}}',0,'fehler',2),"
        "(2,'chat','{\"failure\":{\"message\":\"Arbeitsgrenze erreicht.\"}}',0,'fehler',3),"
        "(3,'chat','{\"failure\":{\"message\":\"anders\"}}',0,'fehler',1),"
        "(4,'chat','{}',0,'fehler',1),"
        "(5,'ereignis','{\"failure\":{\"message\":\"Arbeitsgrenze erreicht.\"}}',0,'fehler',1),"
        "(6,'chat','{\"failure\":{\"message\":\"Arbeitsgrenze erreicht.\"}}',0,'erledigt',1);"
        "INSERT INTO nachrichten(rolle,text,zeit,gespraech) VALUES"
        "('assistent','Auftrag 3: Arbeitsgrenze erreicht. Mehr später.',0,1),"
        "('assistent','Auftrag 9: Arbeitsgrenze erreicht.',0,1)");
    std::vector<std::pair<std::int64_t, std::int64_t>> gesehen;  // job, selected conversation
    const Etappenpause pause = [&](MitarbeiterDb& db, std::int64_t id, const nlohmann::json&,
                                   std::int64_t) -> Ergebnis<void> {
        // Notes the selection at the moment of the call, which shows that the job's conversation
        // is selected before pause runs.
        gesehen.emplace_back(id, db.gespraech);
        return {};
    };
    a.db.gespraech = 1;
    ASSERT_TRUE(arbeitsgrenze_abbrueche_pausieren(a.db, 5, pause));
    // Sorted because the order in which jobs are handed over is not part of the test.
    std::sort(gesehen.begin(), gesehen.end());
    EXPECT_EQ(gesehen, (std::vector<std::pair<std::int64_t, std::int64_t>>{{1, 2}, {3, 1}}));
    EXPECT_EQ(a.db.gespraech, 1);

    // A payload that is not JSON stops the pass; the selection is restored.
    a.sql("UPDATE arbeit SET inhalt='kaputt' WHERE id=3");
    // Job 3 belongs to conversation 1, so a selection left behind by the failed pass would differ
    // from 2.
    a.db.gespraech = 2;
    EXPECT_FALSE(arbeitsgrenze_abbrueche_pausieren(a.db, 5, pause));
    EXPECT_EQ(a.db.gespraech, 2);
    // Without a pause nothing happens.
    EXPECT_TRUE(arbeitsgrenze_abbrueche_pausieren(a.db, 5, Etappenpause{}));
}

}  // namespace
}  // namespace kelvo::mitarbeiter
