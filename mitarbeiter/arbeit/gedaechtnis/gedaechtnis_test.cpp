// The memory schema, its revision and the topic of a conversation, in a real mitarbeiter.db.

#include <gtest/gtest.h>

#include "mitarbeiter/arbeit/gedaechtnis/gedaechtnis_testhilfen.hpp"

namespace kelvo::mitarbeiter {
namespace {

using namespace gedaechtnis_test;

// Opens an empty folder's database and checks everything a first start has to leave behind: the
// meta markers, one circle, one topic for conversation 1, the schema entries by name, and finally
// how the search index reacts to writes.
TEST(Gedaechtnisschema, NeueDateiHatDasGanzeGedaechtnis) {
    Ablage a;
    EXPECT_EQ(a.text("SELECT wert FROM meta WHERE id='gedaechtnisIndex1'"), "1");
    // The owner id differs from file to file, so only its shape is checked: 32 characters, all
    // lower-case hex digits. The circle below must carry exactly this value, because a circle
    // whose owner differs from the meta entry is refused as foreign.
    const auto eigentuemer = a.text("SELECT wert FROM meta WHERE id='gedaechtnisEigentuemer'");
    EXPECT_EQ(eigentuemer.size(), 32u);
    EXPECT_EQ(eigentuemer.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(a.text("SELECT titel||'|'||eigentuemer FROM gedaechtnis_kreise WHERE id=1"),
              "Persönlich|" + eigentuemer);
    EXPECT_EQ(a.text("SELECT t.id||'|'||t.titel||'|'||t.kreis FROM gespraech_themen g JOIN "
                     "gedaechtnis_themen t ON t.id=g.thema WHERE g.gespraech=1"),
              "1|Allgemein|1");
    // sqlite_master lists tables, indexes and triggers alike, so one query by name covers all of
    // them. The streamed name tells which entry is missing when the count is 0.
    for (const char* t :
         {"gedaechtnis_abschnitte",       "gedaechtnis_objekte",        "gedaechtnis_suche",
          "gedaechtnis_faeden",           "gedaechtnis_zuordnung",      "gedaechtnis_erinnerungen",
          "gedaechtnis_versionen",        "gedaechtnis_konflikte",      "gedaechtnis_analysen",
          "gedaechtnis_vektoren",         "wissen_versionen",           "gedaechtnis_bezuege",
          "gedaechtnis_begruendungen",    "gedaechtnis_pflege",         "gedaechtnis_faden_alias",
          "gedaechtnis_pflege_protokoll", "gedaechtnis_aktivitaet",     "gedaechtnis_bereinigt",
          "gedaechtnis_entfernt",         "gedaechtnis_loeschvorschau", "gedaechtnis_abschnitt_ort",
          "gedaechtnis_version_ort",      "wissen_version_ort",         "gedaechtnis_konflikt_ort",
          "gedaechtnis_bezug_quelle",     "wissen_version_neu",         "wissen_version_aendern",
          "wissen_version_weg",           "gedaechtnis_version_beleg"})
        EXPECT_EQ(a.zahl(std::string("SELECT count(*) FROM sqlite_master WHERE name='") + t + "'"),
                  1)
            << t;
    // A table's name alone does not show its columns, so this one is looked up separately.
    EXPECT_EQ(a.zahl("SELECT count(*) FROM pragma_table_info('gedaechtnis_loeschvorschau') "
                     "WHERE name='vollstaendig'"),
              1);
    // All three triggers that maintain the index must consult gedaechtnis_bereinigt. The writes
    // below exercise them with inserts, updates and a delete.
    EXPECT_EQ(a.zahl("SELECT count(*) FROM sqlite_master WHERE type='trigger' AND name LIKE "
                     "'gedaechtnis_suche_%' AND sql LIKE '%gedaechtnis_bereinigt%'"),
              3);

    // Behind the boundary 10 of conversation 1 nothing enters or leaves the index.
    a.sql(
        "INSERT INTO gedaechtnis_bereinigt VALUES(1,10,0);"
        "INSERT INTO nachrichten(id,rolle,text,zeit) VALUES(5,'nutzer','alpha fuenf',0);"
        "INSERT INTO nachrichten(id,rolle,text,zeit) VALUES(11,'nutzer','alpha elf',0);");
    // Returns the ids of the indexed messages that contain the word. Without a match group_concat
    // yields NULL, which coalesce turns into an empty text. The word goes into the SQL unescaped,
    // so pass plain literals without a quote.
    const auto treffer = [&](const char* wort) {
        return a.text(std::string("SELECT coalesce(group_concat(rowid),'') FROM gedaechtnis_suche "
                                  "WHERE gedaechtnis_suche MATCH '") +
                      wort + "'");
    };
    // Message 5 lies at or below the boundary 10 and stays out of the index, while 11 lies above
    // it and is found.
    EXPECT_EQ(treffer("alpha"), "11");
    // The update of message 11 has to take its old word out and put the new one in. The update and
    // the delete of message 5 must not touch the index, which never held that message.
    a.sql(
        "UPDATE nachrichten SET text='beta elf' WHERE id=11;"
        "UPDATE nachrichten SET text='beta fuenf' WHERE id=5;DELETE FROM nachrichten WHERE id=5;");
    EXPECT_EQ(treffer("alpha"), "");
    EXPECT_EQ(treffer("beta"), "11");
    // The boundary belongs to one conversation. Id 3 is below 10, but the message is in
    // conversation 2, so it is indexed.
    a.sql(
        "INSERT INTO gespraeche(id,titel,zeit) VALUES(2,'Zwei',0);"
        "INSERT INTO nachrichten(id,rolle,text,zeit,gespraech) VALUES(3,'nutzer','gamma',0,2)");
    EXPECT_EQ(treffer("gamma"), "3");
}

// Fills a file that has only the base tables, opens it once with the regular steps and checks that
// topics, links, history and index were built from the stored rows. A further open must then find
// nothing left to do.
TEST(Gedaechtnisschema, AlteDateiWirdMitEinemOeffnenGanzMigriert) {
    platform::test::Testordner ordner;
    {
        // A file as the store wrote it before the memory: base tables only.
        auto alt = mitarbeiter_db_oeffnen(ordner.pfad(), {});
        ASSERT_TRUE(alt);
        // One source for each part of the migration: two titled conversations for the topics,
        // messages 1 and 2 for the index, and a knowledge entry for the history.
        ASSERT_TRUE(alt->verbindung.stapel(
            "INSERT INTO gespraeche(id,titel,zeit) VALUES(2,'Reise',5),(3,'Umzug',6);"
            "INSERT INTO nachrichten(rolle,text,zeit,gespraech) VALUES('nutzer','Flug nach "
            "Rom',1,2),('nutzer','Kisten packen',2,3);"
            "INSERT INTO wissen(art,text,quelle,zeit) VALUES('regel','Kurz "
            "antworten','Nutzer',1);"));
        // Conversation 3 belongs to topic 2 already; its own topic is still made.
        ASSERT_TRUE(alt->verbindung.stapel(
            "CREATE TABLE gespraech_themen (gespraech INTEGER PRIMARY KEY, thema INTEGER NOT "
            "NULL);INSERT INTO gespraech_themen VALUES(3,2);"));
    }
    auto neu = mitarbeiter_db_oeffnen(ordner.pfad());
    ASSERT_TRUE(neu) << neu.error();
    auto& v = neu->verbindung;
    // Reads the first column of the first row, or an empty text without a row. The copy into a
    // string is made before the statement goes out of scope.
    const auto text = [&](const char* sql) {
        auto q = v.vorbereiten_einmalig(sql);
        return std::string(*q->schritt() ? q->zeile().roh(0) : "");
    };
    // Each existing conversation gets a topic with its own id and title, all of them in circle 1.
    EXPECT_EQ(text("SELECT group_concat(id||':'||titel||':'||kreis,'|') FROM gedaechtnis_themen"),
              "1:Allgemein:1|2:Reise:1|3:Umzug:1");
    // Only missing links are added: conversation 3 keeps its earlier topic 2 although topic 3 now
    // exists for it.
    EXPECT_EQ(text("SELECT group_concat(gespraech||'>'||thema,'|') FROM gespraech_themen"),
              "1>1|2>2|3>2");
    // Knowledge from before the history starts with a version marked as taken over. Its
    // conversation is 0, since no conversation is known for it.
    EXPECT_EQ(text("SELECT group_concat(id||':'||vorgang||':'||gespraech) FROM wissen_versionen"),
              "1:übernommen:0");
    EXPECT_EQ(text("SELECT kreis FROM wissen"), "1");
    // Messages written before the index existed must be searchable as well.
    EXPECT_EQ(text("SELECT group_concat(rowid) FROM gedaechtnis_suche WHERE gedaechtnis_suche "
                   "MATCH 'rom OR kisten'"),
              "1,2");

    // Comparing full dumps catches any step that is not repeatable, such as a second taken-over
    // version or a topic created twice.
    const auto vorher = abzug(v);
    auto zweites = mitarbeiter_db_oeffnen(ordner.pfad());
    ASSERT_TRUE(zweites);
    EXPECT_EQ(abzug(zweites->verbindung), vorher);

    // The history triggers write from now on.
    ASSERT_TRUE(v.stapel("UPDATE wissen SET text='Knapp antworten'"));
    EXPECT_EQ(text("SELECT group_concat(vorgang) FROM wissen_versionen"), "übernommen,geändert");
}

// All schema steps of one open succeed or fail together. When a later step fails, the work of the
// earlier ones must be gone too and the step's error must reach the caller unchanged.
TEST(Gedaechtnisschema, FehlschlagenderSchrittLaesstDieDateiWieSieWar) {
    platform::test::Testordner ordner;
    std::string vorher;
    {
        auto alt = mitarbeiter_db_oeffnen(ordner.pfad(), {});
        ASSERT_TRUE(alt);
        ASSERT_TRUE(alt->verbindung.stapel(
            "INSERT INTO nachrichten(rolle,text,zeit) VALUES('nutzer','Hallo',1)"));
        vorher = abzug(alt->verbindung);
    }
    // The real schema step runs first so that there is something to undo. With the failing step in
    // front, the dump would be equal without any rollback.
    const std::array<Schemaschritt, 2> schritte{
        Schemaschritt(&k::gedaechtnis_schema),
        Schemaschritt([](store::Verbindung&) -> k::Ergebnis<void> {
            return std::unexpected(k::Mitarbeiterfehler("kaputt"));
        })};
    auto r = mitarbeiter_db_oeffnen(ordner.pfad(), schritte);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text, "kaputt");
    // Reopened with an empty list of steps, because the regular ones would migrate the file and
    // make the dumps differ.
    auto wieder = mitarbeiter_db_oeffnen(ordner.pfad(), {});
    ASSERT_TRUE(wieder);
    EXPECT_EQ(abzug(wieder->verbindung), vorher);
}

// The revision is kept as text in meta. Reading has to cope with whatever stands there, and
// reporting a change has to continue from the number that was read.
TEST(Gedaechtnisrevision, LesenUndMelden) {
    // One stored text, the number read from it and the text stored after a single report.
    struct Fall {
        const char* gespeichert;
        std::int64_t gelesen;
        const char* danach;
    };
    // The whole text has to be a number that fits 64 bits. "+41" reads as 41 and becomes 42, "-3"
    // becomes -2. A trailing blank, a lone sign or twenty nines read as 0, so the next report
    // stores 1.
    const Fall faelle[] = {{"+41", 41, "42"},
                           {"abc", 0, "1"},
                           {"", 0, "1"},
                           {"7 ", 0, "1"},
                           {"-3", -3, "-2"},
                           {"+", 0, "1"},
                           {"99999999999999999999", 0, "1"}};
    // Each case gets a database of its own, so no earlier report influences the number.
    for (const auto& f : faelle) {
        Ablage a;
        ASSERT_TRUE(meta_schreiben(a.db, "gedaechtnisRevision", f.gespeichert));
        EXPECT_EQ(revision(a), f.gelesen) << f.gespeichert;
        ASSERT_TRUE(k::gedaechtnis_geaendert_melden(a.db.verbindung, 1));
        EXPECT_EQ(a.text("SELECT wert FROM meta WHERE id='gedaechtnisRevision'"), f.danach);
    }
    Ablage a;
    EXPECT_EQ(revision(a), 0);
    {
        // Reports run inside the caller's transaction and each one counts, so two reports before
        // the commit raise the revision from 0 to 2.
        auto t = store::Transaktion::beginnen(a.db.verbindung);
        ASSERT_TRUE(k::gedaechtnis_geaendert_melden(a.db.verbindung, 1));
        ASSERT_TRUE(k::gedaechtnis_geaendert_melden(a.db.verbindung, 1));
        ASSERT_TRUE(t->commit());
    }
    EXPECT_EQ(revision(a), 2);
    {
        // Without a commit the report disappears together with the rest of the transaction, so a
        // failed change never moves the revision.
        auto t = store::Transaktion::beginnen(a.db.verbindung);
        ASSERT_TRUE(k::gedaechtnis_geaendert_melden(a.db.verbindung, 2));
    }  // rolled back
    EXPECT_EQ(revision(a), 2);
    // Activity is kept per conversation: two reports for conversation 1 leave one row, and the row
    // for conversation 2 was rolled back.
    EXPECT_EQ(a.zahl("SELECT count(*) FROM gedaechtnis_aktivitaet"), 1);
}

// A conversation that continues another one joins its topic instead of getting one of its own. If
// the circle belongs to a different owner, nothing is created.
TEST(Gespraechsthema, FortsetzenBleibtImThema) {
    Ablage a;
    // The command body of a new conversation that continues conversation 1.
    auto neu = gespraech_neu(a.ordner.pfad(), "  Weiter  ", 1);
    ASSERT_TRUE(neu) << neu.error();
    EXPECT_EQ(a.zahl("SELECT thema FROM gespraech_themen WHERE gespraech=" + std::to_string(*neu)),
              1);
    // The title is stored without its surrounding blanks, the time is set and the conversation is
    // not archived.
    EXPECT_EQ(a.text("SELECT titel||'|'||(zeit>0)||'|'||archiviert FROM gespraeche WHERE id=" +
                     std::to_string(*neu)),
              "Weiter|1|0");
    EXPECT_EQ(revision(a), 1);
    // The activity row names conversation 1, the one being continued, not the new one.
    EXPECT_EQ(a.zahl("SELECT gespraech FROM gedaechtnis_aktivitaet"), 1);
    EXPECT_EQ(*k::gespraech_thema_json(a.db.verbindung, *neu),
              *k::gespraech_thema_json(a.db.verbindung, 1));
    EXPECT_EQ(*k::gespraech_thema_json(a.db.verbindung, 1),
              json({{"id", 1}, {"titel", "Allgemein"}}));

    // From here on the circle's owner no longer matches the file. The refusal must leave the two
    // conversations and revision 1 untouched.
    fremder_kreis(a);
    auto fremd = gespraech_im_thema_anlegen(a.db, "Noch eins", 78);
    ASSERT_FALSE(fremd);
    EXPECT_EQ(fremd.error().text, k::kFremderKreis);
    EXPECT_EQ(a.zahl("SELECT count(*) FROM gespraeche"), 2);
    EXPECT_EQ(revision(a), 1);
}

// Goes through the refusals first, checks that none of them moved the revision, and then links
// conversation 1 to topic 2.
TEST(Gespraechsthema, VerbindenPrueftKreisUndOffeneArbeit) {
    Ablage a;
    // Circle 2 has the same owner as circle 1, so topic 3 is refused for lying in a different
    // circle and not for being foreign.
    a.sql(
        "INSERT INTO gespraeche(id,titel,zeit) VALUES(2,'Zwei',0),(3,'Drei',0);"
        "INSERT INTO gedaechtnis_themen(id,titel) VALUES(2,'Zwei'),(3,'Drei');"
        "INSERT INTO gespraech_themen VALUES(2,2),(3,3);"
        "INSERT INTO gedaechtnis_kreise VALUES(2,'Andere',(SELECT wert FROM meta WHERE "
        "id='gedaechtnisEigentuemer'));UPDATE gedaechtnis_themen SET kreis=2 WHERE id=3;");
    auto& v = a.db.verbindung;
    EXPECT_EQ(k::thema_verbinden(v, 1, 99).error().text, k::kThemaFehlt);
    EXPECT_EQ(k::thema_verbinden(v, 1, 3).error().text, k::kAndererKreis);
    const auto arbeit = *arbeit_einreihen(a.db, "chat", json::object(), 1);
    // A job that is paused or waiting still counts as open work, although nothing is running at
    // the moment.
    for (const char* status : {"pausiert", "stage_wait"}) {
        ASSERT_TRUE(arbeit_status_setzen(a.db, arbeit, status));
        EXPECT_EQ(k::thema_verbinden(v, 1, 2).error().text, k::kOffeneArbeit) << status;
    }
    EXPECT_EQ(revision(a), 0);
    ASSERT_TRUE(arbeit_status_setzen(a.db, arbeit, "fertig"));
    // The stored context state was built for topic 1. The link has to drop it, otherwise the
    // conversation would go on with a context of its former topic.
    ASSERT_TRUE(meta_schreiben(a.db, "kontextStand:1", R"({"thema":1})"));
    ASSERT_TRUE(k::thema_verbinden(v, 1, 2));
    EXPECT_EQ(a.zahl("SELECT thema FROM gespraech_themen WHERE gespraech=1"), 2);
    EXPECT_EQ(revision(a), 1);
    EXPECT_EQ(a.text("SELECT wert FROM meta WHERE id='kontextStand:1'"), "");
    fremder_kreis(a);
    EXPECT_EQ(k::thema_verbinden(v, 1, 2).error().text, k::kFremderKreis);
}

// Linking reads before it writes. While another connection holds the write lock and finishes
// the open job, the link waits for it and then sees the job finished, instead of failing with
// a locked database or refusing on the old state.
TEST(Gespraechsthema, VerbindenWartetAufEineAndereSchreibendeVerbindung) {
    Ablage a;
    a.sql("INSERT INTO gedaechtnis_themen(id,titel) VALUES(2,'Zwei')");
    const auto arbeit = *arbeit_einreihen(a.db, "chat", json::object(), 1);
    auto andere = a.oeffnen();
    // Immediate takes the write lock when the transaction begins, so the lock is held for certain
    // before the thread starts to link.
    auto sperre =
        store::Transaktion::beginnen(andere.verbindung, store::Transaktion::Art::Immediate);
    ASSERT_TRUE(sperre);
    ASSERT_TRUE(
        andere.verbindung.ausfuehren("UPDATE arbeit SET status='fertig' WHERE id=?", arbeit));
    // The flag only shows that the thread is running, not that it already waits for the lock. The
    // expected outcome is the same in both cases. The result is a plain variable, so it may be
    // read only after join.
    std::atomic<bool> gestartet = false;
    k::Ergebnis<void> ergebnis;
    std::thread t([&] {
        gestartet = true;
        ergebnis = k::thema_verbinden(a.db.verbindung, 1, 2);
    });
    while (!gestartet) std::this_thread::yield();
    ASSERT_TRUE(sperre->commit());
    t.join();
    ASSERT_TRUE(ergebnis) << ergebnis.error();
    EXPECT_EQ(a.zahl("SELECT thema FROM gespraech_themen WHERE gespraech=1"), 2);
}

}  // namespace
}  // namespace kelvo::mitarbeiter
