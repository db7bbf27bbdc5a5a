// The memory in a real mitarbeiter.db, opened by the real opener.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "app/anbindungen/ablage.hpp"
#include "core/json.hpp"
#include "core/sha256.hpp"
#include "core/text.hpp"
#include "mitarbeiter/arbeit/befehle.hpp"
#include "mitarbeiter/kontext/abschnitte.hpp"
#include "mitarbeiter/kontext/bezuege.hpp"
#include "mitarbeiter/kontext/entscheidung.hpp"
#include "mitarbeiter/kontext/erinnerungen.hpp"
#include "mitarbeiter/kontext/gedaechtnis.hpp"
#include "mitarbeiter/kontext/lesen.hpp"
#include "mitarbeiter/kontext/pflege.hpp"
#include "mitarbeiter/kontext/verlauf.hpp"
#include "mitarbeiter/kontext/wortsuche.hpp"
#include "mitarbeiter/speicher/einstellungen/einstellungen.hpp"
#include "mitarbeiter/speicher/gedaechtnis/gedaechtnissuche.hpp"
#include "mitarbeiter/speicher/speicher.hpp"
#include "mitarbeiter/testdata/test_mitarbeiter.hpp"

namespace kelvo::mitarbeiter {
namespace {

using nlohmann::json;
using test::Ablage;
namespace k = kontext;

// Every schema entry and every row of every table, to compare two states of a file.
std::string abzug(store::Verbindung& v) {
    std::string s;
    // Indexes that SQLite makes by itself have a NULL sql in sqlite_master, hence the coalesce.
    // Sorting by type and name keeps the dump independent of the order in which the schema was
    // created.
    auto a = v.vorbereiten_einmalig(
        "SELECT type,name,coalesce(sql,'') FROM sqlite_master ORDER BY type,name");
    std::vector<std::pair<std::string, std::string>> eintraege;
    while (*a->schritt()) {
        auto z = a->zeile();
        eintraege.emplace_back(std::string(z.roh(0)), std::string(z.roh(1)));
        s += std::string(z.roh(0)) + "|" + std::string(z.roh(1)) + "|" + std::string(z.roh(2)) +
             "\n";
    }
    for (const auto& [typ, name] : eintraege) {
        // Indexes, triggers and views have no rows of their own and count through their definition
        // above. The shadow tables of a full-text index are listed as tables, so a change inside
        // the index shows up in the dump as well.
        if (typ != "table") continue;
        // There is no ORDER BY, so equal dumps rest on SQLite scanning an unchanged table in the
        // same order both times. The name is quoted because it is pasted into the statement and
        // cannot be bound.
        auto q = v.vorbereiten_einmalig("SELECT * FROM \"" + name + "\"");
        while (*q->schritt()) {
            auto z = q->zeile();
            s += name + ":";
            for (int i = 0; i < z.spalten(); ++i) s += std::string(z.roh(i)) + ",";
            s += "\n";
        }
    }
    return s;
}

// Inserts a message of role nutzer with time 1 and returns its id. The tests use that id as the
// evidence number of a statement and as the bounds of a section. A failed insert is not reported
// here, the result is dereferenced at once.
std::int64_t nutzer(Ablage& a, std::string_view text) {
    return *nachricht_einfuegen(a.db, "nutzer", text, 1);
}

std::int64_t revision(Ablage& a) { return *k::gedaechtnis_revision_lesen(a.db.verbindung); }

// Builds the analysis by writing the JSON as text and reading it back, so the fixtures pass the
// same reader as LeserDerModellantwort. EXPECT is used because ASSERT needs a function without a
// return value; after a failed read the caller goes on with an empty analysis.
k::ThemenAnalyse analyse_aus(const json& j) {
    auto r = core::json::from_json<k::ThemenAnalyse>(j.dump());
    EXPECT_TRUE(r) << r.error().text();
    return r ? *r : k::ThemenAnalyse{};
}

// The default of 0.9 lies above the threshold of 0.8 from which a topic is used; tests that want
// it ignored pass 0.79 or less.
json thema(std::string_view titel, double sicherheit = 0.9) {
    return {{"titel", titel}, {"sicherheit", sicherheit}};
}

// Each fact names the topic Budget, so an analysis that is to store it must also bring a usable
// topic Budget, in whatever ASCII case. With bestehend at 0 the entry is found by its key; another
// number refers to an existing entry directly. The quote must occur in the message word for word.
json fakt(std::string_view schluessel, std::string_view text, std::string_view zitat,
          double sicherheit = 0.9, std::int64_t bestehend = 0) {
    return {{"thema", "Budget"},
            {"schluessel", schluessel},
            {"text", text},
            {"zitat", zitat},
            {"bestehend", bestehend},
            {"sicherheit", sicherheit},
            {"begruendung", "laut Nachricht"}};
}

// An analysis of `nachricht` under a job of its own, from the current revision.
k::Ergebnis<void> analysieren(Ablage& a, std::int64_t nachricht, json themen, json fakten,
                              std::span<const std::int64_t> auswahl = {}) {
    // The job is left unfinished and its row stays behind, even when the analysis is refused. A
    // test that compares whole dumps must therefore delete from arbeit first, as
    // SchlechteEingabeSchreibtNichts does.
    const auto arbeit = *arbeit_einreihen(a.db, "analyse", json::object(), 1);
    const k::Analyseauftrag auftrag{.nachricht = nachricht,
                                    .arbeit = arbeit,
                                    .revision = revision(a),
                                    .auswahl = auswahl,
                                    .modell = "mock"};
    return k::analyse_erfassen(
        a.db.verbindung, a.db.gespraech, auftrag,
        analyse_aus({{"themen", std::move(themen)}, {"fakten", std::move(fakten)}}));
}

// Overwrites the owner of each circle, so that none matches the owner kept in meta and access is
// refused with kFremderKreis. Nothing here restores it, so it belongs at the end of a test.
void fremder_kreis(Ablage& a) { a.sql("UPDATE gedaechtnis_kreise SET eigentuemer='fremd'"); }

TEST(Gedaechtnisschema, NeueDateiHatDasGanzeGedaechtnis) {
    Ablage a;
    EXPECT_EQ(a.text("SELECT wert FROM meta WHERE id='gedaechtnisIndex1'"), "1");
    const auto eigentuemer = a.text("SELECT wert FROM meta WHERE id='gedaechtnisEigentuemer'");
    // Only the form is checked: 32 lower-case hex digits. The value itself is read from meta and
    // then compared with the owner of circle 1.
    EXPECT_EQ(eigentuemer.size(), 32u);
    EXPECT_EQ(eigentuemer.find_first_not_of("0123456789abcdef"), std::string::npos);
    // The circle must carry exactly the owner from meta. If the two differed in a new file, each
    // access to conversation 1 would be refused as belonging to a foreign circle.
    EXPECT_EQ(a.text("SELECT titel||'|'||eigentuemer FROM gedaechtnis_kreise WHERE id=1"),
              "Persönlich|" + eigentuemer);
    EXPECT_EQ(a.text("SELECT t.id||'|'||t.titel||'|'||t.kreis FROM gespraech_themen g JOIN "
                     "gedaechtnis_themen t ON t.id=g.thema WHERE g.gespraech=1"),
              "1|Allgemein|1");
    // The lookup goes by name and ignores the type, so tables and other schema entries can share
    // one list. The name streamed into the check tells which entry is absent when a count is not
    // 1.
    for (const char* t : {"gedaechtnis_abschnitte",    "gedaechtnis_objekte",
                          "gedaechtnis_suche",         "gedaechtnis_faeden",
                          "gedaechtnis_zuordnung",     "gedaechtnis_erinnerungen",
                          "gedaechtnis_versionen",     "gedaechtnis_konflikte",
                          "gedaechtnis_analysen",      "gedaechtnis_vektoren",
                          "wissen_versionen",          "gedaechtnis_bezuege",
                          "gedaechtnis_begruendungen", "gedaechtnis_pflege",
                          "gedaechtnis_faden_alias",   "gedaechtnis_pflege_protokoll",
                          "gedaechtnis_aktivitaet",    "gedaechtnis_bereinigt",
                          "gedaechtnis_entfernt",      "gedaechtnis_loeschvorschau",
                          "gedaechtnis_abschnitt_ort", "gedaechtnis_version_ort",
                          "wissen_version_ort",        "gedaechtnis_konflikt_ort",
                          "gedaechtnis_bezug_quelle",  "wissen_version_neu",
                          "wissen_version_aendern",    "wissen_version_weg",
                          "gedaechtnis_version_beleg"})
        EXPECT_EQ(a.zahl(std::string("SELECT count(*) FROM sqlite_master WHERE name='") + t + "'"),
                  1)
            << t;
    EXPECT_EQ(a.zahl("SELECT count(*) FROM pragma_table_info('gedaechtnis_loeschvorschau') "
                     "WHERE name='vollstaendig'"),
              1);
    // These triggers must name gedaechtnis_bereinigt in their SQL, because they are where the
    // clean-up boundary is applied to the index. The statements below drive them with an insert,
    // an update and a delete.
    EXPECT_EQ(a.zahl("SELECT count(*) FROM sqlite_master WHERE type='trigger' AND name LIKE "
                     "'gedaechtnis_suche_%' AND sql LIKE '%gedaechtnis_bereinigt%'"),
              3);

    // Behind the boundary 10 of conversation 1 nothing enters or leaves the index.
    a.sql(
        "INSERT INTO gedaechtnis_bereinigt VALUES(1,10,0);"
        "INSERT INTO nachrichten(id,rolle,text,zeit) VALUES(5,'nutzer','alpha fuenf',0);"
        "INSERT INTO nachrichten(id,rolle,text,zeit) VALUES(11,'nutzer','alpha elf',0);");
    // Returns the matching message ids as one text, or an empty text without a match. The order
    // inside group_concat is not fixed, which does no harm as the words asked for here match one
    // message at most.
    const auto treffer = [&](const char* wort) {
        return a.text(std::string("SELECT coalesce(group_concat(rowid),'') FROM gedaechtnis_suche "
                                  "WHERE gedaechtnis_suche MATCH '") +
                      wort + "'");
    };
    // Both messages hold alpha, but 5 is not above the boundary 10 and stays out, while 11 is
    // indexed.
    EXPECT_EQ(treffer("alpha"), "11");
    // Message 11 must be swapped in the index: alpha goes, beta comes. For message 5 neither the
    // new text may enter nor the delete take something out, since the index did not hold it in the
    // first place.
    a.sql(
        "UPDATE nachrichten SET text='beta elf' WHERE id=11;"
        "UPDATE nachrichten SET text='beta fuenf' WHERE id=5;DELETE FROM nachrichten WHERE id=5;");
    EXPECT_EQ(treffer("alpha"), "");
    EXPECT_EQ(treffer("beta"), "11");
    // The boundary belongs to one conversation. Message 3 has an id below 10 but lies in
    // conversation 2, for which no boundary is stored, so it is indexed as usual.
    a.sql(
        "INSERT INTO gespraeche(id,titel,zeit) VALUES(2,'Zwei',0);"
        "INSERT INTO nachrichten(id,rolle,text,zeit,gespraech) VALUES(3,'nutzer','gamma',0,2)");
    EXPECT_EQ(treffer("gamma"), "3");
}

TEST(Gedaechtnisschema, AlteDateiWirdMitEinemOeffnenGanzMigriert) {
    platform::test::Testordner ordner;
    {
        // A file as the store wrote it before the memory: base tables only.
        auto alt = mitarbeiter_db_oeffnen(ordner.pfad(), {});
        ASSERT_TRUE(alt);
        // The file starts with conversation 1, so these two take the ids 2 and 3, and the two
        // messages get 1 and 2. The knowledge row is there to show that existing rows get a first
        // history version too.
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
    // Without a second argument the opener runs its default schema steps, which bring the old file
    // up to date in this single call. The empty list above had held them back.
    auto neu = mitarbeiter_db_oeffnen(ordner.pfad());
    ASSERT_TRUE(neu) << neu.error();
    auto& v = neu->verbindung;
    // Reads the first column of the first row and gives an empty text when there is no row, so an
    // absent row and an empty value look the same to the checks below.
    const auto text = [&](const char* sql) {
        auto q = v.vorbereiten_einmalig(sql);
        return std::string(*q->schritt() ? q->zeile().roh(0) : "");
    };
    // Each conversation gets a topic with its own number and title in circle 1. Topic 3 is made
    // although conversation 3 is already linked elsewhere, and the next check shows that its old
    // link 3>2 is kept instead of being replaced by 3>3.
    EXPECT_EQ(text("SELECT group_concat(id||':'||titel||':'||kreis,'|') FROM gedaechtnis_themen"),
              "1:Allgemein:1|2:Reise:1|3:Umzug:1");
    EXPECT_EQ(text("SELECT group_concat(gespraech||'>'||thema,'|') FROM gespraech_themen"),
              "1>1|2>2|3>2");
    // The rule that existed before the memory gets one version with the event übernommen and
    // conversation 0, so its history has a starting point before the first change.
    EXPECT_EQ(text("SELECT group_concat(id||':'||vorgang||':'||gespraech) FROM wissen_versionen"),
              "1:übernommen:0");
    EXPECT_EQ(text("SELECT kreis FROM wissen"), "1");
    // Messages written before the index existed must be found after the migration. The word rom
    // occurs in message 1 and kisten in message 2.
    EXPECT_EQ(text("SELECT group_concat(rowid) FROM gedaechtnis_suche WHERE gedaechtnis_suche "
                   "MATCH 'rom OR kisten'"),
              "1,2");

    // Opening an up-to-date file must write nothing. The dump holds the schema and the rows of the
    // tables, so a second topic, a repeated übernommen version or a refilled index would show as a
    // difference.
    const auto vorher = abzug(v);
    auto zweites = mitarbeiter_db_oeffnen(ordner.pfad());
    ASSERT_TRUE(zweites);
    EXPECT_EQ(abzug(zweites->verbindung), vorher);

    // The history triggers write from now on.
    ASSERT_TRUE(v.stapel("UPDATE wissen SET text='Knapp antworten'"));
    // One update adds exactly one version. A doubled trigger would give geändert twice, a lacking
    // one would leave only übernommen.
    EXPECT_EQ(text("SELECT group_concat(vorgang) FROM wissen_versionen"), "übernommen,geändert");
}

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
    // The real memory step runs first and succeeds, then the second step fails. This order shows
    // that the work of an earlier successful step is undone too, and not just that of the failing
    // one.
    const std::array<Schemaschritt, 2> schritte{
        Schemaschritt(&k::gedaechtnis_schema),
        Schemaschritt([](store::Verbindung&) -> k::Ergebnis<void> {
            return std::unexpected(k::Mitarbeiterfehler("kaputt"));
        })};
    auto r = mitarbeiter_db_oeffnen(ordner.pfad(), schritte);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text, "kaputt");
    // The file is reopened with no steps, so this opening cannot create the memory itself. A table
    // or row left behind by the failed attempt would therefore be seen in the dump.
    auto wieder = mitarbeiter_db_oeffnen(ordner.pfad(), {});
    ASSERT_TRUE(wieder);
    EXPECT_EQ(abzug(wieder->verbindung), vorher);
}

TEST(Gedaechtnisrevision, LesenUndMelden) {
    struct Fall {
        const char* gespeichert;
        std::int64_t gelesen;
        const char* danach;
    };
    // The stored text counts only if the whole of it is a signed decimal number that fits 64 bits.
    // So +41 reads as 41, while a trailing blank, a lone sign, an empty text and twenty nines read
    // as 0. The next report stores the value read plus one: -3 becomes -2, and abc becomes 1.
    const Fall faelle[] = {{"+41", 41, "42"},
                           {"abc", 0, "1"},
                           {"", 0, "1"},
                           {"7 ", 0, "1"},
                           {"-3", -3, "-2"},
                           {"+", 0, "1"},
                           {"99999999999999999999", 0, "1"}};
    for (const auto& f : faelle) {
        // Each case gets a fresh file, because the report below changes the revision and would
        // carry over into the next case.
        Ablage a;
        ASSERT_TRUE(meta_schreiben(a.db, "gedaechtnisRevision", f.gespeichert));
        EXPECT_EQ(revision(a), f.gelesen) << f.gespeichert;
        ASSERT_TRUE(k::gedaechtnis_geaendert_melden(a.db.verbindung, 1));
        EXPECT_EQ(a.text("SELECT wert FROM meta WHERE id='gedaechtnisRevision'"), f.danach);
    }
    Ablage a;
    EXPECT_EQ(revision(a), 0);
    {
        // Two reports inside one transaction count twice, so the second must see the uncommitted
        // value of the first. The revision goes from 0 to 2.
        auto t = store::Transaktion::beginnen(a.db.verbindung);
        ASSERT_TRUE(k::gedaechtnis_geaendert_melden(a.db.verbindung, 1));
        ASSERT_TRUE(k::gedaechtnis_geaendert_melden(a.db.verbindung, 1));
        ASSERT_TRUE(t->commit());
    }
    EXPECT_EQ(revision(a), 2);
    {
        // The transaction is left without a commit, so its destructor undoes the report for
        // conversation 2. Revision and activity row must vanish together: the revision stays 2,
        // and the one activity row left is that of conversation 1, shared by its two reports.
        auto t = store::Transaktion::beginnen(a.db.verbindung);
        ASSERT_TRUE(k::gedaechtnis_geaendert_melden(a.db.verbindung, 2));
    }  // rolled back
    EXPECT_EQ(revision(a), 2);
    EXPECT_EQ(a.zahl("SELECT count(*) FROM gedaechtnis_aktivitaet"), 1);
}

TEST(Gespraechsthema, FortsetzenBleibtImThema) {
    Ablage a;
    // The command body of a new conversation that continues conversation 1.
    auto neu = gespraech_neu(a.ordner.pfad(), "  Weiter  ", 1);
    ASSERT_TRUE(neu) << neu.error();
    // The new conversation takes over topic 1 from the conversation it continues instead of
    // getting a topic of its own.
    EXPECT_EQ(a.zahl("SELECT thema FROM gespraech_themen WHERE gespraech=" + std::to_string(*neu)),
              1);
    // The title is stored without its surrounding blanks, the time is set and the conversation is
    // not archived.
    EXPECT_EQ(a.text("SELECT titel||'|'||(zeit>0)||'|'||archiviert FROM gespraeche WHERE id=" +
                     std::to_string(*neu)),
              "Weiter|1|0");
    // Creating the conversation in a topic counts as one change of the memory. It is reported for
    // conversation 1, the one that is continued, and not for the new one.
    EXPECT_EQ(revision(a), 1);
    EXPECT_EQ(a.zahl("SELECT gespraech FROM gedaechtnis_aktivitaet"), 1);
    EXPECT_EQ(*k::gespraech_thema_json(a.db.verbindung, *neu),
              *k::gespraech_thema_json(a.db.verbindung, 1));
    EXPECT_EQ(*k::gespraech_thema_json(a.db.verbindung, 1),
              json({{"id", 1}, {"titel", "Allgemein"}}));

    fremder_kreis(a);
    // The refusal must leave no trace: still two conversations, and the revision still at 1. A
    // conversation without a topic would be the result if the insert survived the failed link.
    auto fremd = gespraech_im_thema_anlegen(a.db, "Noch eins", 78);
    ASSERT_FALSE(fremd);
    EXPECT_EQ(fremd.error().text, k::kFremderKreis);
    EXPECT_EQ(a.zahl("SELECT count(*) FROM gespraeche"), 2);
    EXPECT_EQ(revision(a), 1);
}

TEST(Gespraechsthema, VerbindenPrueftKreisUndOffeneArbeit) {
    Ablage a;
    // Topic 2 stays in circle 1 and may be linked to conversation 1. Topic 3 moves to circle 2,
    // which has the same owner as circle 1, so its refusal is kAndererKreis and not kFremderKreis.
    a.sql(
        "INSERT INTO gespraeche(id,titel,zeit) VALUES(2,'Zwei',0),(3,'Drei',0);"
        "INSERT INTO gedaechtnis_themen(id,titel) VALUES(2,'Zwei'),(3,'Drei');"
        "INSERT INTO gespraech_themen VALUES(2,2),(3,3);"
        "INSERT INTO gedaechtnis_kreise VALUES(2,'Andere',(SELECT wert FROM meta WHERE "
        "id='gedaechtnisEigentuemer'));UPDATE gedaechtnis_themen SET kreis=2 WHERE id=3;");
    auto& v = a.db.verbindung;
    EXPECT_EQ(k::thema_verbinden(v, 1, 99).error().text, k::kThemaFehlt);
    EXPECT_EQ(k::thema_verbinden(v, 1, 3).error().text, k::kAndererKreis);
    // A job that is paused or waiting for a stage still counts as open and blocks the change of
    // topic, just like a running one would hold on to its context. Only after fertig does the same
    // call succeed.
    const auto arbeit = *arbeit_einreihen(a.db, "chat", json::object(), 1);
    for (const char* status : {"pausiert", "stage_wait"}) {
        ASSERT_TRUE(arbeit_status_setzen(a.db, arbeit, status));
        EXPECT_EQ(k::thema_verbinden(v, 1, 2).error().text, k::kOffeneArbeit) << status;
    }
    EXPECT_EQ(revision(a), 0);
    ASSERT_TRUE(arbeit_status_setzen(a.db, arbeit, "fertig"));
    // The saved context state of conversation 1 still speaks of topic 1. Linking to another topic
    // must drop it, otherwise the conversation would go on with the state of the topic it left.
    ASSERT_TRUE(meta_schreiben(a.db, "kontextStand:1", R"({"thema":1})"));
    ASSERT_TRUE(k::thema_verbinden(v, 1, 2));
    EXPECT_EQ(a.zahl("SELECT thema FROM gespraech_themen WHERE gespraech=1"), 2);
    EXPECT_EQ(revision(a), 1);
    EXPECT_EQ(a.text("SELECT wert FROM meta WHERE id='kontextStand:1'"), "");
    fremder_kreis(a);
    // By now conversation 1 is linked to topic 2 and no job is open, so the changed owner alone is
    // the reason for this refusal.
    EXPECT_EQ(k::thema_verbinden(v, 1, 2).error().text, k::kFremderKreis);
}

// Linking reads before it writes. While another connection holds the write lock and finishes
// the open job, the link waits for it and then sees the job finished, instead of failing with
// a locked database or refusing on the old state.
TEST(Gespraechsthema, VerbindenWartetAufEineAndereSchreibendeVerbindung) {
    Ablage a;
    a.sql("INSERT INTO gedaechtnis_themen(id,titel) VALUES(2,'Zwei')");
    const auto arbeit = *arbeit_einreihen(a.db, "chat", json::object(), 1);
    // The lock has to be held by a second connection to the same file, as SQLite does not make a
    // connection wait for its own write lock.
    auto andere = a.oeffnen();
    // An immediate transaction takes the write lock at once and not at the first write. From here
    // until the commit no other connection can write, while the job is already set to finished but
    // not yet visible to them.
    auto sperre =
        store::Transaktion::beginnen(andere.verbindung, store::Transaktion::Art::Immediate);
    ASSERT_TRUE(sperre);
    ASSERT_TRUE(
        andere.verbindung.ausfuehren("UPDATE arbeit SET status='fertig' WHERE id=?", arbeit));
    // The flag only shows that the thread has started, not that it has reached the lock. Both
    // orders must end in success: waiting for the commit, or arriving after it. The connection
    // a.db is used by the thread alone until the join.
    std::atomic<bool> gestartet = false;
    k::Ergebnis<void> ergebnis;
    std::thread t([&] {
        gestartet = true;
        ergebnis = k::thema_verbinden(a.db.verbindung, 1, 2);
    });
    while (!gestartet) std::this_thread::yield();
    ASSERT_TRUE(sperre->commit());
    // The join orders the plain variable ergebnis between the two threads. Reading it before this
    // line would be a data race.
    t.join();
    ASSERT_TRUE(ergebnis) << ergebnis.error();
    EXPECT_EQ(a.zahl("SELECT thema FROM gespraech_themen WHERE gespraech=1"), 2);
}

TEST(Analyse, AbweichendeAussageWirdKonfliktUndVerwendeteVersionBrauchtPruefung) {
    Ablage a;
    auto& v = a.db.verbindung;
    const auto m1 = nutzer(a, "Das Budget von Projekt Ärztin liegt bei 5000 Euro.");
    // The key arrives with capitals, an umlaut and a trailing blank and is stored as
    // projekt-ärztin/budget. Lower-casing must cover the umlaut here, or the second analysis
    // below, which writes the key in lower case, would open a new entry instead of finding this
    // one.
    ASSERT_TRUE(analysieren(a, m1, {thema("Budget")},
                            {fakt("Projekt-ÄRZTIN/Budget ", "Budget 5000 Euro",
                                  "Budget von Projekt Ärztin liegt bei 5000 Euro")}));
    EXPECT_EQ(a.text("SELECT schluessel FROM gedaechtnis_erinnerungen"), "projekt-ärztin/budget");
    EXPECT_EQ(revision(a), 1);
    // The list carries care and order along with each statement. A single uncontested statement
    // from the chat is aus_chat, is no contradiction and bears the plain hint kAbgeleitet.
    auto liste = *k::erinnerungen_des_themas(v, 1);
    ASSERT_EQ(liste.size(), 1u);
    EXPECT_EQ(liste[0]["nummer"], 1);
    EXPECT_EQ(liste[0]["widerspruch"], false);
    EXPECT_EQ(liste[0]["hinweis"], k::kAbgeleitet);
    EXPECT_EQ(liste[0]["pflege"]["zustand"], "aus_chat");
    EXPECT_EQ(liste[0]["einordnung"],
              json({{"art", "fakt"},
                    {"zustand", "aktiv"},
                    {"hinweis", "Belegte Aussage, kein unabhängiger Wahrheitsnachweis."}}));
    EXPECT_EQ(a.text("SELECT quelle FROM gedaechtnis_ordnung_verlauf"), "KI-Zuordnung");

    const auto job = *arbeit_einreihen(a.db, "chat", json::object(), 1);
    // Recording the same references for the same job twice must be harmless: the second call finds
    // the row and adds none.
    ASSERT_TRUE(k::bezuege_erfassen(v, 1, "arbeit", job, liste));
    ASSERT_TRUE(k::bezuege_erfassen(v, 1, "arbeit", job, liste));
    EXPECT_EQ(a.zahl("SELECT count(*) FROM gedaechtnis_bezuege"), 1);
    auto bedarf = *k::pruefbedarf_ermitteln(v, 1, "arbeit", job, liste);
    EXPECT_EQ(bedarf["noetig"], false);
    EXPECT_EQ(bedarf["bezugErfasst"], true);

    const auto m2 = nutzer(a, "Neu: das Budget ist 7000 Euro.");
    // The same key with another text does not overwrite. It adds version 2 and an open conflict,
    // while aktuell stays at 1, so the old statement holds until somebody decides. The topic is
    // written budget this time and still lands in the existing thread.
    ASSERT_TRUE(analysieren(
        a, m2, {thema("budget")},
        {fakt("projekt-ärztin/budget", "Budget 7000 Euro", "das Budget ist 7000 Euro")}));
    EXPECT_EQ(a.text("SELECT group_concat(nummer) FROM gedaechtnis_versionen"), "1,2");
    EXPECT_EQ(a.zahl("SELECT count(*) FROM gedaechtnis_faeden"), 1);  // ASCII case folds
    EXPECT_EQ(a.text("SELECT status||'|'||grund FROM gedaechtnis_konflikte"),
              "offen|Abweichende Aussage: laut Nachricht");
    EXPECT_EQ(a.zahl("SELECT aktuell FROM gedaechtnis_erinnerungen"), 1);
    liste = *k::erinnerungen_des_themas(v, 1);
    ASSERT_EQ(liste.size(), 2u);
    EXPECT_EQ(liste[0]["version"], 2);  // newest first
    // The contradiction is marked on both statements, since neither side is settled. The state
    // differs: only the statement that is not the current version is a gegenbehauptung and asks
    // for another check.
    for (const auto& s : liste) EXPECT_EQ(s["widerspruch"], true);
    EXPECT_EQ(liste[0]["pflege"]["zustand"], "gegenbehauptung");
    EXPECT_EQ(liste[0]["hinweis"], k::kErneutPruefen);
    EXPECT_EQ(liste[1]["pflege"]["zustand"], "aus_chat");
    // The job used version 1 before the conflict came up. Its recorded reference has not changed,
    // but checked against the new list it now needs a review, with the open contradiction as the
    // single reason.
    bedarf = *k::pruefbedarf_ermitteln(v, 1, "arbeit", job, liste);
    EXPECT_EQ(bedarf["noetig"], true);
    EXPECT_EQ(
        bedarf["gruende"],
        json::parse(
            R"([{"erinnerung":1,"grund":"Eine verwendete Erinnerung enthält einen offenen Widerspruch."}])"));
    // The group collects the statements of one memory from a list already read. For memory 9,
    // which the list does not hold, there is no group at all, not an empty one.
    const auto gruppe = k::erinnerung_versionsgruppe(liste, 1);
    ASSERT_TRUE(gruppe);
    EXPECT_EQ((*gruppe)["aussagen"].size(), 2u);
    EXPECT_EQ((*gruppe)["widerspruch"], true);
    EXPECT_FALSE(k::erinnerung_versionsgruppe(liste, 9));

    // The same statement again adds nothing but the analysed mark and the revision.
    const auto m3 = nutzer(a, "Budget 7000 Euro, wie gesagt.");
    // The leading blank is trimmed before comparing, so the text equals version 2 and gives no
    // third version. The message still counts as analysed, which takes the analyses to 3 and the
    // revision from 2 to 3.
    ASSERT_TRUE(
        analysieren(a, m3, {thema("Budget")},
                    {fakt("projekt-ärztin/budget", " Budget 7000 Euro", "Budget 7000 Euro")}));
    EXPECT_EQ(a.zahl("SELECT count(*) FROM gedaechtnis_versionen"), 2);
    EXPECT_EQ(a.zahl("SELECT count(*) FROM gedaechtnis_analysen"), 3);
    EXPECT_EQ(revision(a), 3);
    // A second call for the same message succeeds and changes nothing.
    ASSERT_TRUE(analysieren(a, m3, {thema("Budget")}, json::array()));
    EXPECT_EQ(revision(a), 3);
}

TEST(Analyse, SicherheitSperreUndAuswahl) {
    Ablage a;
    auto& v = a.db.verbindung;
    const auto m1 = nutzer(a, "Ziel: Umzug im Mai. Budget 100.");
    // 0.79 is ignored, 0.8 used.
    ASSERT_TRUE(analysieren(a, m1, {thema("Budget", 0.8), thema("Umzug", 0.79)},
                            {fakt("umzug/monat", "Mai", "Umzug im Mai", 0.79),
                             fakt("budget/hoehe", "100", "Budget 100", 0.8)}));
    // Topic and fact are filtered each by their own certainty. Umzug at 0.79 gives no thread and
    // the fact umzug/monat no entry, while 0.8 is just enough for both Budget items.
    EXPECT_EQ(a.text("SELECT group_concat(titel) FROM gedaechtnis_faeden"), "Budget");
    EXPECT_EQ(a.text("SELECT group_concat(schluessel) FROM gedaechtnis_erinnerungen"),
              "budget/hoehe");
    const auto m2 = nutzer(a, "Budget 200.");
    // The caller offered entry 2, but the fact refers to entry 1. A reference outside the offered
    // selection is refused even though the entry exists in the same topic.
    const std::array<std::int64_t, 1> angeboten{2};
    auto r = analysieren(a, m2, {thema("Budget")},
                         {fakt("budget/hoehe", "200", "Budget 200", 0.9, 1)}, angeboten);
    EXPECT_EQ(r.error().text, k::kAusserhalbAuswahl);
    const std::array<std::int64_t, 1> richtig{1};
    // With bestehend at 1 the entry is taken by its number and the key anders/schluessel is
    // disregarded. The text 200 differs from the stored 100, so the conflict arises at entry 1 and
    // no new entry appears.
    ASSERT_TRUE(analysieren(a, m2, {thema("Budget")},
                            {fakt("anders/schluessel", "200", "Budget 200", 0.9, 1)}, richtig));
    EXPECT_EQ(a.zahl("SELECT count(*) FROM gedaechtnis_konflikte"), 1);  // kept its own key

    // A locked entry is never changed: found by key it is skipped, referenced it is refused.
    a.sql("UPDATE gedaechtnis_erinnerungen SET gesperrt=1");
    const auto vorher = a.zahl("SELECT count(*) FROM gedaechtnis_versionen");
    const auto m3 = nutzer(a, "Budget 300.");
    // The analysis as a whole succeeds, only the fact for the locked entry is dropped. No version
    // is added and, as the entry is still found by its key, no second entry with that key is made
    // either.
    ASSERT_TRUE(analysieren(a, m3, {thema("Budget")}, {fakt("budget/hoehe", "300", "Budget 300")}));
    EXPECT_EQ(a.zahl("SELECT count(*) FROM gedaechtnis_versionen"), vorher);
    const auto m4 = nutzer(a, "Budget 400.");
    // Naming the locked entry directly is an error and not a skip, even though the selection
    // offered it.
    r = analysieren(a, m4, {thema("Budget")}, {fakt("x/y", "400", "Budget 400", 0.9, 1)}, richtig);
    EXPECT_EQ(r.error().text, k::kPasstNichtZumThema);
    EXPECT_TRUE(k::erinnerungen_des_themas(v, 1)->empty());
}

// Every refusal leaves the memory exactly as it was.
TEST(Analyse, SchlechteEingabeSchreibtNichts) {
    Ablage a;
    const auto m = nutzer(a, "Budget 100 Euro.");
    // Builds the fact list of the cases below, which differ only in the quote. The quote is the
    // evidence and is looked for in the message exactly as given.
    const auto f = [](std::string_view zitat) {
        return json::array({fakt("budget/hoehe", "100", zitat)});
    };
    // All of these have a certainty of 0.1 and would be ignored anyway. That five topics and nine
    // facts are refused all the same shows that the limits count what was sent, before the filter
    // by certainty.
    json fuenf = json::array(), neun = json::array();
    for (int i = 0; i < 5; ++i) fuenf.push_back(thema("T" + std::to_string(i), 0.1));
    for (int i = 0; i < 9; ++i) neun.push_back(fakt("k" + std::to_string(i), "x", "Budget", 0.1));
    json ungueltig = f("Budget");
    // The certainty must lie within its range; 1.5 refuses the whole analysis instead of being cut
    // down to 1.
    ungueltig[0]["sicherheit"] = 1.5;
    struct Fall {
        json themen;
        json fakten;
        std::string_view fehler;
    };
    // Some cases need a closer look. The quote with a leading blank fails because the message
    // begins with Budget and the quote is not trimmed. A blank title is refused even at 0.1. With
    // the topic at 0.79 the topic is dropped, and the fact at 0.9 is left without one, which is an
    // error.
    const Fall faelle[] = {
        {fuenf, json::array(), k::kZuViele},
        {json::array({thema("Budget")}), neun, k::kZuViele},
        {json::array({thema("Budget")}), f("Budget 200"), k::kOhneBeleg},
        {json::array({thema("Budget")}), f(" Budget"), k::kOhneBeleg},
        {json::array({thema("   ", 0.1)}), json::array(), k::kThemaUngueltig},
        {json::array({thema(std::string(121, 'x'))}), json::array(), k::kThemaUngueltig},
        {json::array({thema("Budget", 0.79)}), f("Budget"), k::kOhneThema},
        {json::array({thema("Budget")}), ungueltig, k::kSicherheitUngueltig},
    };
    const auto vorher = abzug(a.db.verbindung);
    for (const auto& fall : faelle) {
        auto r = analysieren(a, m, fall.themen, fall.fakten);
        ASSERT_FALSE(r) << fall.fehler;
        EXPECT_EQ(r.error().text, fall.fehler);
        // Each call of the helper queues a job, and that row would make the dumps differ. With it
        // removed, a remaining difference must come from the refused analysis.
        a.sql("DELETE FROM arbeit");
        EXPECT_EQ(abzug(a.db.verbindung), vorher) << fall.fehler;
    }
    // A changed revision or a cancelled job discards the result.
    const auto arbeit = *arbeit_einreihen(a.db, "analyse", json::object(), 1);
    // The stored revision is 0, the job claims to have started from 5. The result was thus derived
    // from another state of the memory and is discarded, though job and message are in order.
    const k::Analyseauftrag alt{.nachricht = m, .arbeit = arbeit, .revision = 5, .modell = "m"};
    EXPECT_EQ(k::analyse_erfassen(a.db.verbindung, 1, alt, {}).error().text, k::kAnalyseVeraltet);
    ASSERT_TRUE(arbeit_status_setzen(a.db, arbeit, "abgebrochen"));
    // Now the revision fits, but the job has been cancelled while the analysis was under way. It
    // gives the same error as an outdated revision.
    const k::Analyseauftrag weg{.nachricht = m, .arbeit = arbeit, .revision = 0, .modell = "m"};
    EXPECT_EQ(k::analyse_erfassen(a.db.verbindung, 1, weg, {}).error().text, k::kAnalyseVeraltet);
    // The boundary equals the id of the message. A message at the boundary counts as removed, not
    // only those before it.
    a.sql("INSERT INTO gedaechtnis_bereinigt VALUES(1," + std::to_string(m) + ",0)");
    EXPECT_EQ(analysieren(a, m, json::array(), json::array()).error().text, k::kNachrichtEntfernt);
    // Without this the clean-up boundary would still be in force and the foreign circle below
    // could not be told apart from it.
    a.sql("DELETE FROM gedaechtnis_bereinigt");
    fremder_kreis(a);
    EXPECT_EQ(analysieren(a, m, json::array(), json::array()).error().text, k::kFremderKreis);
    // Adding up the three counts suffices, as the sum is 0 only if none of the tables got a row.
    EXPECT_EQ(a.zahl("SELECT (SELECT count(*) FROM gedaechtnis_analysen)+(SELECT count(*) FROM "
                     "gedaechtnis_faeden)+(SELECT count(*) FROM gedaechtnis_versionen)"),
              0);
    EXPECT_EQ(revision(a), 0);
}

TEST(Analyse, LeserDerModellantwort) {
    // A complete fact without its braces, so the cases can append one more member. It writes the
    // certainty as the integer 1, which must read as 1.0.
    const std::string f =
        R"("thema":"T","schluessel":"k","text":"t","zitat":"z","bestehend":0,"sicherheit":1,"begruendung":"")";
    struct Fall {
        std::string fakt;
        bool gelesen;
    };
    // The member art may be absent or one of the known names in lower case; Ziel with a capital is
    // refused, and so is an unknown member. A lacking begruendung is refused although it may be
    // empty. For bestehend an integer is required, so 4.0 does not read.
    const Fall faelle[] = {
        {"{" + f + "}", true},
        {"{" + f + R"(,"art":"ziel"})", true},
        {"{" + f + R"(,"art":"Ziel"})", false},
        {"{" + f + R"(,"quelle":"x"})", false},
        {R"({"thema":"T","schluessel":"k","text":"t","zitat":"z","bestehend":0,"sicherheit":1})",
         false},
        {R"({"thema":"T","schluessel":"k","text":"t","zitat":"z","bestehend":4.0,"sicherheit":1,"begruendung":""})",
         false},
    };
    for (const auto& fall : faelle) {
        // A title of 500 characters and a certainty of 3.5 pass the reader. It checks the shape
        // only; lengths and ranges are refused later by analyse_erfassen, as the kThemaUngueltig
        // and kSicherheitUngueltig cases show.
        auto r = core::json::from_json<k::ThemenAnalyse>(
            R"({"themen":[{"titel":")" + std::string(500, 'x') +
            R"(","sicherheit":3.5}],"fakten":[)" + fall.fakt + "]}");
        EXPECT_EQ(r.has_value(), fall.gelesen) << fall.fakt;
        if (r) {
            EXPECT_EQ(r->fakten[0].sicherheit, 1.0);
        }
    }
    // Without the member art the fact is read as the kind fakt.
    EXPECT_EQ(core::json::from_json<k::ThemenAnalyse>("{\"themen\":[],\"fakten\":[{" + f + "}]}")
                  ->fakten[0]
                  .art,
              k::Erinnerungsart::fakt);
}

TEST(Erinnerungen, NurNutzbareAussagenDesThemas) {
    Ablage a;
    auto& v = a.db.verbindung;
    const auto m1 = nutzer(a, "Farbe blau. Ort Berlin.");
    ASSERT_TRUE(
        analysieren(a, m1, {thema("Budget")},
                    {fakt("farbe", "blau", "Farbe blau"), fakt("ort", "Berlin", "Ort Berlin")}));
    EXPECT_EQ(k::erinnerungen_des_themas(v, 1)->size(), 2u);
    // The evidence in a locked section leaves the entry out.
    a.sql(
        "INSERT INTO gedaechtnis_abschnitte(gespraech,von,bis,inhalt,quelle_hash,modell,zeit,"
        "gesperrt) VALUES(1," +
        std::to_string(m1) + "," + std::to_string(m1) + ",'{}','','',0,1)");
    // Both statements have message m1 as evidence, and the locked section covers exactly that
    // message. One lock therefore takes both entries out of the list, without touching the entries
    // themselves.
    EXPECT_TRUE(k::erinnerungen_des_themas(v, 1)->empty());
    a.sql("UPDATE gedaechtnis_abschnitte SET gesperrt=0");
    // A conversation of the same topic sees them; one of another topic does not.
    auto zwei = *gespraech_im_thema_anlegen(a.db, "Zwei", 1);
    auto drei = *gespraech_anlegen(a.db, "Drei", 1);
    EXPECT_EQ(k::erinnerungen_des_themas(v, zwei)->size(), 2u);
    EXPECT_TRUE(k::erinnerungen_des_themas(v, drei)->empty());
    auto faeden = *k::faeden_des_themas(v, zwei);
    EXPECT_EQ(faeden, json::parse(R"([{"id":1,"nachrichten":1,"titel":"Budget"}])"));
    // The new threads get the ids 2 and 3. Thread 2 has no messages and is listed with a count of
    // 0. Thread 3 is an alias of thread 1, so it disappears from the list and its id resolves to
    // 1.
    a.sql(
        "INSERT INTO gedaechtnis_faeden(gespraech,titel) VALUES(1,'Leer'),(1,'Weg');"
        "INSERT INTO gedaechtnis_faden_alias VALUES(3,1)");
    faeden = *k::faeden_des_themas(v, 1);
    EXPECT_EQ(faeden.size(), 2u);
    EXPECT_EQ(faeden[1], json::parse(R"({"id":2,"nachrichten":0,"titel":"Leer"})"));
    EXPECT_EQ(*k::faden_aufloesen(v, 1, 3), 1);
    // Order and caveat by kind.
    ASSERT_TRUE(k::ki_einordnung_eintragen(v, 5, k::Erinnerungsart::aufgabe));
    // The first order entered by the AI stands. The later call succeeds but changes neither the
    // kind nor the history, which keeps its one row for memory 5.
    ASSERT_TRUE(k::ki_einordnung_eintragen(v, 5, k::Erinnerungsart::ziel));  // stays aufgabe
    EXPECT_EQ(a.zahl("SELECT count(*) FROM gedaechtnis_ordnung_verlauf WHERE erinnerung=5"), 1);
    // The three entries show where the memory number comes from. The first has the integer 7, for
    // which no order is stored, so it is fakt. In the second the text "7" is no integer and id 5
    // is used, giving aufgabe. The third has only 2.5 and ends the call with an error.
    json eintraege =
        json::parse(R"([{"erinnerung":7,"id":5},{"erinnerung":"7","id":5},{"id":2.5}])");
    EXPECT_EQ(k::einordnung_anfuegen(v, 1, eintraege).error().text, k::kErinnerungsIdFehlt);
    // The entries are changed in place one after the other. When the third fails, the first two
    // have already been given their order, so a caller must not take a failed call to mean an
    // unchanged list.
    EXPECT_EQ(eintraege[0]["einordnung"]["art"], "fakt");
    EXPECT_EQ(eintraege[1]["einordnung"]["art"], "aufgabe");
    fremder_kreis(a);
    for (auto r : {k::erinnerungen_des_themas(v, 1), k::faeden_des_themas(v, 1),
                   k::zugriffskreise_json(v, 1)})
        EXPECT_EQ(r.error().text, k::kFremderKreis);
}

TEST(Abschnitte, VerdichtungSpeichernUndVerwerfen) {
    Ablage a;
    auto& v = a.db.verbindung;
    // The boundary is set before the messages are inserted, so of the eight messages 1 and 2 count
    // as removed and the history starts at 3.
    a.sql("INSERT INTO gedaechtnis_bereinigt VALUES(1,2,0)");
    for (int i = 1; i <= 8; ++i)
        ASSERT_TRUE(nachricht_einfuegen(a.db, i % 2 ? "nutzer" : "assistent",
                                        "Nachricht " + std::to_string(i), i));
    // Gives the section something to refer to: memory 1 in version 1, with message 3 as its
    // evidence.
    ASSERT_TRUE(analysieren(a, 3, {thema("Budget")}, {fakt("n", "drei", "Nachricht 3")}));
    const auto verlauf = *k::gespraechsverlauf_laden(v, 1, std::nullopt, {});
    ASSERT_EQ(verlauf.size(), 6u);
    EXPECT_EQ(verlauf[0],
              json({{"id", 3}, {"rolle", "nutzer"}, {"text", "Nachricht 3"}, {"zeit", 3}}));
    // A condensation must name the messages of the loaded history completely and in their order,
    // and each note must rest on messages among them. This is the valid form; the cases below each
    // spoil one part of it.
    const k::Verdichtung verdichtung{.zusammenfassung = "Es ging um Zahlen.",
                                     .behandelteNachrichten = {3, 4, 5, 6, 7, 8},
                                     .notizen = {{"fakt", "Drei kam zuerst", {3}}}};
    // What the condensation was based on: the position up to which the history was condensed, and
    // the revision. Both are compared again on saving, as time may pass between reading and
    // saving.
    const k::Verdichtungsstand gelesen{
        .stand = 0, .revision = revision(a), .modell = "m", .zeit = 9};

    auto falsch = verdichtung;
    // The same six numbers, but with 3 and 4 swapped. The comparison goes by order, so a complete
    // set in another order does not count as covered.
    falsch.behandelteNachrichten = {4, 3, 5, 6, 7, 8};
    EXPECT_EQ(k::abschnitt_speichern(v, 1, verlauf, falsch, gelesen, {}).error().text,
              k::kNichtAbgedeckt);
    falsch = verdichtung;
    // The kind of a note is compared exactly, the capital letter is enough for a refusal.
    falsch.notizen[0].art = "Fakt";
    EXPECT_EQ(k::abschnitt_speichern(v, 1, verlauf, falsch, gelesen, {}).error().text,
              k::kOhneOriginalbeleg);
    falsch = verdichtung;
    // Message 2 exists but lies before the loaded range, so it cannot serve as evidence for a note
    // of this section.
    falsch.notizen[0].belege = {2};
    EXPECT_EQ(k::abschnitt_speichern(v, 1, verlauf, falsch, gelesen, {}).error().text,
              k::kOhneOriginalbeleg);
    auto geaendert = verlauf;
    // The ids still fit, only one text differs from what is stored. Saving compares the history
    // with the originals, so that no summary is stored for messages that read differently by now.
    geaendert[2]["text"] = "anders";
    EXPECT_EQ(k::abschnitt_speichern(v, 1, geaendert, verdichtung, gelesen, {}).error().text,
              k::kVerlaufGeaendert);
    // An open chat job works on message 8, which lies in the range 3 to 8. As long as it is open,
    // the section must not swallow the message it is answering. The same call passes once the job
    // is finished.
    const auto chat = *arbeit_einreihen(a.db, "chat", json{{"nachricht", 8}}, 1);
    EXPECT_EQ(*k::offene_chat_grenze(v, 1), 8);
    EXPECT_EQ(k::abschnitt_speichern(v, 1, verlauf, verdichtung, gelesen, {}).error().text,
              k::kVerlaufGeaendert);
    ASSERT_TRUE(arbeit_status_setzen(a.db, chat, "fertig"));
    EXPECT_EQ(a.zahl("SELECT count(*) FROM gedaechtnis_abschnitte"), 0);

    ASSERT_TRUE(k::abschnitt_speichern(v, 1, verlauf, verdichtung, gelesen, {}));
    // The summary also becomes a message of its own, of role zusammenfassung. A fixed paragraph is
    // appended to it that names the range and says that the originals remain.
    EXPECT_EQ(a.text("SELECT text FROM nachrichten WHERE rolle='zusammenfassung'"),
              "Es ging um Zahlen.\n\nVerdichteter Abschnitt: Nachrichten 3–8. Originale bleiben "
              "im Themenarchiv; spätere Runden bleiben im Arbeitskontext.");
    // The hash of the sources has 64 characters, the length of a SHA-256 in hex.
    EXPECT_EQ(a.text("SELECT von||'-'||bis||'|'||modell||'|'||length(quelle_hash) FROM "
                     "gedaechtnis_abschnitte"),
              "3-8|m|64");
    // The content is compared as text and not as JSON, so the order of the members is part of what
    // is checked.
    EXPECT_EQ(
        a.text("SELECT inhalt FROM gedaechtnis_abschnitte"),
        R"({"zusammenfassung":"Es ging um Zahlen.","behandelteNachrichten":[3,4,5,6,7,8],"notizen":[{"art":"fakt","text":"Drei kam zuerst","belege":[3]}]})");
    // Message 3 is the evidence of memory 1, so the section is recorded as resting on version 1 of
    // it. Through this a later conflict at that memory can mark the summary for review.
    EXPECT_EQ(a.text("SELECT art||':'||erinnerung||':'||version FROM gedaechtnis_bezuege"),
              "abschnitt:1:1");
    // Storing a section is not a change of the memory statements and leaves the revision alone.
    // Other work that started from this revision is thus not discarded.
    EXPECT_EQ(revision(a), gelesen.revision);
    // The condensed position moves to the end of the section. The next history starts after it and
    // is empty here. For the same reason the repeated call fails: it still claims position 0,
    // while 8 is stored.
    EXPECT_EQ(*k::verdichtet_bis(v, 1), 8);
    EXPECT_TRUE(k::gespraechsverlauf_laden(v, 1, std::nullopt, {})->empty());
    EXPECT_EQ(k::abschnitt_speichern(v, 1, verlauf, verdichtung, gelesen, {}).error().text,
              k::kVerdichtungVeraltet);
}

TEST(Bezuege, KontextLesenAkteUndAbgeleiteteBezuegeEinesAbschnitts) {
    Ablage a;
    auto& v = a.db.verbindung;
    const auto m = nutzer(a, "Farbe blau.");
    ASSERT_TRUE(analysieren(a, m, {thema("Budget")}, {fakt("farbe", "blau", "Farbe blau")}));
    const auto job = *arbeit_einreihen(a.db, "chat", json::object(), 1);
    a.sql(
        "INSERT INTO gedaechtnis_abschnitte(id,gespraech,von,bis,inhalt,quelle_hash,modell,zeit) "
        "VALUES(3,1," +
        std::to_string(m) + "," + std::to_string(m) + ",'{}','','',0)");
    const auto zeilen = *k::erinnerungen_des_themas(v, 1);
    // Nothing recorded for the section: it rests on the memory whose evidence it covers.
    auto bedarf = *k::pruefbedarf_ermitteln(v, 1, "abschnitt", 3, zeilen);
    EXPECT_EQ(bedarf["bezugErfasst"], true);
    EXPECT_EQ(bedarf["noetig"], false);
    EXPECT_EQ(bedarf["hinweis"], k::kPruefbedarfHinweis);
    // A locked section passes on no derived references, so it counts as having none recorded.
    // Unlocked again it is given its reference explicitly below.
    a.sql("UPDATE gedaechtnis_abschnitte SET gesperrt=1");
    EXPECT_EQ((*k::pruefbedarf_ermitteln(v, 1, "abschnitt", 3, zeilen))["bezugErfasst"], false);
    a.sql("UPDATE gedaechtnis_abschnitte SET gesperrt=0");
    ASSERT_TRUE(k::bezuege_erfassen(v, 1, "abschnitt", 3, zeilen));

    // Context that is no JSON is an error. The job would otherwise appear to have used nothing.
    EXPECT_FALSE(k::kontextbezuege_erfassen(v, 1, job, "{kein json"));
    const auto fremd = *gespraech_anlegen(a.db, "Anders", 1);
    // The job belongs to conversation 1. References may be recorded only under the conversation
    // that owns the item, even if the context itself is empty.
    EXPECT_EQ(k::kontextbezuege_erfassen(v, fremd, job, "{}").error().text, k::kBezugFremd);
    EXPECT_EQ(k::bezuege_erfassen(v, 1, "wiedervorlage", 1, json::array()).error().text,
              k::kBezugUnbekannt);
    // A section in the context brings its own references along.
    ASSERT_TRUE(
        k::kontextbezuege_erfassen(v, 1, job, R"({"gedaechtnis":[{"id":3,"inhalt":{}}]}  )"));
    // The context named only section 3 and no memory. The job still gets a reference, taken over
    // from the one recorded for the section. The blanks after the JSON text do not disturb the
    // reader.
    EXPECT_EQ(a.text("SELECT group_concat(art||':'||id) FROM gedaechtnis_bezuege ORDER BY art"),
              "abschnitt:3,arbeit:" + std::to_string(job));
    const json seite{{"erinnerungen", json::array({{{"aussagen", zeilen}}})}};
    // The page is handed back unchanged, so the call can sit between producing an answer and
    // returning it. Its statement was recorded for the job before, so no row is added.
    EXPECT_EQ(*k::aktenbezuege_erfassen(v, 1, job, seite), seite);
    // Version 99 is not among the statements of the topic. The recording skips it without an error
    // and returns the input as it came.
    const json gelesen{{"aussagen", json::array({{{"erinnerung", 1}, {"version", 99}}})}};
    EXPECT_EQ(*k::lesebezuege_erfassen(v, 1, job, gelesen), gelesen);
    EXPECT_EQ(a.zahl("SELECT count(*) FROM gedaechtnis_bezuege"), 2);  // 99 is not shown

    // Locked memories vanish from the topic: one reason for all of them.
    a.sql("UPDATE gedaechtnis_erinnerungen SET gesperrt=1");
    bedarf = *k::pruefbedarf_ermitteln(v, 1, "arbeit", job, *k::erinnerungen_des_themas(v, 1));
    EXPECT_EQ(
        bedarf["gruende"],
        json::parse(
            R"([{"erinnerung":null,"grund":"Eine verwendete Quelle ist nicht mehr verfügbar oder diesem Thema zugeordnet."}])"));
    // A job without any reference needs no review, but bezugErfasst at false tells it apart from
    // one whose references were checked and found in order.
    const auto ohne = *arbeit_einreihen(a.db, "chat", json::object(), 1);
    bedarf = *k::pruefbedarf_ermitteln(v, 1, "arbeit", ohne, zeilen);
    EXPECT_EQ(bedarf["noetig"], false);
    EXPECT_EQ(bedarf["bezugErfasst"], false);
}

// The topic file asks every item at once; each answer must be the one the item gets alone:
// recorded references in their order, then a section's derived ones, the same reasons.
TEST(Bezuege, AlleAufEinmalWieEinzeln) {
    Ablage a;
    auto& v = a.db.verbindung;
    const auto m1 = nutzer(a, "Das Budget ist 5000 Euro.");
    ASSERT_TRUE(analysieren(a, m1, {thema("Budget")},
                            {fakt("budget", "Budget 5000 Euro", "Budget ist 5000 Euro")}));
    const auto m2 = nutzer(a, "Farbe blau.");
    ASSERT_TRUE(analysieren(a, m2, {thema("Budget")}, {fakt("farbe", "blau", "Farbe blau")}));
    const auto m3 = nutzer(a, "Das Budget ist 7000 Euro.");
    ASSERT_TRUE(analysieren(a, m3, {thema("Budget")},
                            {fakt("budget", "Budget 7000 Euro", "Budget ist 7000 Euro")}));
    // At this point memory 1 (budget) has version 1 from m1 and the contested version 3 from m3,
    // and memory 2 (farbe) has version 2 from m2. The references below are built on these numbers.
    const auto job = *arbeit_einreihen(a.db, "chat", json::object(), 1);
    const auto abschnitt = [&](int id, std::int64_t von, std::int64_t bis, int gesperrt) {
        a.sql("INSERT INTO gedaechtnis_abschnitte(id,gespraech,von,bis,inhalt,quelle_hash,modell,"
              "zeit,gesperrt) VALUES(" +
              std::to_string(id) + ",1," + std::to_string(von) + "," + std::to_string(bis) +
              ",'{}','','',0," + std::to_string(gesperrt) + ")");
    };
    // Section 3 covers the evidence of both memories, section 4 only the counter-claim. The locked
    // section 5 over m2 removes memory 2 from the topic, which makes references to it point at
    // something no longer shown.
    abschnitt(3, m1, m2, 0);
    abschnitt(4, m3, m3, 0);
    abschnitt(5, m2, m2, 1);
    const auto bezug = [&](std::string_view art, std::int64_t id, int erinnerung, int version) {
        a.sql("INSERT INTO gedaechtnis_bezuege VALUES('" + std::string(art) + "'," +
              std::to_string(id) + ",1," + std::to_string(erinnerung) + "," +
              std::to_string(version) + ")");
    };
    bezug("arbeit", job, 2, 42);  // its evidence lies in a locked section
    bezug("arbeit", job, 99, 1);  // a memory the topic never had
    bezug("arbeit", job, 1, 1);
    // Section 3 has a recorded reference and, through its range, derived ones as well. The answer
    // must join both kinds in a fixed order.
    bezug("abschnitt", 3, 2, 2);
    bezug("wiedervorlage", 7, 1, 1);
    // A later version from the same evidence: a section's derived reference stays the earliest.
    a.sql("INSERT INTO gedaechtnis_versionen(erinnerung,nummer,text,beleg,zitat,quelle,zeit) "
          "SELECT 1,9,text,beleg,zitat,quelle,9 FROM gedaechtnis_versionen WHERE erinnerung=1 "
          "ORDER BY id LIMIT 1");
    const auto zeilen = *k::erinnerungen_des_themas(v, 1);
    const k::Themenzeilen index(zeilen);
    // Section 6 and job 12345 do not exist and still get an answer. Section 3 is asked for twice,
    // first and last, so a result kept by item instead of by position would come out too short or
    // shifted.
    const std::vector<k::Pruefgegenstand> gegenstaende{
        {"abschnitt", 3}, {"arbeit", job}, {"abschnitt", 4},       {"abschnitt", 5},
        {"abschnitt", 6}, {"wiedervorlage", 7}, {"arbeit", 12'345}, {"abschnitt", 3}};
    const auto alle = k::pruefbedarf_fuer_alle(v, 1, gegenstaende, index);
    ASSERT_TRUE(alle) << alle.error().text;
    ASSERT_EQ(alle->size(), gegenstaende.size());
    std::size_t noetig = 0;
    for (std::size_t i = 0; i < gegenstaende.size(); ++i) {
        const auto& g = gegenstaende[i];
        // The single call is the measure for the joint one. Comparing position by position also
        // checks that the answers come in the order of the questions.
        EXPECT_EQ((*alle)[i], *k::pruefbedarf_ermitteln(v, 1, g.art, g.id, index))
            << g.art << " " << g.id;
        noetig += (*alle)[i]["noetig"] == true;
    }
    // The fixture reaches the reasons: the job's open conflict and its two memories the topic no
    // longer shows, listed once.
    EXPECT_GE(noetig, 3u);
    // Index 1 is the job. Of its three references, memory 1 gives the open contradiction, while
    // memory 2 and memory 99 share the reason that the source is gone. That makes two reasons, not
    // three.
    EXPECT_EQ((*alle)[1]["gruende"].size(), 2u);
}

TEST(Abschnitte, VerlaufsregelnUndSperren) {
    Ablage a;
    auto& v = a.db.verbindung;
    ASSERT_TRUE(nachricht_einfuegen(a.db, "nutzer", "Hallo", 1));
    // A rule gets the loaded history and may change it in place. It runs on the list and shows in
    // what the caller receives, here as a replaced text.
    const std::array<k::Verlaufsregel, 1> regeln{[](json& liste) -> k::Ergebnis<void> {
        for (auto& n : liste) n["text"] = "ausgeblendet";
        return {};
    }};
    EXPECT_EQ((*k::gespraechsverlauf_laden(v, 1, 1, regeln))[0]["text"], "ausgeblendet");
    a.sql(
        "INSERT INTO gedaechtnis_abschnitte(id,gespraech,von,bis,inhalt,quelle_hash,modell,zeit) "
        "VALUES(4,1,1,1,'{}','','',0),(5,1,2,2,'{}','','',0);"
        "INSERT INTO gedaechtnis_entfernt VALUES('abschnitt',5)");
    // Locking a section that is already locked succeeds and counts as a change again, so two calls
    // raise the revision to 2.
    ASSERT_TRUE(k::abschnitt_sperren(v, 4, true));
    ASSERT_TRUE(k::abschnitt_sperren(v, 4, true));
    EXPECT_EQ(revision(a), 2);
    // Section 5 still has a row, but it is marked as removed. The mark comes first, and the error
    // differs from that for section 6, which does not exist at all. Neither refusal moves the
    // revision.
    EXPECT_EQ(k::abschnitt_sperren(v, 5, false).error().text, k::kAbschnittBereinigt);
    EXPECT_EQ(k::abschnitt_sperren(v, 6, false).error().text, k::kAbschnittFehlt);
    EXPECT_EQ(revision(a), 2);
}

TEST(Objekte, GleicherWertAmGleichenOrtGleicheId) {
    Ablage a;
    auto& v = a.db.verbindung;
    // The members are written z before a, but nlohmann::json keeps object keys sorted. The stored
    // text and its hash start with a, so the order in which a caller builds the value does not
    // matter.
    const json wert{{"z", "Grüße"}, {"a", 1}};
    const auto eins = *k::objekt_speichern(v, 1, 7, 0, wert);
    // The place 7, 0 and the value decide about the id, not the conversation. The second call
    // comes from conversation 2 and still gets the first object, which keeps conversation 1.
    // Another place or another value gives a new object.
    EXPECT_EQ(*k::objekt_speichern(v, 2, 7, 0, wert), eins);
    EXPECT_NE(*k::objekt_speichern(v, 1, 7, 1, wert), eins);
    EXPECT_NE(*k::objekt_speichern(v, 1, 7, 0, json{{"a", 2}}), eins);
    EXPECT_EQ(a.text("SELECT inhalt||'|'||gespraech FROM gedaechtnis_objekte WHERE id=" +
                     std::to_string(eins)),
              R"({"a":1,"z":"Grüße"}|1)");
    EXPECT_EQ(a.text("SELECT hash FROM gedaechtnis_objekte WHERE id=" + std::to_string(eins)),
              core::sha256_hex(R"({"a":1,"z":"Grüße"})"));
}

// A connection of the data directory as `anbindungen_speichern` writes it.
app::Konfiguration anbindungen() {
    // The two connections differ only in their id, so a test can switch off or rename one and
    // leave the other as a comparison. Each has a reading tool and one whose effect is left at its
    // default.
    app::Konfiguration konf;
    for (const char* kennung : {"crm", "alt"}) {
        app::Verbindung vb{.kennung = kennung,
                           .name = "CRM",
                           .art = app::Art::crm,
                           .basisUrl = "https://crm.example/",
                           .aktiv = true};
        app::Werkzeug lesen;
        lesen.kennung = "kunde";
        lesen.aktiv = true;
        lesen.wirkung = app::Wirkung::lesen;
        lesen.beschreibung = "Liest einen Kunden";
        // The schema allows the argument id as a text and nothing else. A reference that passes
        // one more argument must be refused because of additionalProperties.
        lesen.schema = json::parse(
            R"({"type":"object","properties":{"id":{"type":"string"}},"additionalProperties":false})");
        app::Werkzeug schreiben;
        schreiben.kennung = "anlegen";
        schreiben.aktiv = true;
        schreiben.beschreibung = "Legt einen Kunden an";
        vb.werkzeuge = {lesen, schreiben};
        konf.verbindungen.push_back(vb);
    }
    return konf;
}

// A complete reference: the id 42 stands in kennung and again in the arguments at the place that
// kennungArgument points to. The two must agree. Tests take this valid form and spoil single
// fields.
app::Fachreferenz referenz(std::string anbindung, std::string werkzeug = "kunde") {
    return app::Fachreferenz{.anbindung = std::move(anbindung),
                             .werkzeug = std::move(werkzeug),
                             .objekttyp = "Kunde",
                             .kennung = "42",
                             .argumente = json{{"id", "42"}},
                             .kennungArgument = "/id",
                             .kennungPfad = "/id",
                             .wertPfad = "/stufe",
                             .erwarteterWert = "Gold"};
}

TEST(Pflege, VollstaendigkeitDerReferenz) {
    struct Wert {
        json wert;
        bool passt;
    };
    // The integer 42 and the text 42 both stand for the id 42. The floating 42.0, a list, a truth
    // value and null do not, and neither does a value that is absent, which is passed as a null
    // pointer.
    const Wert werte[] = {{42, true},    {"42", true},
                          {42.0, false}, {json::array({"42"}), false},
                          {true, false}, {nullptr, false}};
    for (const auto& w : werte)
        EXPECT_EQ(k::wert_passt_zu_kennung(&w.wert, "42"), w.passt) << w.wert;
    EXPECT_FALSE(k::wert_passt_zu_kennung(nullptr, "42"));

    // Two hundred umlauts are 400 bytes in UTF-8. That this id is accepted shows that the limit
    // counts characters and not bytes.
    std::string ue200;
    for (int i = 0; i < 200; ++i) ue200 += "ü";
    auto lang = referenz("crm");
    lang.kennung = ue200;
    lang.argumente = json{{"id", ue200}};
    EXPECT_TRUE(k::fachreferenz_pruefen(lang));
    auto mandant = referenz("crm");
    mandant.mandant = ue200.substr(0, 202);  // 101 characters, 202 bytes
    EXPECT_EQ(k::fachreferenz_pruefen(mandant).error().text, k::kReferenzInhalt);
    // A mandant on its own is not enough. It must also appear in the arguments at mandantArgument,
    // and mandantPfad must say where the answer shows it; the lines below add these parts until
    // the check passes.
    mandant.mandant = "m";
    EXPECT_EQ(k::fachreferenz_pruefen(mandant).error().text, k::kReferenzKennungen);
    mandant.argumente["m"] = "m";
    mandant.mandantArgument = "/m";
    mandant.mandantPfad = "/mandant";
    EXPECT_TRUE(k::fachreferenz_pruefen(mandant));
    auto leer = referenz("crm");
    // An empty text is a value one can expect and compare with, null means that no expected value
    // was given.
    leer.erwarteterWert = "";
    EXPECT_TRUE(k::fachreferenz_pruefen(leer));
    leer.erwarteterWert = nullptr;
    EXPECT_EQ(k::fachreferenz_pruefen(leer).error().text, k::kReferenzInhalt);

    // The setting read from the page: missing and null expiry and reference are the same.
    for (const char* text :
         {R"({"wichtig":false,"intervallTage":30})",
          R"({"wichtig":false,"intervallTage":30,"gueltigBis":null,"referenz":null})"}) {
        auto e = core::json::from_json<k::PflegeEinstellung>(text);
        ASSERT_TRUE(e) << text;
        EXPECT_FALSE(e->gueltigBis || e->referenz);
    }
    // Each of these must fail in the reader: a negative interval, 4294967296, which is one more
    // than 32 unsigned bits hold, an expiry written as a floating number, and an unknown member.
    for (const char* text : {R"({"wichtig":false,"intervallTage":-1})",
                             R"({"wichtig":false,"intervallTage":4294967296})",
                             R"({"wichtig":false,"intervallTage":30,"gueltigBis":1.7e12})",
                             R"({"wichtig":false,"intervallTage":30,"mehr":1})"})
        EXPECT_FALSE(core::json::from_json<k::PflegeEinstellung>(text)) << text;
}

TEST(Pflege, EinstellungUndZustand) {
    Ablage a;
    auto& v = a.db.verbindung;
    const auto m = nutzer(a, "Kunde 42 ist Gold.");
    ASSERT_TRUE(
        analysieren(a, m, {thema("Budget")}, {fakt("kunde/stufe", "Gold", "Kunde 42 ist Gold")}));
    // No care row is stored yet, so this shows the defaults: not important, no expiry, an interval
    // of 30 days, unchecked. Without a reference and expiry the statement counts as aus_chat and
    // needs no new check.
    auto stand = *k::pflegestand_ermitteln(v, 1, 1, 1000, std::nullopt);
    EXPECT_EQ(stand, json::parse(R"({"wichtig":false,"gueltigBis":null,"intervallTage":30,)"
                                 R"("referenz":null,"geprueftAm":null,"gepruefteVersion":0,)"
                                 R"("pruefstatus":"ungeprueft","hinweis":"","zustand":"aus_chat",)"
                                 R"("erneutPruefen":false})"));

    struct Bereich {
        std::uint32_t tage;
        std::optional<std::int64_t> bis;
        bool gespeichert;
    };
    // Both ranges are tested at their edges and one step outside. The interval runs from 1 to 3650
    // days; the expiry may be absent or run from 0 to kGueltigBisGrenze, both ends included.
    const Bereich bereiche[] = {{0, {}, false},  {3651, {}, false},
                                {1, {}, true},   {3650, {}, true},
                                {30, -1, false}, {30, k::kGueltigBisGrenze + 1, false},
                                {30, 0, true},   {30, k::kGueltigBisGrenze, true}};
    for (const auto& b : bereiche) {
        auto r = k::pflege_einstellen(v, 1, 1, {.gueltigBis = b.bis, .intervallTage = b.tage},
                                      a.ordner.pfad());
        EXPECT_EQ(r.has_value(), b.gespeichert) << b.tage;
        if (!r) {
            EXPECT_EQ(r.error().text, k::kPflegeBereichUngueltig);
        } else {
            // Storing again replaces the row of the memory. The query has no condition and would
            // show an older interval if a second row were added.
            EXPECT_EQ(a.zahl("SELECT intervall FROM gedaechtnis_pflege"), b.tage);
        }
    }
    ASSERT_TRUE(
        k::pflege_einstellen(v, 1, 1, {.gueltigBis = 5000, .intervallTage = 30}, a.ordner.pfad()));
    // The expiry is the first moment at which the statement no longer holds: at 4999 it is still
    // aus_chat, at 5000 it is abgelaufen.
    EXPECT_EQ((*k::pflegestand_ermitteln(v, 1, 1, 4999, std::nullopt))["zustand"], "aus_chat");
    stand = *k::pflegestand_ermitteln(v, 1, 1, 5000, std::nullopt);
    EXPECT_EQ(stand["zustand"], "abgelaufen");
    EXPECT_EQ(stand["erneutPruefen"], true);
    EXPECT_EQ(k::pflege_einstellen(v, 1, 9, {}, a.ordner.pfad()).error().text, k::kErinnerungFremd);
    // Memory 9 has no entry in either case. The mark left by a removal changes the answer from not
    // belonging here to cleaned, so the caller learns that it once existed.
    a.sql("INSERT INTO gedaechtnis_entfernt VALUES('erinnerung',9)");
    EXPECT_EQ(k::pflege_einstellen(v, 1, 9, {}, a.ordner.pfad()).error().text,
              k::kErinnerungBereinigt);
    // The entry has a current version but no memory number, without which no care can be looked
    // up. This is an error and not a silent default.
    json ohne = json::parse(R"([{"aktuell":1}])");
    EXPECT_EQ(k::erinnerung_pflegestand(v, ohne).error().text, k::kErinnerungOhneKennung);
}

// The list reads care and order with the statements: every member of a stored care row and
// order arrives in both statements of an entry, the contested one as a counter-claim.
TEST(Pflege, ListeTraegtGespeichertePflegeUndEinordnung) {
    Ablage a;
    auto& v = a.db.verbindung;
    const auto m1 = nutzer(a, "Budget 100.");
    ASSERT_TRUE(analysieren(a, m1, {thema("Budget")}, {fakt("budget", "100", "Budget 100")}));
    const auto m2 = nutzer(a, "Budget 200.");
    ASSERT_TRUE(analysieren(a, m2, {thema("Budget")}, {fakt("budget", "200", "Budget 200")}));
    ASSERT_TRUE(k::pflege_einstellen(
        v, 1, 1, {.wichtig = true, .gueltigBis = k::kGueltigBisGrenze, .intervallTage = 7},
        a.ordner.pfad()));
    // Written directly because the setting call does not offer these fields. The values differ
    // from the defaults, so a column that the list forgets or mixes up is noticed.
    a.sql(
        "UPDATE gedaechtnis_pflege SET hinweis='Quelle still', status='abweichend', version=1, "
        "geprueft=1234;"
        "UPDATE gedaechtnis_ordnung SET art='entscheidung', zustand='erledigt'");
    const auto liste = *k::erinnerungen_des_themas(v, 1);
    ASSERT_EQ(liste.size(), 2u);
    // The status abweichend is handed on, but without a reference it does not influence the state,
    // which stays aus_chat.
    const json pflege = {{"wichtig", true},
                         {"gueltigBis", k::kGueltigBisGrenze},
                         {"intervallTage", 7},
                         {"referenz", nullptr},
                         {"geprueftAm", 1234},
                         {"gepruefteVersion", 1},
                         {"pruefstatus", "abweichend"},
                         {"hinweis", "Quelle still"},
                         {"zustand", "aus_chat"},
                         {"erneutPruefen", false}};
    // Care belongs to the memory and is the same for both statements. Only the state and the wish
    // for a new check depend on whether the statement is the current version.
    auto gegen = pflege;
    gegen["zustand"] = "gegenbehauptung";
    gegen["erneutPruefen"] = true;
    const json einordnung = {
        {"art", "entscheidung"},
        {"zustand", "erledigt"},
        {"hinweis",
         "Belegte Entscheidung. Gültigkeit, Begründung und offene Gegenbehauptungen "
         "beachten."}};
    const auto erwartet = [&](std::int64_t version, std::int64_t nummer, std::string_view text,
                              std::int64_t beleg, std::string_view zitat, const json& stand,
                              std::string_view hinweis) {
        return json{{"erinnerung", 1},
                    {"schluessel", "budget"},
                    {"thema", "Budget"},
                    {"aktuell", 1},
                    {"version", version},
                    {"nummer", nummer},
                    {"text", text},
                    {"beleg", beleg},
                    {"zitat", zitat},
                    {"quelle", "KI-Ableitung: mock"},
                    {"widerspruch", true},
                    {"faden", 1},
                    {"hinweis", hinweis},
                    {"pflege", stand},
                    {"einordnung", einordnung}};
    };
    // The time is checked for its type only and then taken out, so that the rest of each entry can
    // be compared as a whole and an additional member would be noticed too.
    auto ohne_zeit = liste;
    for (auto& e : ohne_zeit) {
        EXPECT_TRUE(e["zeit"].is_number_integer());
        e.erase("zeit");
    }
    EXPECT_EQ(ohne_zeit[0], erwartet(2, 2, "200", m2, "Budget 200", gegen, k::kErneutPruefen));
    EXPECT_EQ(ohne_zeit[1], erwartet(1, 1, "100", m1, "Budget 100", pflege, k::kAbgeleitet));
    // The list and the single query must agree on the state. The moment 2000 lies before the
    // expiry, so it gives the same result as the clock used by the list.
    EXPECT_EQ(liste[1]["pflege"], *k::pflegestand_ermitteln(v, 1, 1, 2000, std::nullopt));
}

TEST(Pflege, ReferenzAufEineAnbindung) {
    Ablage a;
    auto& v = a.db.verbindung;
    const auto m = nutzer(a, "Kunde 42 ist Gold.");
    ASSERT_TRUE(
        analysieren(a, m, {thema("Budget")}, {fakt("kunde/stufe", "Gold", "Kunde 42 ist Gold")}));
    auto konf = anbindungen();
    konf.verbindungen[1].aktiv = false;  // switched off: stored, but never confirmed
    {
        // The connections must be in the directory before a reference is set, since
        // pflege_einstellen is given that path and looks up connection and tool there.
        auto gespeichert = app::anbindungen_speichern(a.ordner.pfad(), konf);
        ASSERT_TRUE(gespeichert) << gespeichert.error();
    }

    const auto mit = [](app::Fachreferenz r) {
        return k::PflegeEinstellung{.intervallTage = 30, .referenz = std::move(r)};
    };
    auto ohne_kennung = referenz("crm");
    // The arguments would ask for 43 while the reference claims 42. A confirmation would then
    // speak about another record.
    ohne_kennung.argumente = json{{"id", "43"}};
    auto ohne_system = referenz("crm");
    ohne_system.objekttyp = " ";
    auto pfad = referenz("crm");
    // The path lacks the leading slash that a JSON Pointer needs.
    pfad.wertPfad = "stufe";
    auto argumente = referenz("crm");
    argumente.argumente = json{{"id", "42"}, {"mehr", 1}};
    argumente.kennungArgument = "/id";
    struct Fall {
        app::Fachreferenz r;
        std::string_view fehler;
    };
    const Fall faelle[] = {
        {referenz("neu"), k::kAnbindungFehlt},
        {referenz("crm", "fehlt"), k::kLesewerkzeugFehlt},
        {referenz("crm", "anlegen"), k::kNurLesend},
        {ohne_kennung, k::kReferenzKennungen},
        {ohne_system, k::kReferenzInhalt},
        {pfad, k::kReferenzPfade},
    };
    for (const auto& f : faelle)
        EXPECT_EQ(k::pflege_einstellen(v, 1, 1, mit(f.r), a.ordner.pfad()).error().text, f.fehler);
    // The extra argument violates the schema of the tool. Only the failure is checked here, not
    // the wording, so the case stands outside the table.
    EXPECT_FALSE(k::pflege_einstellen(v, 1, 1, mit(argumente), a.ordner.pfad()));
    // None of the refusals above may leave a care row behind, not even one without its reference.
    EXPECT_EQ(a.zahl("SELECT count(*) FROM gedaechtnis_pflege"), 0);

    ASSERT_TRUE(k::pflege_einstellen(v, 1, 1, mit(referenz("crm")), a.ordner.pfad()));
    auto liste = *k::erinnerungen_des_themas(v, 1);
    // A stored reference that has not been checked yet already changes the state: from aus_chat to
    // pruefen, with an empty hint because nothing is wrong with the connection.
    EXPECT_EQ(liste[0]["pflege"]["zustand"], "pruefen");
    EXPECT_EQ(liste[0]["pflege"]["hinweis"], "");
    EXPECT_EQ(liste[0]["pflege"]["referenz"], app::fachreferenz_als_json(referenz("crm")));
    EXPECT_EQ(liste[0]["hinweis"], k::kErneutPruefen);
    // A confirmation of the current version holds until the interval runs out.
    a.sql("UPDATE gedaechtnis_pflege SET status='bestaetigt',version=1,geprueft=1000");
    const auto zustand = [&](std::int64_t jetzt) {
        return (
            *k::pflegestand_ermitteln(v, 1, 1, jetzt, k::anbindungen_des_speichers(v)))["zustand"];
    };
    // The confirmation was made at 1000 and holds for 30 days, that is 2,592,000,000 milliseconds.
    // At 2,592,000,999 it still holds, one millisecond later it does not. The product exceeds 32
    // bits, hence the LL.
    EXPECT_EQ(zustand(1000 + 30 * 86'400'000LL - 1), "feld_bestaetigt");
    EXPECT_EQ(zustand(1000 + 30 * 86'400'000LL), "pruefen");
    // The confirmation was given for version 1. Asked about version 2, it does not count, although
    // the interval is still running.
    EXPECT_EQ(
        (*k::pflegestand_ermitteln(v, 1, 2, 2000, k::anbindungen_des_speichers(v)))["zustand"],
        "pruefen");
    // The connection changed after the reference was stored.
    konf.verbindungen[0].name = "CRM neu";
    ASSERT_TRUE(app::anbindungen_speichern(a.ordner.pfad(), konf));
    auto nachher = *k::pflegestand_ermitteln(v, 1, 1, 2000, k::anbindungen_des_speichers(v));
    EXPECT_EQ(nachher["zustand"], "pruefen");
    EXPECT_EQ(nachher["hinweis"], k::kAnbindungGeaendert);

    // Setting another reference throws the earlier confirmation away and the status returns to
    // ungeprueft, since it said nothing about the new target.
    ASSERT_TRUE(k::pflege_einstellen(v, 1, 1, mit(referenz("alt")), a.ordner.pfad()));
    EXPECT_EQ(a.text("SELECT status FROM gedaechtnis_pflege"), "ungeprueft");
    // The confirmation is forced into the row to show that the inactive connection outweighs it:
    // the state is still pruefen.
    a.sql("UPDATE gedaechtnis_pflege SET status='bestaetigt',version=1,geprueft=1000");
    nachher = *k::pflegestand_ermitteln(v, 1, 1, 2000, k::anbindungen_des_speichers(v));
    EXPECT_EQ(nachher["zustand"], "pruefen");
    EXPECT_EQ(nachher["hinweis"], k::kAnbindungGeaendert);
    // A stored text that no longer reads counts as no reference.
    a.sql("UPDATE gedaechtnis_pflege SET referenz='{}'");
    EXPECT_EQ((*k::pflegestand_ermitteln(v, 1, 1, 2000, std::nullopt))["zustand"], "aus_chat");
}

}  // namespace
}  // namespace kelvo::mitarbeiter

namespace kelvo::mitarbeiter {
namespace {

// Entry 1 with version 1 (current, with a reason) and version 2 of an open conflict.
void konflikt_anlegen(Ablage& a) {
    // An ASSERT in this helper ends only the helper and not the calling test. In a fresh file the
    // two messages and the two versions get the ids 1 and 2, on which the tests below rely.
    const auto m1 = nutzer(a, "Das Budget liegt bei 5000 Euro.");
    ASSERT_TRUE(analysieren(a, m1, {thema("Budget")},
                            {fakt("budget", "Budget 5000 Euro", "Budget liegt bei 5000 Euro")}));
    const auto m2 = nutzer(a, "Neu: das Budget ist 7000 Euro.");
    ASSERT_TRUE(analysieren(a, m2, {thema("Budget")},
                            {fakt("budget", "Budget 7000 Euro", "das Budget ist 7000 Euro")}));
    ASSERT_EQ(a.text("SELECT status FROM gedaechtnis_konflikte"), "offen");
}

TEST(Gedaechtnislesen, SeitenweiseNurAusDemThema) {
    Ablage a;
    auto& v = a.db.verbindung;
    // 7000 characters in which b with one byte and ä with two take turns, 10,500 bytes together. A
    // page cut by bytes would split an umlaut or yield other positions than the ones expected
    // below.
    std::string lang;
    for (int i = 0; i < 7000; ++i) lang += i % 2 ? "ä" : "b";
    const auto m = nutzer(a, lang);
    const auto gerade = nutzer(a, std::string(3000, 'x'));
    auto seite = [&](json argumente) { return k::gedaechtnis_lesen(v, 1, argumente); };

    std::vector<json> weiter;
    std::string zusammen;
    // Follows weiterAb from page to page until it is null. The pages begin at 0, 3000 and 6000,
    // the last holds 1000 characters, and joined together they must give the message without gap
    // or overlap.
    for (json start = 0; !start.is_null();) {
        auto s = seite({{"nachricht", m}, {"start", start}});
        ASSERT_TRUE(s) << s.error();
        EXPECT_EQ((*s)["gesamtZeichen"], 7000);
        EXPECT_EQ((*s)["objekt"], nullptr);
        zusammen += (*s)["text"].get<std::string>();
        start = (*s)["weiterAb"];
        weiter.push_back(start);
    }
    EXPECT_EQ(weiter, (std::vector<json>{3000, 6000, nullptr}));
    EXPECT_EQ(zusammen, lang);
    // The message fills one page of 3000 characters exactly. It must not announce a further page,
    // which would be empty.
    EXPECT_EQ((*seite({{"nachricht", gerade}, {"start", 0}}))["weiterAb"], nullptr);
    // The largest unsigned 64-bit number as a start must not wrap around when the page length is
    // added. It gives an empty page without a successor.
    const auto hinten = *seite({{"nachricht", m}, {"start", 18446744073709551615ull}});
    EXPECT_EQ(hinten["text"], "");
    EXPECT_EQ(hinten["weiterAb"], nullptr);
    // A start that is no non-negative integer is read as 0 instead of refusing the call: a
    // negative or broken number, a text, null, a truth value and a list.
    for (const json start : {json(-5), json(2.5), json("3000"), json(nullptr), json(true),
                             json::array({3000})})
        EXPECT_EQ((*seite({{"nachricht", m}, {"start", start}}))["start"], 0) << start;

    const auto objekt = *k::objekt_speichern(v, 1, 7, 0, json{{"a", "Grüße"}});
    EXPECT_EQ((*seite({{"objekt", objekt}}))["text"], R"({"a":"Grüße"})");
    EXPECT_EQ(seite({{"objekt", objekt}, {"nachricht", m}}).error().text, k::kGenauEinBezug);
    EXPECT_EQ(seite(json::object()).error().text, k::kGenauEinBezug);
    // A message number that does not exist gets the same answer as a removed one.
    EXPECT_EQ(seite({{"nachricht", 999}}).error().text, k::kBelegEntfernt);

    // Another role, a locked section and another topic are not readable; a joined one is.
    a.sql("INSERT INTO nachrichten(gespraech,rolle,text,zeit) VALUES(1,'freigabe','ok',1)");
    const auto freigabe = a.zahl("SELECT max(id) FROM nachrichten");
    EXPECT_EQ(seite({{"nachricht", freigabe}}).error().text, k::kBelegNichtLesbar);
    a.sql("INSERT INTO gedaechtnis_abschnitte(gespraech,von,bis,inhalt,quelle_hash,modell,zeit,"
          "gesperrt) VALUES(1," + std::to_string(gerade) + "," + std::to_string(gerade) +
          ",'{}','','',0,1)");
    EXPECT_EQ(seite({{"nachricht", gerade}}).error().text, k::kBelegNichtLesbar);
    const auto zwei = *gespraech_im_thema_anlegen(a.db, "Zwei", 1);
    const auto drei = *gespraech_anlegen(a.db, "Drei", 1);
    // Zwei shares the topic with conversation 1 and may read the message, Drei has its own topic
    // and may not. The topic decides here, not the conversation in which the message was written.
    EXPECT_TRUE(k::gedaechtnis_lesen(v, zwei, {{"nachricht", m}}));
    EXPECT_EQ(k::gedaechtnis_lesen(v, drei, {{"nachricht", m}}).error().text,
              k::kBelegNichtLesbar);
    a.sql("INSERT INTO gedaechtnis_entfernt VALUES('objekt'," + std::to_string(objekt) + ")");
    // The same two references gave kGenauEinBezug before. With the object marked as removed the
    // answer is kBelegEntfernt, so the removal is checked ahead of the rule of exactly one
    // reference.
    EXPECT_EQ(seite({{"objekt", objekt}, {"nachricht", m}}).error().text, k::kBelegEntfernt);
    fremder_kreis(a);
    EXPECT_EQ(seite({{"nachricht", m}}).error().text, k::kFremderKreis);
}

TEST(Gedaechtnislesen, ErinnerungMitOffenemKonflikt) {
    Ablage a;
    konflikt_anlegen(a);
    auto& v = a.db.verbindung;
    // Reading a memory shows both sides of an open conflict and not only the current version.
    auto r = k::gedaechtnis_lesen(v, 1, {{"erinnerung", 1}});
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ((*r)["aussagen"].size(), 2u);
    EXPECT_EQ((*r)["hinweis"], k::kLeseHinweis);
    EXPECT_EQ(k::gedaechtnis_lesen(v, 1, {{"erinnerung", 9}}).error().text,
              k::kErinnerungNichtLesbar);
    // A memory of another topic and one that does not exist get the same error, so the answer does
    // not reveal which of the two applies.
    const auto drei = *gespraech_anlegen(a.db, "Drei", 1);
    EXPECT_EQ(k::gedaechtnis_lesen(v, drei, {{"erinnerung", 1}}).error().text,
              k::kErinnerungNichtLesbar);
    // The tool records what it showed as used by its job.
    const auto job = *arbeit_einreihen(a.db, "chat", json::object(), 1);
    ASSERT_TRUE(k::gedaechtnis_lesen_werkzeug(v, 1, job, {{"erinnerung", 1}}));
    // Two rows, one for each statement shown. Both versions count as used, so the job can be
    // marked for review whichever of them changes.
    EXPECT_EQ(a.zahl("SELECT count(*) FROM gedaechtnis_bezuege WHERE art='arbeit' AND id=" +
                     std::to_string(job)),
              2);
}

TEST(Gedaechtnisentscheidung, VersionUebernehmenSchliesstDenKonflikt) {
    Ablage a;
    konflikt_anlegen(a);
    auto& v = a.db.verbindung;
    const auto rev = revision(a);
    const auto vorher = abzug(v);
    // A decision names the version that the user saw as current and the revision of that view.
    // Both must still be true when it is carried out, otherwise it would be applied to a state the
    // user did not see.
    const k::Entscheidung gut{.erinnerung = 1, .erwartet = 1, .revision = rev, .version = 1};
    struct Fall {
        k::Entscheidung e;
        std::string text;
    };
    auto mit = [&](auto aendern) {
        auto e = gut;
        aendern(e);
        return e;
    };
    // Each case changes one field of the valid decision: an older revision, a wrong current
    // version, an unknown memory and an unknown version to adopt. The dump after each of them must
    // equal the one before.
    const Fall abgelehnt[] = {
        {mit([](auto& e) { e.revision -= 1; }), std::string(k::kEntscheidungVeraltet)},
        {mit([](auto& e) { e.erwartet = 2; }), std::string(k::kErinnerungVeraendert)},
        {mit([](auto& e) { e.erinnerung = 9; }), std::string(k::kErinnerungVeraendert)},
        {mit([](auto& e) { e.version = 99; }), std::string(k::kKeineZeile)},
    };
    for (const auto& f : abgelehnt) {
        EXPECT_EQ(k::erinnerung_entscheiden(v, 1, f.e).error().text, f.text);
        EXPECT_TRUE(abzug(v) == vorher) << f.text;
    }
    const auto drei = *gespraech_anlegen(a.db, "Drei", 1);
    // The revision is read again after the new conversation, so that the next refusal comes from
    // the foreign topic and not from an outdated revision.
    const auto nach_drei = revision(a);
    EXPECT_EQ(k::erinnerung_entscheiden(v, drei, mit([&](auto& e) { e.revision = nach_drei; }))
                  .error()
                  .text,
              k::kErinnerungVeraendert);

    ASSERT_TRUE(k::erinnerung_entscheiden(v, 1, mit([&](auto& e) { e.revision = nach_drei; })));
    EXPECT_EQ(revision(a), nach_drei + 1);
    // Adopting does not point back to version 1. It appends version 3 with the text and the
    // evidence of version 1 and the user's choice as its source, so the history keeps the decision
    // as a step of its own.
    EXPECT_EQ(a.text("SELECT nummer||'|'||text||'|'||beleg||'|'||quelle FROM "
                     "gedaechtnis_versionen WHERE id=3"),
              "3|Budget 5000 Euro|1|" + std::string(k::kNutzerwahl));
    // The reason is copied to the new version, which would otherwise stand without one.
    EXPECT_EQ(a.text("SELECT text FROM gedaechtnis_begruendungen WHERE version=3"),
              a.text("SELECT text FROM gedaechtnis_begruendungen WHERE version=1"));
    EXPECT_EQ(a.text("SELECT status FROM gedaechtnis_konflikte"), "geklärt");
    EXPECT_EQ(a.zahl("SELECT aktuell FROM gedaechtnis_erinnerungen"), 3);

    // A cleaned evidence message refuses adopting its version and changes nothing.
    a.sql("INSERT OR REPLACE INTO gedaechtnis_bereinigt(gespraech,bis,zeit) VALUES(1,1,0)");
    const auto stand = abzug(v);
    EXPECT_EQ(k::erinnerung_entscheiden(
                  v, 1, {.erinnerung = 1, .erwartet = 3, .revision = revision(a), .version = 1})
                  .error()
                  .text,
              k::kBelegEntfernt);
    EXPECT_TRUE(abzug(v) == stand);
    a.sql("INSERT INTO gedaechtnis_entfernt VALUES('erinnerung',1)");
    // This decision is outdated by now as well. That the answer is kErinnerungBereinigt shows that
    // the removal mark is checked before revision and version.
    EXPECT_EQ(k::erinnerung_entscheiden(v, 1, gut).error().text, k::kErinnerungBereinigt);
}

TEST(Gedaechtnisentscheidung, AusschliessenZiehtGeteiltesWissenZurueck) {
    Ablage a;
    konflikt_anlegen(a);
    auto& v = a.db.verbindung;
    // Item w1 belongs to memory 1 and w2 to memory 7. A deletion of w1 is already queued with time
    // 5. Of the two imports, i1 has no receipt and i2 has one.
    a.sql(
        "INSERT INTO kel_server_knowledge VALUES('https://k','ich','ns','e1',1,'w1',1,5),"
        "('https://k','ich','ns','e2',7,'w2',1,5);"
        "INSERT INTO kel_server_deletions(server,owner,kind,target,zeit) VALUES('https://k','ich',"
        "'knowledge','w1',5);"
        "INSERT INTO kel_server_imports(server,owner,import,request_key,payload,items,receipt,"
        "zeit) VALUES('https://k','ich','i1','r1','{}',1,NULL,5),('https://k','ich','i2','r2',"
        "'{}',1,'quittung',5)");
    const k::Entscheidung sperren{
        .erinnerung = 1, .erwartet = 1, .revision = revision(a), .version = 1, .sperren = true};
    // Locking leaves the history alone: the conflict stays open and no version is added, so the
    // decision can still be made later.
    ASSERT_TRUE(k::erinnerung_entscheiden(v, 1, sperren));
    EXPECT_EQ(a.zahl("SELECT gesperrt FROM gedaechtnis_erinnerungen"), 1);
    EXPECT_EQ(a.text("SELECT status FROM gedaechtnis_konflikte"), "offen");
    EXPECT_EQ(a.zahl("SELECT count(*) FROM gedaechtnis_versionen"), 2);
    // The queued request keeps its time; the other entry's item stays shared.
    EXPECT_EQ(a.text("SELECT group_concat(kind||'|'||target||'|'||zeit) FROM kel_server_deletions"),
              "knowledge|w1|5");
    EXPECT_EQ(a.text("SELECT group_concat(knowledge) FROM kel_server_knowledge"), "w2");
    // The import without a receipt is taken out, the one with a receipt stays.
    EXPECT_EQ(a.text("SELECT group_concat(import) FROM kel_server_imports"), "i2");
    EXPECT_TRUE(k::erinnerungen_des_themas(v, 1)->empty());

    // A fresh item is queued once; adopting a version lifts the lock again.
    a.sql("INSERT INTO kel_server_knowledge VALUES('https://k','ich','ns','e3',1,'w3',1,5)");
    // The memory is already locked, and locking it again is allowed. This time w3 is the shared
    // item, so a second deletion joins the one for w1.
    ASSERT_TRUE(k::erinnerung_entscheiden(v, 1, {.erinnerung = 1, .erwartet = 1,
                                                 .revision = revision(a), .version = 1,
                                                 .sperren = true}));
    EXPECT_EQ(a.zahl("SELECT count(*) FROM kel_server_deletions WHERE kind='knowledge'"), 2);
    // Version 1 is still the current one, as locking did not change it. Adopting version 2 without
    // sperren sets the lock back to 0.
    ASSERT_TRUE(k::erinnerung_entscheiden(
        v, 1, {.erinnerung = 1, .erwartet = 1, .revision = revision(a), .version = 2}));
    EXPECT_EQ(a.zahl("SELECT gesperrt FROM gedaechtnis_erinnerungen"), 0);
}

TEST(Gedaechtnisverlauf, VersionenKonflikteUndEinordnungen) {
    Ablage a;
    konflikt_anlegen(a);
    auto& v = a.db.verbindung;
    // Together with the entry from the analysis there are more than 150 orders. The history shows
    // at most 100 of them, beginning with the one inserted last, whose time is 149.
    for (int i = 0; i < 150; ++i)
        a.sql("INSERT INTO gedaechtnis_ordnung_verlauf(erinnerung,art,zustand,quelle,zeit) "
              "VALUES(1,'fakt','aktiv','Nutzer'," + std::to_string(i) + ")");
    const auto rev = revision(a);
    auto r = k::erinnerung_verlauf(v, 1, 1);
    ASSERT_TRUE(r) << r.error();
    ASSERT_EQ((*r)["versionen"].size(), 2u);
    EXPECT_EQ((*r)["versionen"][0]["nummer"], 2);
    EXPECT_EQ((*r)["versionen"][0]["version"], 2);
    EXPECT_EQ((*r)["versionen"][1]["zitat"], "Budget liegt bei 5000 Euro");
    EXPECT_EQ((*r)["konflikte"][0]["alt"], 1);
    EXPECT_EQ((*r)["konflikte"][0]["status"], "offen");
    ASSERT_EQ((*r)["einordnungen"].size(), 100u);
    EXPECT_EQ((*r)["einordnungen"][0]["zeit"], 149);
    // Reading the history is no change and leaves the revision as it was.
    EXPECT_EQ(revision(a), rev);
    // Versions whose evidence left the topic are not listed; locked entries are.
    a.sql("UPDATE gedaechtnis_erinnerungen SET gesperrt=1;DELETE FROM nachrichten WHERE id=2");
    EXPECT_EQ((*k::erinnerung_verlauf(v, 1, 1))["versionen"].size(), 1u);

    const auto drei = *gespraech_anlegen(a.db, "Drei", 1);
    EXPECT_EQ(k::erinnerung_verlauf(v, drei, 1).error().text, k::kNichtImThema);
    EXPECT_EQ(k::erinnerung_verlauf(v, 1, 9).error().text, k::kNichtImThema);
    a.sql("INSERT INTO gedaechtnis_entfernt VALUES('erinnerung',9)");
    EXPECT_EQ(k::erinnerung_verlauf(v, 1, 9).error().text, k::kErinnerungBereinigt);
}

}  // namespace
}  // namespace kelvo::mitarbeiter

namespace kelvo::mitarbeiter {
namespace {

TEST(Wortsuche, SuchbegriffeUndAusdruck) {
    using V = std::vector<std::string>;
    // The words come in lower case, sorted and each once. The question mark is cut off.
    EXPECT_EQ(k::suchbegriffe("Wie war das mit der Lieferung?"),
              (V{"das", "der", "lieferung", "mit", "war", "wie"}));
    // Each word is quoted, so the full-text search takes it as a word and not as an operator. The
    // star after it also finds longer words with this beginning.
    EXPECT_EQ(k::volltextausdruck({"das", "mit"}), R"("das"* OR "mit"*)");
    // Hyphen, underscore and apostrophe separate words. The pieces ab, cd and s are shorter than
    // three characters and drop out. The length counts characters, as äöü is kept, and the umlauts
    // sort behind the ASCII letters.
    EXPECT_EQ(k::suchbegriffe("ÜBER-Größe ab_cd's 2024 ÄÖÜ"), (V{"2024", "größe", "äöü", "über"}));
    EXPECT_TRUE(k::suchbegriffe("ab, c; \"\"").empty());
    // Duplicates count toward the sixteen.
    std::string frage;
    // Fifteen times gleich and zwei make sixteen words, so drei is no longer considered, although
    // only two different words are left.
    for (int i = 0; i < 15; ++i) frage += "gleich ";
    frage += "zwei drei";
    EXPECT_EQ(k::suchbegriffe(frage), (V{"gleich", "zwei"}));
}

TEST(Wortsuche, NurOriginaleUndAbschnitteDesThemas) {
    Ablage a;
    auto& v = a.db.verbindung;
    const auto treffer = nutzer(a, "Die Lieferung kommt am Montag.");
    const auto alt = nutzer(a, "Lieferung alt");
    nutzer(a, "Nichts davon.");
    // This message contains the word but has the role freigabe, which is not part of the
    // searchable originals.
    a.sql("INSERT INTO nachrichten(gespraech,rolle,text,zeit) VALUES(1,'freigabe','Lieferung',1)");
    const auto gesperrt = nutzer(a, "Lieferung gesperrt");
    const auto drei = *gespraech_anlegen(a.db, "Drei", 1);
    a.sql("INSERT INTO nachrichten(gespraech,rolle,text,zeit) VALUES(" + std::to_string(drei) +
          ",'nutzer','Lieferung anderswo',1)");
    // Section 1 is locked, 2 holds both words, one of them in capitals, 5 holds one, 4 and 6 hold
    // none, and 3 is not readable as JSON. Their ranges from 90 on refer to no message, so they do
    // not affect the search in the originals.
    a.sql(
        "INSERT INTO gedaechtnis_abschnitte(id,gespraech,von,bis,inhalt,quelle_hash,modell,zeit,"
        "gesperrt) VALUES(1,1," + std::to_string(gesperrt) + "," + std::to_string(gesperrt) +
        ",'{\"zusammenfassung\":\"Lieferung\"}','','',0,1),(2,1,90,90,'{\"notizen\":\"LIEFERUNG "
        "Montag\"}','','',0,0),(3,1,91,91,'kein json','','',0,0),(4,1,92,92,'{}','','',0,0),"
        "(5,1,93,93,'{\"x\":\"montag\"}','','',0,0),(6,1,94,94,'{}','','',0,0)");
    auto r = k::gedaechtnis_wortsuche(v, 1, "Lieferung am Montag");
    ASSERT_TRUE(r) << r.error();
    std::vector<std::int64_t> gefunden;
    for (const auto& o : (*r)["originale"]) gefunden.push_back(o["nachricht"]);
    // Sorted because only the set of messages is checked here, not their ranking.
    std::ranges::sort(gefunden);
    EXPECT_EQ(gefunden, (std::vector<std::int64_t>{treffer, alt}));
    EXPECT_EQ((*r)["hinweis"], k::kAuszugHinweis);
    EXPECT_EQ((*r)["thema"], json({{"id", 1}, {"titel", "Allgemein"}}));
    // The most matching words first, then the newest; four at most; the locked one never.
    std::vector<std::int64_t> ids;
    for (const auto& s : (*r)["verdichtungen"]) ids.push_back(s["id"]);
    // The word am is too short, which leaves lieferung and montag. Section 2 has two hits and 5
    // has one. Sections 6 and 4 have none and follow with the newer first; section 3 would be
    // fifth and is cut off.
    EXPECT_EQ(ids, (std::vector<std::int64_t>{2, 5, 6, 4}));
    // The search for sections itself does not stop at four and returns the five unlocked ones.
    // Content that is no JSON arrives as null instead of failing the whole search.
    auto alle = *k::abschnitte_suchen(v, 1, "Lieferung am Montag");
    ASSERT_EQ(alle.size(), 5u);
    EXPECT_EQ(alle[4]["id"], 3);
    EXPECT_EQ(alle[4]["inhalt"], nullptr);
    EXPECT_EQ(alle[0]["herkunft"], k::kVerdichtungsherkunft);
    EXPECT_TRUE(alle[0]["pruefbedarf"].is_object());
    EXPECT_EQ(k::gedaechtnis_wortsuche(v, 1, "ab c").error().text, k::kKeinSuchbegriff);
    // Messages up to the clean-up boundary are no longer found.
    a.sql("INSERT OR REPLACE INTO gedaechtnis_bereinigt(gespraech,bis,zeit) VALUES(1," +
          std::to_string(alt) + ",0)");
    // The boundary covers the first two hits. The remaining message with the word lies in a locked
    // section, so nothing is left.
    EXPECT_TRUE((*k::gedaechtnis_wortsuche(v, 1, "Lieferung"))["originale"].empty());
    fremder_kreis(a);
    EXPECT_EQ(k::gedaechtnis_wortsuche(v, 1, "Lieferung").error().text, k::kFremderKreis);
}

TEST(Themensuche, WortmodusMitHinweisUndZusammenhang) {
    Ablage a;
    konflikt_anlegen(a);
    nutzer(a, "Das Budget wurde besprochen.");
    // The length is measured after trimming: ab with blanks around it is still too short. At the
    // upper end 2001 characters are refused and 2000 accepted.
    for (const std::string& frage : {std::string("ab"), std::string("  ab  "), std::string(2001, 'x')})
        EXPECT_EQ(gedaechtnis_suchen(a.db, frage).error().text, kSuchfrageLaenge) << frage;
    EXPECT_TRUE(gedaechtnis_suchen(a.db, std::string(2000, 'x')));
    auto r = gedaechtnis_suchen(a.db, "  budget  ");
    ASSERT_TRUE(r) << r.error();
    // Without an embedding model the search falls back to words and says so in suchHinweis. No
    // statement has a vector, hence indexiert at 0, while gesamt counts the two statements of the
    // topic.
    EXPECT_EQ((*r)["modus"], "wortsuche");
    EXPECT_EQ((*r)["suchHinweis"], kOhneEinbettungsmodell);
    EXPECT_EQ((*r)["hinweis"], k::kAuszugHinweis);
    EXPECT_EQ((*r)["indexiert"], 0);
    EXPECT_EQ((*r)["gesamt"], 2);
    ASSERT_EQ((*r)["erinnerungen"].size(), 2u);
    // Each hit brings along the statements of its memory, itself included, so a contested
    // statement does not appear without its counterpart.
    for (const auto& e : (*r)["erinnerungen"]) EXPECT_EQ(e["zusammenhang"].size(), 2u);
    EXPECT_FALSE((*r)["originale"].empty());
    EXPECT_TRUE((*gedaechtnis_suchen(a.db, "Lieferung"))["erinnerungen"].empty());

    auto e = *mitarbeiter_einstellungen_laden(a.db);
    // With the semantic search switched off the hint gives the setting as the reason instead of
    // the lacking model.
    e.kontext.semantischeSuche = false;
    ASSERT_TRUE(mitarbeiter_einstellungen_speichern(a.db, a.ordner.pfad(), e));
    EXPECT_EQ((*gedaechtnis_suchen(a.db, "budget"))["suchHinweis"], kBedeutungssucheAus);
}

// What the word search found before its indexes: every listed statement whose search text
// holds a word, the first twelve, each with the statements of its memory.
json treffer_im_durchlauf(Ablage& a, std::string_view frage) {
    // A plain pass over the list serves as the measure. It compares in lower case and finds a word
    // inside longer ones too, which the search by index must match in both hits and order.
    const auto alle = *k::erinnerungen_des_themas(a.db.verbindung, 1);
    const auto woerter = k::suchbegriffe(frage);
    json treffer = json::array();
    for (const auto& s : alle) {
        if (treffer.size() == 12) break;
        const auto text = core::klein(aussage_suchtext(s));
        if (std::ranges::none_of(woerter, [&](const std::string& w) {
                return text.find(w) != std::string::npos;
            }))
            continue;
        json t = s;
        t["zusammenhang"] = json::array();
        for (const auto& andere : alle)
            if (andere["erinnerung"] == s["erinnerung"]) t["zusammenhang"].push_back(andere);
        treffer.push_back(std::move(t));
    }
    return treffer;
}

void wie_im_durchlauf(Ablage& a) {
    const auto gesamt = k::erinnerungen_des_themas(a.db.verbindung, 1)->size();
    // The questions aim at differences between index and pass: umlauts in both cases, words that
    // mean an operator to the full-text search, a question without a hit, and short words that
    // occur inside others.
    for (const char* frage : {"Budget", "ärger", "BÜRO", "gesamt", "planung hoehe", "xyz nichts",
                              "und OR NEAR budget", "reise", "alt", "zahl", "abi"}) {
        auto r = gedaechtnis_suchen(a.db, frage);
        ASSERT_TRUE(r) << frage << ": " << r.error();
        EXPECT_EQ((*r)["erinnerungen"], treffer_im_durchlauf(a, frage)) << frage;
        EXPECT_EQ((*r)["gesamt"], gesamt) << frage;
        // The shown sections carry the review state the whole topic gives them.
        auto abschnitte = *k::abschnitte_suchen(a.db.verbindung, 1, frage);
        // The search shows at most four sections, so the complete list is cut to the same length
        // before comparing.
        if (abschnitte.size() > 4) abschnitte.erase(abschnitte.begin() + 4, abschnitte.end());
        EXPECT_EQ((*r)["verdichtungen"], abschnitte) << frage;
    }
}

// The indexes find what reading every statement found: in the text, the key and the thread
// title, inside words, across case and umlauts, only listed rows, twelve at most; after changes
// and in a file made before the indexes.
TEST(Themensuche, WortindexFindetWasDerDurchlaufFand) {
    Ablage a;
    // Memory 1 holds the word inside Gesamtbudget, 2 only in its key, 3 only in its thread title.
    // Memory 5 has moved on from the version with budget, 6 is contested with both sides listed, 7
    // is locked. The entries from 101 on push the hits beyond twelve.
    a.sql(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<40) INSERT INTO "
        "nachrichten(id,rolle,text,zeit,gespraech) SELECT i,'nutzer','Nachricht '||i,i,1 FROM n;"
        "INSERT INTO gedaechtnis_faeden(id,gespraech,titel) VALUES(1,1,'Allgemein'),"
        "(2,1,'BUDGETplanung'),(3,1,'Ärger im Büro');"
        "INSERT INTO gedaechtnis_erinnerungen(id,gespraech,faden,schluessel,aktuell,gesperrt) "
        "VALUES(1,1,1,'notiz/eins',1,0),(2,1,1,'budget/hoehe',2,0),(3,1,2,'plan',3,0),"
        "(4,1,1,'stimmung',4,0),(5,1,1,'zahl',6,0),(6,1,1,'konflikt',7,0),"
        "(7,1,1,'gesperrt',9,1),(8,1,3,'ort',10,0),(9,1,1,'reise',11,0),(10,1,1,'schule',12,0);"
        "INSERT INTO gedaechtnis_versionen(id,erinnerung,nummer,text,beleg,zitat,quelle,zeit) "
        "VALUES(1,1,1,'Das Gesamtbudget steigt',1,'z','KI',1),(2,2,1,'100',2,'z','KI',2),"
        "(3,3,1,'x',3,'z','KI',3),(4,4,1,'ÄRGER mit dem BUDGET',4,'z','KI',4),"
        "(5,5,1,'budget alt',5,'z','KI',5),(6,5,2,'neu',6,'z','KI',6),"
        "(7,6,1,'Budget 5000',7,'z','KI',7),(8,6,2,'Budget 7000',8,'z','KI',8),"
        "(9,7,1,'budget gesperrt',9,'z','KI',9),(10,8,1,'Berlin',10,'z','KI',10),"
        "(11,9,1,'Reise nach Rom',11,'z','KI',11),(12,10,1,'ABİTUR',12,'z','KI',12);"
        "INSERT INTO gedaechtnis_konflikte(erinnerung,alt,neu,grund,zeit) "
        "VALUES(6,7,8,'anders',0);"
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<20) INSERT INTO "
        "gedaechtnis_erinnerungen(id,gespraech,faden,schluessel,aktuell) SELECT 100+i,1,1,"
        "'k'||i,100+i FROM n;"
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<20) INSERT INTO "
        "gedaechtnis_versionen(id,erinnerung,nummer,text,beleg,zitat,quelle,zeit) SELECT "
        "100+i,100+i,1,'Budget '||i,20+i,'z','KI',i FROM n;"
        // The first covers the corrected statement's evidence, the second nothing.
        "INSERT INTO gedaechtnis_abschnitte(id,gespraech,von,bis,inhalt,quelle_hash,modell,zeit) "
        "VALUES(1,1,5,5,'{\"zusammenfassung\":\"Budget alt\"}','','',0),"
        "(2,1,30,30,'{\"zusammenfassung\":\"Reise\"}','','',0)");
    wie_im_durchlauf(a);
    // The fixture has well over twelve hits for this word, so the comparison above also covers the
    // limit and the choice of the first twelve.
    EXPECT_EQ((*gedaechtnis_suchen(a.db, "budget"))["erinnerungen"].size(), 12u);
    // The capital dotted I lower-cases to an i that the index does not see.
    EXPECT_EQ((*gedaechtnis_suchen(a.db, "abi"))["erinnerungen"].size(), 1u);

    // Changes each of the three sources of the search text: thread title, key and statement, and
    // deletes rows as well. An index that is not kept up would still find the old words or miss
    // the new ones.
    a.sql("UPDATE gedaechtnis_faeden SET titel='Zahlenplanung' WHERE id=2;"
          "UPDATE gedaechtnis_erinnerungen SET schluessel='hoehe' WHERE id=2;"
          "UPDATE gedaechtnis_versionen SET text='Ruhe' WHERE id=4;"
          "DELETE FROM gedaechtnis_versionen WHERE id BETWEEN 101 AND 110;"
          "DELETE FROM gedaechtnis_erinnerungen WHERE id BETWEEN 101 AND 110");
    wie_im_durchlauf(a);

    // A file from before the indexes gets them, filled, when it is opened.
    for (const std::string t : {"versionen", "erinnerungen", "faeden"})
        a.sql("DROP TABLE gedaechtnis_" + t + "_suche;DROP TRIGGER gedaechtnis_" + t +
              "_suche_neu;DROP TRIGGER gedaechtnis_" + t + "_suche_weg;DROP TRIGGER gedaechtnis_" +
              t + "_suche_aendern");
    // The mark in meta tells that the indexes were built. It has to go together with the tables
    // and triggers, so that the file looks like one from before them and the opener builds and
    // fills them again.
    a.sql("DELETE FROM meta WHERE id='gedaechtnisWortindex1'");
    a.db = a.oeffnen();
    wie_im_durchlauf(a);
}

}  // namespace
}  // namespace kelvo::mitarbeiter
