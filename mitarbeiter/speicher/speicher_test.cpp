/*
 * Exercises the co-worker's database on real files in test folders, from the first opening and its
 * schema to the conversations, job queue, tool-call records, editor sessions and kept JSON reads
 * built on it. Many tests take an `Ablage`, put rows in with plain SQL, call one store operation
 * and read the result back with SQL, so they check what was stored as well as what was answered.
 * Tests of older files build those by hand, or reset what the opening works out, and open again so
 * that it has to bring them up to date. The handle carries the selected conversation between
 * calls, so an operation that selects one decides what later calls in the same test see. Ids in
 * the expectations count from the rows already there: a new file holds conversation 1, and the
 * first one added is 2.
 */
#include "mitarbeiter/speicher/speicher.hpp"
#include "mitarbeiter/speicher/auftraege/aktionen.hpp"
#include "mitarbeiter/speicher/auftraege/auftraege.hpp"
#include "mitarbeiter/speicher/gespraeche/gespraeche.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "mitarbeiter/speicher/testdata/test_mitarbeiter.hpp"
#include "store/schreibstand.hpp"

namespace kelvo::mitarbeiter {
namespace {

using test::Ablage;

// Of the rows, the conversations alone go into the text, so a change in another table goes unseen
// here. Schema entries are sorted by name so that two readings can be compared as strings.
std::string inhalt_der_datei(Ablage& a) {
    // Schema and rows, as one text to compare two states of the file.
    std::string s;
    // SQLite keeps no SQL text for the indexes it makes itself; without the coalesce their entries
    // would become NULL and group_concat would skip them.
    auto q = a.db.verbindung.vorbereiten_einmalig(
        "SELECT group_concat(name||':'||coalesce(sql,''),'|') FROM (SELECT * FROM sqlite_master "
        "ORDER BY name)");
    // Three layers are unwrapped next: the read may have failed, there may be no row, and the text
    // itself may be NULL. Each of these counts as no text.
    auto w = q->erste([](const store::Zeile& z) { return z.text_opt(0); });
    s += w && *w && **w ? ***w : "";
    return s + "#" + a.text("SELECT group_concat(id||'='||titel||'='||zeit,'|') FROM gespraeche");
}

// An action's outcome stored again as it stands changes nothing, so no poll builds anew for it.
// A large stored text read through the kept reads is what reading it gives: texts of one length
// that differ in one byte, more of them than are kept, in turn, and a broken one.
TEST(JsonGemerkt, JedeLesungIstDieDesTextes) {
    // 20 KB lies above the 16 KB from which `json_gemerkt_lesen` keeps a text, so the long ones go
    // through the kept reads while the short one added last stays below the limit.
    const std::string fuell(20 * 1024, 'x');
    std::vector<std::string> texte;
    for (char c : {'1', '2', '3'})
        texte.push_back("{\"a\":\"" + fuell + "\",\"b\":" + std::string(1, c) + "}");
    // The closing brace is missing, so parsing fails at the very end, after the same long
    // beginning as in the readable texts.
    texte.push_back("{\"a\":\"" + fuell + "\",\"b\":4");
    texte.push_back("{\"kurz\":1}");
    // With five texts the index runs 0, 2, 4, 1, 3 in the first five rounds and 1, 3, 0, 2, 4 in
    // the next five. Each block reads every text once and the start shifts by one, so a kept text
    // is pushed out and read again in changing order.
    for (std::size_t runde = 0; runde < 30; ++runde) {
        const auto& text = texte[(runde * 7 + runde / 5) % texte.size()];
        auto gemerkt = json_gemerkt_lesen(text);
        auto gelesen = json_lesen(text);
        ASSERT_EQ(gemerkt.has_value(), gelesen.has_value()) << runde;
        // Both readings have the same outcome at this point, so looking at `gelesen` decides for
        // both. On failure the parser's texts must agree too, since a caller may show them.
        if (gelesen)
            EXPECT_EQ(**gemerkt, *gelesen) << runde;
        else
            EXPECT_EQ(gemerkt.error().text, gelesen.error().text) << runde;
    }
}

// The write counter from `store::schreibstand` stands for "something changed": it must stay put
// for a repeated outcome and move for a new one.
TEST(MitarbeiterDb, UnveraenderterAktionsausgangIstKeineAenderung) {
    Ablage a;
    a.sql(
        "INSERT INTO aktionen(id,arbeit,werkzeug,argumente,status,zeit,gespraech) "
        "VALUES(1,1,'mail.senden','{}','queued',1,1)");
    auto& v = a.db.verbindung;
    // The row was inserted without a result, so this first call does change it. The counter is
    // therefore read after it, and the identical second call is the one that must leave it alone.
    ASSERT_TRUE(aktionsausgang_speichern(v, 1, 1, "queued", "{\"receipt\":{}}"));
    const auto vorher = store::schreibstand();
    ASSERT_TRUE(aktionsausgang_speichern(v, 1, 1, "queued", "{\"receipt\":{}}"));
    EXPECT_EQ(store::schreibstand(), vorher);
    // The status alone differs here, which is already enough to count as a change.
    ASSERT_TRUE(aktionsausgang_speichern(v, 1, 1, "erledigt", "{\"receipt\":{}}"));
    EXPECT_NE(store::schreibstand(), vorher);
    EXPECT_EQ(a.text("SELECT status FROM aktionen WHERE id=1"), "erledigt");
    // The reverse case: the status stays and the result differs. Comparing statuses alone would
    // lose this new result.
    ASSERT_TRUE(aktionsausgang_speichern(v, 1, 1, "erledigt", "{\"receipt\":{\"state\":1}}"));
    EXPECT_EQ(a.text("SELECT ergebnis FROM aktionen WHERE id=1"), "{\"receipt\":{\"state\":1}}");
}

TEST(MitarbeiterDb, NeueDateiPrivatMitAllgemeinUndZweitesOeffnenAendertNichts) {
    Ablage a;
    struct stat st {};
    ASSERT_EQ(::stat((a.ordner / "mitarbeiter.db").c_str(), &st), 0);
    // The mask drops the file type bits and leaves the permissions; 0600 lets the owner read and
    // write and nobody else.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The opening itself creates conversation 1, which a new handle has selected, so work can
    // start without creating one first.
    EXPECT_EQ(a.text("SELECT id||','||titel||','||zeit||','||archiviert FROM gespraeche"),
              "1,Allgemein,0,0");
    EXPECT_EQ(a.zahl("SELECT count(*) FROM gespraeche"), 1);
    for (const char* tabelle :
         {"meta", "nachrichten", "wissen", "gesehen", "arbeit", "aktionen", "verbrauch",
          "gespraeche", "mitarbeiter_ablaeufe", "ablauf_aktionen", "mitarbeiter_schritte",
          "agent_editor_sessions", "gedaechtnis_themen", "gespraech_themen", "gedaechtnis_kreise",
          "gedaechtnis_ordnung", "gedaechtnis_ordnung_verlauf", "gedaechtnis_aufbewahrung"})
        EXPECT_EQ(
            a.zahl(std::string("SELECT count(*) FROM sqlite_master WHERE name='") + tabelle + "'"),
            1)
            << tabelle;
    EXPECT_EQ(a.text("SELECT titel FROM gedaechtnis_kreise WHERE id=1"), "Persönlich");
    EXPECT_EQ(a.text("SELECT journal_mode FROM pragma_journal_mode"), "wal");

    // Taken before the second opening, while the first handle stays open. Schema steps run on each
    // opening, so they must find their own work done and add nothing.
    const auto vorher = inhalt_der_datei(a);
    const auto eigentuemer = a.text("SELECT wert FROM meta WHERE id='gedaechtnisEigentuemer'");
    // The value is made once, on the first opening. It is compared separately below because
    // `inhalt_der_datei` does not cover the rows of `meta`.
    EXPECT_EQ(eigentuemer.size(), 32u);
    auto zweites = a.oeffnen();
    EXPECT_EQ(zweites.gespraech, 1);
    EXPECT_EQ(inhalt_der_datei(a), vorher);
    EXPECT_EQ(a.text("SELECT wert FROM meta WHERE id='gedaechtnisEigentuemer'"), eigentuemer);
}

TEST(MitarbeiterDb, ErsteOeffnungenZugleichGelingenAlle) {
    // The commands, the co-worker and Kel's server open a new file at the same moment at first
    // start; each later open must wait for the first's switch to WAL and schema, not fail.
    for (int faeden : {2, 3, 6}) {
        // Whether the openings really collide depends on the scheduler, so each thread count is
        // tried twenty times.
        for (int runde = 0; runde < 20; ++runde) {
            // Each round needs a folder of its own: from the second opening on, the file would
            // already be in WAL mode with its schema in place, and there would be nothing left to
            // race for.
            platform::test::Testordner ordner;
            // The slots are filled before a thread starts. Each thread then assigns its own
            // element and the vector does not grow, so no lock is needed, and a slot left
            // untouched would show up as a failure.
            std::vector<Ergebnis<MitarbeiterDb>> ergebnisse;
            for (int i = 0; i < faeden; ++i)
                ergebnisse.emplace_back(std::unexpected(Mitarbeiterfehler("nicht gelaufen")));
            {
                // The inner block ends the life of the threads: a jthread joins on destruction, so
                // the results are read after every opening has finished.
                std::vector<std::jthread> offen;
                for (int i = 0; i < faeden; ++i)
                    offen.emplace_back(
                        [&, i] { ergebnisse[i] = mitarbeiter_db_oeffnen(ordner.pfad()); });
            }
            for (int i = 0; i < faeden; ++i)
                ASSERT_TRUE(ergebnisse[i]) << faeden << " Fäden, Runde " << runde << ", Faden " << i
                                           << ": " << ergebnisse[i].error();
        }
    }
}

TEST(MitarbeiterDb, SpaetereErsteOeffnungWartetAufDenSchemaschrittDerErsten) {
    // The later open starts while the first's schema step is still running and must come back
    // with the whole schema once the first commits, its own step seeing the first's rows.
    platform::test::Testordner ordner;
    std::mutex m;
    std::condition_variable cv;
    bool im_schritt = false, weiter = false;
    // Runs inside the first opening's transaction, reports that it got there and blocks until
    // released. It creates the table only after the wait, so another opening that got past the
    // transaction early would not find it.
    const Schemaschritt halten = [&](store::Verbindung& v) -> Ergebnis<void> {
        {
            // The lock is held for the signal and the wait but released before the SQL, so the
            // mutex does not order the database work; that is left to SQLite's own locking.
            std::unique_lock l(m);
            im_schritt = true;
            cv.notify_all();
            cv.wait(l, [&] { return weiter; });
        }
        if (auto r = v.stapel("CREATE TABLE IF NOT EXISTS reihe_probe (x INTEGER);"
                              "INSERT INTO reihe_probe VALUES (1);");
            !r)
            return kontext::aus_speicher(r.error());
        return {};
    };
    // Creates no table on purpose: if it ran before the first opening's commit, its insert would
    // fail and the second opening with it.
    const Schemaschritt zaehlen = [](store::Verbindung& v) -> Ergebnis<void> {
        if (auto r = v.stapel("INSERT INTO reihe_probe VALUES (2);"); !r)
            return kontext::aus_speicher(r.error());
        return {};
    };
    Ergebnis<MitarbeiterDb> erste = std::unexpected(Mitarbeiterfehler("nicht gelaufen"));
    Ergebnis<MitarbeiterDb> zweite = std::unexpected(Mitarbeiterfehler("nicht gelaufen"));
    {
        // The thread is declared outside the inner blocks so that it lives on while the second one
        // starts. Both are joined at the end of this block, before `erste` and `zweite` are read.
        std::jthread a(
            [&] { erste = mitarbeiter_db_oeffnen(ordner.pfad(), std::span(&halten, 1)); });
        {
            // Waits until the first opening is inside its step and so holds the write transaction.
            // Without this the second thread could win the race, and its step would run without a
            // table.
            std::unique_lock l(m);
            cv.wait(l, [&] { return im_schritt; });
        }
        // The second thread may reach the database before or after the release below; in both
        // cases it has to come second, so the expected result does not depend on the timing.
        std::jthread b(
            [&] { zweite = mitarbeiter_db_oeffnen(ordner.pfad(), std::span(&zaehlen, 1)); });
        {
            // Set under the mutex so that the waiting step cannot miss it between testing its
            // predicate and going to sleep.
            std::lock_guard l(m);
            weiter = true;
        }
        cv.notify_all();
    }
    ASSERT_TRUE(erste) << erste.error();
    ASSERT_TRUE(zweite) << zweite.error();
    // The later step ran after the first's commit: it found the table and its row.
    auto q = zweite->verbindung.vorbereiten("SELECT group_concat(x) FROM reihe_probe");
    ASSERT_TRUE(q);
    auto w = q->erste([](const store::Zeile& z) { return z.text(0); });
    ASSERT_TRUE(w && *w);
    // 1 comes from the first step and 2 from the second. A step that ran twice or was lost would
    // change this list.
    EXPECT_EQ(**w, "1,2");
}

TEST(MitarbeiterDb, FehlschlagenderSchrittLaesstDieDateiWieSieWar) {
    platform::test::Testordner ordner;
    {
        // An old file: tables without the conversation columns.
        auto v = store::Verbindung::oeffnen(ordner / "mitarbeiter.db");
        ASSERT_TRUE(
            v->stapel("CREATE TABLE arbeit (id INTEGER PRIMARY KEY, art TEXT NOT NULL, "
                      "inhalt TEXT NOT NULL, status TEXT NOT NULL DEFAULT 'wartet', zeit "
                      "INTEGER NOT NULL); INSERT INTO arbeit(art,inhalt,zeit) "
                      "VALUES('chat','{}',5)"));
    }
    // A copy of the real steps, so that one can be replaced while the ones before it still do
    // their real work and leave something to roll back.
    std::vector<Schemaschritt> schritte(schemaschritte().begin(), schemaschritte().end());
    // Index 6 is step 7, so six steps have run in the same transaction by the time this one fails.
    schritte[6] = [](store::Verbindung&) -> Ergebnis<void> {
        return kontext::ohne_art(std::string("Schritt 7 geht nicht"));
    };
    auto kaputt = mitarbeiter_db_oeffnen(ordner.pfad(), schritte);
    ASSERT_FALSE(kaputt);
    EXPECT_EQ(kaputt.error().text, "Schritt 7 geht nicht");
    {
        auto v = store::Verbindung::oeffnen(ordner / "mitarbeiter.db");
        // Read through a plain connection, because opening with `mitarbeiter_db_oeffnen` would run
        // the schema and hide what the failed attempt left behind.
        auto a = v->vorbereiten("SELECT group_concat(name) FROM sqlite_master");
        auto w = a->erste([](const store::Zeile& z) { return z.text(0); });
        EXPECT_EQ(**w, "arbeit");
    }
    // The next good open adds the column: the old job belongs to conversation 1.
    auto d = mitarbeiter_db_oeffnen(ordner.pfad());
    ASSERT_TRUE(d) << d.error();
    // The stored payload is `{}`, so the conversation number in the answer cannot come from it; it
    // is put in from the row's column, which the opening added.
    auto job = naechste_arbeit_holen(*d, 10);
    ASSERT_TRUE(job && *job);
    EXPECT_EQ((*job)->inhalt["gespraech"], 1);
}

// An approved row runs only while it matches the fingerprint its card was
// prepared with and its approval carries; a row from before the column has none.
// Topics stored before their titles recorded who wrote them get it from what their rows tell:
// the card that opened one named its outside text, one was opened from a mail, one was opened
// by a job that had read a mail (or by background work), one by a job that had read nothing,
// one by the user. A payload that is no JSON counts as having read outside text.
TEST(MitarbeiterDb, ThemenherkunftAusGespeichertenZeilen) {
    Ablage a;
    const std::string mail =
        R"({"art":"mail","titel":"Rechnung 4711","senderEmail":"rechnung@kelvo.test"})";
    // The dialogue holds a call of `mail.lesen` followed by its result, so topic 4, opened by this
    // job, counts as written after outside text.
    const std::string gelesen =
        R"({"text":"Lege ein Thema an.","dialog":[{"werkzeug":"mail.lesen","argumente":{}},)"
        R"({"ergebnis":"{}"}]})";
    // The same shape, but the call that opens the topic is the only one. It must not count as
    // reading, or topic 5 would be marked as well.
    const std::string nichts =
        R"({"text":"Lege ein Thema an.","dialog":[{"werkzeug":"agent.create_topic",)"
        R"("argumente":{}},{"ergebnis":"{}"}]})";
    // Topics and conversations share their numbers here. An action is tied to its topic by the
    // `conversationId` in its result: job 10 opened topic 2, job 11 topic 4, job 12 topic 5, job
    // 13 topic 7 and job 14 topic 8. Job 14 also has an action whose result is no JSON, which must
    // be passed over without failing the opening. Setting `herkunft` to NULL at the end puts the
    // rows back to the state before origins were recorded.
    a.sql(
        "INSERT INTO gespraeche(id,titel,zeit) VALUES(2,'Karte',0),(3,'Mail',0),(4,'Gelesen',0),"
        "(5,'Nichts',0),(6,'Eigen',0),(7,'Hintergrund',0),(8,'Kaputt',0);"
        "INSERT INTO gedaechtnis_themen(id,titel) VALUES(2,'Karte'),(3,'Mail'),(4,'Gelesen'),"
        "(5,'Nichts'),(6,'Eigen'),(7,'Hintergrund'),(8,'Kaputt');"
        "INSERT INTO gespraech_themen VALUES(2,2),(3,3),(4,4),(5,5),(6,6),(7,7),(8,8);"
        "INSERT INTO agent_topics(conversation,origin_conversation,source_context,created_at) "
        "VALUES(3,1,'" +
        mail +
        "',0);"
        "INSERT INTO arbeit(id,art,inhalt,zeit) VALUES(10,'chat','{}',0),(11,'chat','" +
        gelesen + "',0),(12,'chat','" + nichts +
        "',0),(13,'ereignis','{}',0),(14,'chat','kein json',0);"
        "INSERT INTO aktionen(arbeit,werkzeug,argumente,status,ergebnis,zeit) VALUES"
        "(10,'agent.create_topic','{\"_kelvoQuelle\":\"Webseite example.test\"}','erledigt',"
        "'{\"conversationId\":2}',0),"
        "(11,'agent.create_topic','{}','erledigt','{\"conversationId\":4}',0),"
        "(12,'agent.create_topic','{}','erledigt','{\"conversationId\":5}',0),"
        "(13,'agent.create_topic','{}','erledigt','{\"conversationId\":7}',0),"
        "(14,'agent.create_topic','{}','erledigt','kein json',0),"
        "(14,'agent.create_topic','kein json','erledigt','{\"conversationId\":8}',0);"
        "UPDATE gedaechtnis_themen SET herkunft=NULL;");
    // The origins are worked out by this opening. The rows are then read through the first handle,
    // which sees the other connection's commit.
    auto wieder = a.oeffnen();
    // A row whose `herkunft` were still NULL would vanish from group_concat, so finding all eight
    // ids also shows that each topic was given a value.
    EXPECT_EQ(a.text("SELECT group_concat(id||'='||herkunft,'|') FROM (SELECT * FROM "
                     "gedaechtnis_themen ORDER BY id)"),
              "1=|2=Webseite example.test|3=Mail „Rechnung 4711“ von rechnung@kelvo.test|"
              "4=Thema aus Auftrag 11 nach fremdem Text|5=|6=|"
              "7=Thema aus Auftrag 13 nach fremdem Text|8=Thema aus Auftrag 14 nach fremdem Text");
}

// A user's message stored before kept its files' names in its text: it keeps its text, and its
// job tells the names beside it, once; the chat shows the line once. A message without files
// and one whose job's payload is no JSON stay without.
TEST(MitarbeiterDb, AnhaengeAusGespeichertenAuftraegen) {
    Ablage a;
    // The `meta` row is deleted along with the setup, because the file has already been opened
    // once; the next opening is then to work out the attachments of these messages. Message 1 has
    // its names both in its text and in its job.
    a.sql(
        "DELETE FROM meta WHERE id='anhangherkunft';"
        "INSERT INTO nachrichten(id,rolle,text,zeit,arbeit) VALUES"
        "(1,'nutzer','Lies das.\n\nAngehängt: a.txt',1,1),(2,'nutzer','Hallo',2,2),"
        "(3,'nutzer','Kaputt',3,3);"
        "INSERT INTO arbeit(id,art,inhalt,zeit) VALUES(1,'chat','{\"nachricht\":1,"
        "\"attachedDocuments\":[{\"id\":7,\"name\":\"a.txt\"}]}',1),(2,'chat','{}',2),"
        "(3,'chat','kein json',3);");
    auto wieder = a.oeffnen();
    // The dash stands for NULL, which group_concat would otherwise leave out, so messages 2 and 3
    // are seen to be without attachments and not just missing.
    EXPECT_EQ(a.text("SELECT group_concat(id||'='||coalesce(anhaenge,'-'),'|') FROM nachrichten"),
              "1=[{\"id\":7,\"name\":\"a.txt\"}]|2=-|3=-");
    // Now that the names are stored twice, loading must not append them to a text that already
    // ends with them.
    auto gezeigt = gespraech_nachrichten_laden(wieder, 10);
    ASSERT_TRUE(gezeigt) << gezeigt.error();
    EXPECT_EQ((*gezeigt)[0]["text"], "Lies das.\n\nAngehängt: a.txt");
}

TEST(MitarbeiterDb, FingerabdruckBindetDieFreigabe) {
    platform::test::Testordner ordner;
    {
        // Builds the table as it was without a fingerprint column, holding an action that is
        // already approved. The opening adds the column but cannot know what was shown back then.
        auto v = store::Verbindung::oeffnen(ordner / "mitarbeiter.db");
        ASSERT_TRUE(v->stapel(
            "CREATE TABLE aktionen (id INTEGER PRIMARY KEY, arbeit INTEGER NOT NULL, werkzeug "
            "TEXT NOT NULL, argumente TEXT NOT NULL, status TEXT NOT NULL, ergebnis TEXT, zeit "
            "INTEGER NOT NULL); INSERT INTO aktionen VALUES(1,1,'mail.senden','{\"an\":[\"a\"]}',"
            "'bestaetigt',NULL,0)"));
    }
    auto d = mitarbeiter_db_oeffnen(ordner.pfad());
    ASSERT_TRUE(d) << d.error();
    auto alt = bestaetigte_aktion_laden(*d, 1);
    ASSERT_TRUE(alt) << alt.error();
    // With no fingerprint on the row and none in the approval, two absent values must not pass as
    // a match; otherwise such an old approval would run.
    EXPECT_FALSE(alt->fingerabdruck);
    EXPECT_FALSE(alt->wie_gezeigt(nullptr));

    // In this JSON library `{"a"}` becomes an array with one text, while the doubly braced preview
    // becomes an object.
    const nlohmann::json argumente{{"an", {"a"}}, {"_kelvoMailPreview", {{"subject", "S"}}}};
    ASSERT_TRUE(d->verbindung.stapel(
        "INSERT INTO arbeit(id,art,inhalt,zeit,status) VALUES(3,'chat','{}',1,'laeuft')"));
    ASSERT_TRUE(freigabe_anlegen(*d, 3, "mail.senden", argumente, 50));
    // The approval is set directly in the table. It gets the new action, which has id 2 because
    // the old row holds 1, into the state `bestaetigte_aktion_laden` accepts.
    ASSERT_TRUE(d->verbindung.ausfuehren("UPDATE aktionen SET status='bestaetigt'"));
    auto neu = bestaetigte_aktion_laden(*d, 2);
    ASSERT_TRUE(neu) << neu.error();
    ASSERT_TRUE(neu->fingerabdruck);
    // The fingerprint covers the tool's name and the compact arguments. Compact text has its keys
    // in sorted order, so the order in which a caller built the object makes no difference.
    EXPECT_EQ(*neu->fingerabdruck, aktionsfingerabdruck("mail.senden", json_kompakt(argumente)));
    EXPECT_TRUE(neu->wie_gezeigt(&*neu->fingerabdruck));
    const std::string anderer(64, '0');
    EXPECT_FALSE(neu->wie_gezeigt(&anderer));
    EXPECT_FALSE(neu->wie_gezeigt(nullptr));
    // The preview is part of what was shown.
    ASSERT_TRUE(d->verbindung.ausfuehren(
        "UPDATE aktionen SET argumente=json_set(argumente,'$._kelvoMailPreview.subject','T') "
        "WHERE id=2"));
    // The fingerprint passed in is still the one stored at approval, and only the arguments have
    // moved on. The mismatch therefore has to come from the arguments as they stand now.
    auto geaendert = bestaetigte_aktion_laden(*d, 2);
    ASSERT_TRUE(geaendert);
    EXPECT_FALSE(geaendert->wie_gezeigt(&*neu->fingerabdruck));
}

TEST(MitarbeiterDb, GespraechstitelUndAuswahl) {
    Ablage a;
    // This letter takes two bytes in UTF-8, so 200 of them are 400 bytes. Accepting them and
    // refusing 201 shows that the limit counts characters and not bytes.
    const std::string ae = "ä";
    std::string umlaute200, umlaute201;
    for (int i = 0; i < 200; ++i) umlaute200 += ae;
    umlaute201 = umlaute200 + ae;
    // Titles are trimmed before they are measured: blanks alone leave nothing and are refused,
    // while 203 characters with three blanks at the edges come down to 200 and pass.
    const struct {
        std::string titel;
        bool gut;
    } faelle[] = {{"   ", false},
                  {std::string(201, 'a'), false},
                  {"  " + std::string(200, 'a') + " ", true},
                  {umlaute200, true},
                  {umlaute201, false}};
    for (const auto& f : faelle) {
        auto id = gespraech_anlegen(a.db, f.titel, 7);
        EXPECT_EQ(id.has_value(), f.gut) << f.titel.size();
        if (!id) {
            EXPECT_EQ(id.error().text, kTitelUngueltig);
        }
    }
    // The first conversation plus the two accepted titles; a refused title leaves no row behind.
    EXPECT_EQ(a.zahl("SELECT count(*) FROM gespraeche"), 3);
    EXPECT_EQ(a.zahl("SELECT length(titel) FROM gespraeche WHERE id=2"), 200);
    // Each new conversation is a topic of its own.
    EXPECT_EQ(a.zahl("SELECT count(DISTINCT thema) FROM gespraech_themen"), 3);
    // Creating a conversation does not select it.
    EXPECT_EQ(a.db.gespraech, 1);

    // Despite its name, the check also selects the conversation when it exists. A failure leaves
    // the earlier selection in place, as the next line confirms.
    EXPECT_EQ(gespraech_vorhanden_pruefen(a.db, 99).error().text, kGespraechFehlt);
    EXPECT_EQ(a.db.gespraech, 1);
    ASSERT_TRUE(gespraech_vorhanden_pruefen(a.db, 2));
    EXPECT_EQ(a.db.gespraech, 2);
    // Conversation 2 is selected by now, so the new one joins that topic and not the topic of
    // conversation 1.
    auto im_thema = gespraech_im_thema_anlegen(a.db, "Fortsetzung", 8);
    ASSERT_TRUE(im_thema);
    EXPECT_EQ(
        a.zahl("SELECT thema FROM gespraech_themen WHERE gespraech=" + std::to_string(*im_thema)),
        a.zahl("SELECT thema FROM gespraech_themen WHERE gespraech=2"));

    a.sql("UPDATE gespraeche SET archiviert=1 WHERE id=2");
    auto liste = gespraeche_auflisten(a.db);
    ASSERT_TRUE(liste);
    std::vector<std::int64_t> ids;
    for (const auto& g : *liste) ids.push_back(g["id"]);
    // Conversation 2 is archived and moves to the end; the others come newest first.
    EXPECT_EQ(ids, (std::vector<std::int64_t>{4, 3, 1, 2}));
    EXPECT_EQ((*liste)[3]["archiviert"], true);
}

TEST(MitarbeiterDb, NachrichtenMetaUndWissen) {
    Ablage a;
    for (int i = 1; i <= 5; ++i)
        ASSERT_TRUE(nachricht_einfuegen(a.db, "nutzer", "n" + std::to_string(i), i));
    // The newest message gets the role of a deleted one. Asking for three must then give 2, 3 and
    // 4: it is skipped before the limit is applied and does not use up a place.
    a.sql("UPDATE nachrichten SET rolle='geloescht' WHERE id=5");
    a.sql("INSERT INTO arbeit(art,inhalt,zeit) VALUES('chat','{\"kontext\":{\"a\":1}}',1)");
    // Both messages point to the job that has a context, so what separates them below is their
    // role.
    a.sql("UPDATE nachrichten SET arbeit=1 WHERE id IN (3,4)");
    a.sql("UPDATE nachrichten SET rolle='assistent' WHERE id=4");
    auto n = gespraech_nachrichten_laden(a.db, 3);
    ASSERT_TRUE(n) << n.error();
    ASSERT_EQ(n->size(), 3u);
    EXPECT_EQ((*n)[0]["id"], 2);
    EXPECT_EQ((*n)[2]["id"], 4);
    EXPECT_EQ((*n)[0]["context"], nullptr);
    EXPECT_EQ((*n)[1]["context"], nlohmann::json({{"a", 1}}));
    EXPECT_EQ((*n)[2]["context"], nullptr);  // not a user's entry
    EXPECT_EQ((*n)[1]["jobId"], 1);

    // The outer result is a success and the inner value is absent: a missing key is no error.
    EXPECT_EQ(*meta_lesen(a.db, "x"), std::nullopt);
    ASSERT_TRUE(meta_schreiben(a.db, "x", "1"));
    ASSERT_TRUE(meta_schreiben(a.db, "x", "2"));
    EXPECT_EQ(*meta_lesen(a.db, "x"), "2");

    // Memories: the same topic is loaded, another topic's not; rules always.
    ASSERT_TRUE(gespraech_anlegen(a.db, "Andere", 1));
    ASSERT_TRUE(gespraech_vorhanden_pruefen(a.db, 1));
    ASSERT_TRUE(gespraech_im_thema_anlegen(a.db, "Gleich", 1));  // 3, topic of 1
    // Conversation 3 shares the topic of the selected conversation 1 and conversation 2 does not.
    // The rule is stored under 2 and is loaded all the same, and so is the memory stored with
    // conversation 0.
    a.sql(
        "INSERT INTO wissen(art,text,quelle,zeit,gespraech) VALUES ('erinnerung','gleich','q',1,3),"
        "('erinnerung','fremd','q',1,2),('regel','regel','q',1,2),('erinnerung','alle','q',1,0)");
    auto w = regeln_und_erinnerungen_laden(a.db);
    ASSERT_TRUE(w) << w.error();
    std::vector<std::string> texte;
    for (const auto& e : *w) texte.push_back(e["text"]);
    // The rule leads, and "alle" comes before "gleich" although it was stored later, so the order
    // is not that of insertion.
    EXPECT_EQ(texte, (std::vector<std::string>{"regel", "alle", "gleich"}));
}

TEST(MitarbeiterDb, AufbewahrungPrueftRevision) {
    Ablage a;
    // 0 and 36,501 are the values just outside the allowed range. The last argument is the
    // revision the caller last saw, and it is correct here, so the refusal is due to the days
    // alone.
    EXPECT_EQ(aufbewahrung_festlegen(a.db, 0, true, 0).error().text,
              "Aufbewahrung: 1 bis 36.500 Tage wählen.");
    EXPECT_EQ(aufbewahrung_festlegen(a.db, 36501, true, 0).error().text,
              "Aufbewahrung: 1 bis 36.500 Tage wählen.");
    // The days are valid this time and the revision is not: nothing has been stored yet, which
    // counts as revision 0, and the caller claims 5.
    EXPECT_EQ(aufbewahrung_festlegen(a.db, 30, true, 5).error().text,
              "Gedächtnis wurde geändert. Bitte neu laden.");
    // Checked before the successful call, to show that the three refusals left no revision behind.
    EXPECT_EQ(a.zahl("SELECT count(*) FROM meta WHERE id='gedaechtnisRevision'"), 0);
    // The expected revision 0 matches, so the setting is stored for topic 1 and the revision goes
    // up to 1. A second caller still holding 0 would then be refused.
    ASSERT_TRUE(aufbewahrung_festlegen(a.db, 30, true, 0));
    EXPECT_EQ(a.text("SELECT wert FROM meta WHERE id='gedaechtnisRevision'"), "1");
    EXPECT_EQ(a.zahl("SELECT tage FROM gedaechtnis_aufbewahrung WHERE thema=1"), 30);
}

TEST(Arbeitsschlange, AuswahlReihenfolgeUndBereitzeit) {
    Ablage a;
    ASSERT_TRUE(arbeit_einreihen(a.db, "ereignis", {{"x", 1}}, 1));
    // The payload claims conversation 9 while the job is queued under the selected one, which is
    // 1.
    ASSERT_TRUE(arbeit_einreihen(a.db, "chat", {{"gespraech", 9}}, 1));
    ASSERT_TRUE(arbeit_einreihen(a.db, "chat", nlohmann::json::object(), 1));
    ASSERT_TRUE(arbeit_einreihen(a.db, "freigabe", {{"bereitMs", 100}}, 1));
    // At 99 the approval job 4 is not ready, so chat job 2 is picked ahead of the older event job
    // 1 and of chat job 3 queued after it. At 100 job 4 is ready and goes first, although it was
    // queued last.
    const struct {
        std::int64_t jetzt;
        std::int64_t erwartet;
    } faelle[] = {{99, 2}, {100, 4}};
    for (const auto& f : faelle) {
        // The kind alone, asked first, names the job the pick then takes.
        auto art = naechste_arbeit_art(a.db, f.jetzt);
        auto j = naechste_arbeit_holen(a.db, f.jetzt);
        ASSERT_TRUE(j && *j);
        EXPECT_EQ((*j)->id, f.erwartet) << f.jetzt;
        EXPECT_EQ((*j)->inhalt["gespraech"], 1);  // the column's value wins
        ASSERT_TRUE(art);
        EXPECT_EQ(*art, (*j)->art) << f.jetzt;
    }
    // An unreadable payload is no job for either: the pick marks it failed.
    a.sql("UPDATE arbeit SET inhalt='{kaputt' WHERE id=4");
    // Asked before the pick has marked job 4 as failed, so this query has to pass over the broken
    // payload by itself.
    EXPECT_EQ(*naechste_arbeit_art(a.db, 100), "chat");
    // Job 2 comes up again because picking a job does not take it out of the queue; its status is
    // set in a separate call.
    EXPECT_EQ((*naechste_arbeit_holen(a.db, 100))->id, 2);
    EXPECT_EQ(a.text("SELECT status FROM arbeit WHERE id=4"), "fehler");
    a.sql("UPDATE arbeit SET status='wartet',inhalt='{}' WHERE id=4");
    // Cancelling is final: the later call with "wartet" reports success but does not bring the job
    // back, so a worker that finishes late cannot revive it.
    ASSERT_TRUE(arbeit_status_setzen(a.db, 4, "abgebrochen"));
    ASSERT_TRUE(arbeit_status_setzen(a.db, 4, "wartet"));
    EXPECT_TRUE(*arbeit_ist_abgebrochen(a.db, 4));
    // An unknown job gives a failure and not "false", so a caller can tell a missing job from one
    // that runs on.
    EXPECT_FALSE(arbeit_ist_abgebrochen(a.db, 77));
    a.sql("UPDATE arbeit SET status='erledigt'");
    EXPECT_EQ(*naechste_arbeit_holen(a.db, 1000), std::nullopt);
    EXPECT_EQ(*naechste_arbeit_art(a.db, 1000), std::nullopt);
}

TEST(Aktionen, VerknuepfungListeLiveZustandUndReparatur) {
    Ablage a;
    // Job 7 carries out step 3 of a running workflow, and through this an action of the job can be
    // linked to the workflow.
    a.sql(
        "INSERT INTO arbeit(id,art,inhalt,zeit,status) VALUES(7,'chat','{}',1,'laeuft');"
        "INSERT INTO mitarbeiter_ablaeufe(id,gespraech,titel,ziel,status,zeit) "
        "VALUES(1,1,'t','z','laeuft',1);"
        "INSERT INTO mitarbeiter_schritte(id,ablauf,nummer,titel,status,arbeit) "
        "VALUES(3,1,1,'s','laeuft',7)");
    auto eins = aktion_einfuegen(a.db, 7, "mail.senden", {{"b", 1}, {"a", 2}}, "laeuft", 1);
    auto zwei = aktion_einfuegen(a.db, 7, "ablauf.schritt", nlohmann::json::object(), "laeuft", 1);
    ASSERT_TRUE(eins && zwei);
    // Two actions were stored for the job but one link was made, so not every tool call of a
    // workflow's job counts as an action of that workflow.
    EXPECT_EQ(a.zahl("SELECT count(*) FROM ablauf_aktionen"), 1);
    EXPECT_EQ(a.text("SELECT argumente FROM aktionen WHERE id=1"), "{\"a\":2,\"b\":1}");
    a.sql("UPDATE mitarbeiter_ablaeufe SET status='pausiert'");
    // The action is stored while the workflow is paused, but the number of links stays at one.
    ASSERT_TRUE(aktion_einfuegen(a.db, 7, "mail.senden", nlohmann::json::object(), "laeuft", 1));
    EXPECT_EQ(a.zahl("SELECT count(*) FROM ablauf_aktionen"), 1);

    a.sql(
        "INSERT INTO aktionen(arbeit,werkzeug,argumente,status,zeit) VALUES(7,'','{}','x',1),"
        "(7,'notiz.x','kein json','erledigt',2)");
    auto liste = letzte_aktionen_laden(a.db, 10);
    ASSERT_TRUE(liste);
    // Five actions are stored by now and four are listed, newest first. Arguments that cannot be
    // read come back as null and do not fail the whole list.
    ASSERT_EQ(liste->size(), 4u);
    EXPECT_EQ((*liste)[0]["werkzeug"], "notiz.x");
    EXPECT_EQ((*liste)[0]["argumente"], nullptr);

    // The guard: the same call in other key order is answered by the older action.
    auto gleich = doppelten_aufruf_pruefen(a.db, 7, "mail.senden", {{"a", 2}, {"b", 1}});
    ASSERT_TRUE(gleich && *gleich);
    EXPECT_EQ((**gleich)["status"], "laeuft");
    // The guard looks at tool, arguments and job together: the same arguments under another tool,
    // or in another job, are a new call.
    EXPECT_EQ(*doppelten_aufruf_pruefen(a.db, 7, "mail.entwurf", {{"a", 2}, {"b", 1}}),
              std::nullopt);
    EXPECT_EQ(*doppelten_aufruf_pruefen(a.db, 8, "mail.senden", {{"a", 2}, {"b", 1}}),
              std::nullopt);

    // Live state only while its job runs.
    ASSERT_TRUE(meta_schreiben(a.db, "live:1", "{\"arbeit\":7}"));
    EXPECT_TRUE(live_zustand_lesen(a.db)->has_value());
    // The stored live entry is left as it is; it stops being reported because the job it names has
    // ended.
    ASSERT_TRUE(arbeit_status_setzen(a.db, 7, "erledigt"));
    EXPECT_FALSE(live_zustand_lesen(a.db)->has_value());

    // Each row differs in one condition: 20 has both the status and the exact message, 21 has
    // another message and 22 is already finished. The repair may touch 20 alone.
    a.sql(
        "INSERT INTO aktionen(id,arbeit,werkzeug,argumente,status,ergebnis,zeit) VALUES"
        "(20,7,'ablauf.schritt','{}','ausgang_pruefen','\"Ablauf gehört nicht zu diesem "
        "Gespräch.\"',1),(21,7,'ablauf.schritt','{}','ausgang_pruefen','\"anders\"',1),"
        "(22,7,'ablauf.schritt','{}','erledigt','\"Ablauf gehört nicht zu diesem Gespräch.\"',1)");
    ASSERT_TRUE(abgewiesene_ablaufschritte_bereinigen(a.db, "ablauf.schritt"));
    EXPECT_EQ(a.text("SELECT group_concat(status) FROM (SELECT status FROM aktionen WHERE id>=20 "
                     "ORDER BY id)"),
              "failed,ausgang_pruefen,erledigt");
    // The plain text of the result was replaced by an object that names the kind of failure.
    EXPECT_EQ(a.text("SELECT json_extract(ergebnis,'$.failureKind') FROM aktionen WHERE id=20"),
              "validation");
}

TEST(Aktionen, FreigabeAnlegenIstGanzOderGarNicht) {
    Ablage a;
    a.sql("INSERT INTO arbeit(id,art,inhalt,zeit,status) VALUES(3,'chat','{}',1,'laeuft')");
    ASSERT_TRUE(freigabe_anlegen(a.db, 3, "mail.senden", {{"an", {"a"}}}, 50));
    EXPECT_EQ(a.text("SELECT status FROM arbeit WHERE id=3"), "freigabe");
    // The chat entry holds the whole action as compact JSON with sorted keys. It includes the
    // action's id, so the action has to be inserted before the entry.
    EXPECT_EQ(a.text("SELECT text FROM nachrichten WHERE rolle='freigabe'"),
              "{\"argumente\":{\"an\":[\"a\"]},\"ergebnis\":null,\"id\":1,\"status\":\"freigabe\","
              "\"werkzeug\":\"mail.senden\",\"zeit\":50}");
    // A failing entry takes the action back with it.
    a.sql("CREATE TRIGGER nein BEFORE INSERT ON nachrichten BEGIN SELECT RAISE(ABORT,'nein'); END");
    // The trigger makes the insert of the chat entry fail after the action has been stored, which
    // is the point where half an approval could remain.
    EXPECT_FALSE(freigabe_anlegen(a.db, 3, "mail.senden", nlohmann::json::object(), 60));
    EXPECT_EQ(a.zahl("SELECT count(*) FROM aktionen"), 1);
}

TEST(Editorsitzungen, JsonDesThemasInBytereihenfolge) {
    Ablage a;
    auto zwei = gespraech_im_thema_anlegen(a.db, "Zwei", 1);
    auto fremd = gespraech_anlegen(a.db, "Fremd", 1);
    ASSERT_TRUE(zwei && fremd);
    // No sessions give an empty array, so a reader can parse the text without a special case.
    EXPECT_EQ(*editor_sitzungen_als_json(a.db.verbindung, 1, Sitzungsbereich::Thema), "[]");
    a.sql("INSERT INTO agent_editor_sessions VALUES ('s2',1,5,9),('s10'," + std::to_string(*zwei) +
          ",6,8),('x'," + std::to_string(*fremd) + ",1,1)");
    // "s10" sorts before "s2" because the byte 1 is smaller than 2. Both conversations of the
    // topic are covered, and the session of the other topic is left out.
    EXPECT_EQ(*editor_sitzungen_als_json(a.db.verbindung, 1, Sitzungsbereich::Thema),
              "[[\"s10\",2,6,8],[\"s2\",1,5,9]]");
    // An unknown conversation is a failure, while a known one that is not archived answers false.
    EXPECT_FALSE(gespraech_archiviert(a.db.verbindung, 99));
    EXPECT_FALSE(*gespraech_archiviert(a.db.verbindung, 1));
}

TEST(Gruppen, NurAufeinanderfolgendeGleicheArtUndKonto) {
    // The last two records have no `art` and a null one. They count as equal and form one group.
    const auto liste = nlohmann::json::parse(
        R"([{"art":"mail","konto":"A"},{"art":"mail","konto":"A"},{"art":"mail","konto":"B"},
            {"art":"mail","konto":"A"},{"konto":"A"},{"art":null,"konto":"A"}])");
    std::size_t pos = 0;
    std::vector<std::size_t> groessen;
    while (auto g = naechste_gleichartige_gruppe(liste, pos)) groessen.push_back(g->size());
    // The third mail of account A does not join the first two, because one of account B lies
    // between them. The sizes add up to 6, so no record is lost or given out twice.
    EXPECT_EQ(groessen, (std::vector<std::size_t>{2, 1, 1, 2}));
}

// Kel's store as a backup restored beside the log of a later run: SQLite would lay that log's
// pages over the older file, and Kel would read a conversation that file never held beside
// the state it did. The log is set aside and kept, the file opens as it stands. Its own log
// (a crash, a copy made while running) still belongs to it, and a log in use is left alone.
TEST(MitarbeiterDb, SicherungNebenNeueremLogWirdBeiseitegelegt) {
    platform::test::Testordner ordner;
    const auto lauf = ordner / "lauf";
    const auto datei = lauf / "mitarbeiter.db";
    std::filesystem::create_directories(lauf);
    // Each call opens, works and closes. When the last connection closes, SQLite moves the log
    // into the file and removes it, so afterwards the database file alone holds the whole state.
    const auto schreiben = [&](const std::function<void(MitarbeiterDb&)>& arbeit) {
        auto db = mitarbeiter_db_oeffnen(lauf);
        ASSERT_TRUE(db) << db.error().text;
        arbeit(*db);
    };
    // Copies the file together with its log and shared memory as they stand. All three have to
    // exist, so this works while a connection is open and has written something.
    const auto abbild = [&](const std::filesystem::path& ziel) {
        std::filesystem::create_directories(ziel);
        for (const char* endung : {"", "-wal", "-shm"})
            std::filesystem::copy_file(datei.string() + endung,
                                       ziel / ("mitarbeiter.db" + std::string(endung)));
    };
    // Reads messages and conversations together, so that pages mixed from two states would show up
    // in one text. A failed opening returns its error text, which then appears in the comparison.
    const auto inhalt = [](const std::filesystem::path& d) {
        auto db = mitarbeiter_db_oeffnen(d);
        if (!db) return db.error().text;
        auto a = db->verbindung.vorbereiten_einmalig(
            "SELECT (SELECT group_concat(text, ' ') FROM (SELECT text FROM nachrichten ORDER BY "
            "id)) || '|' || (SELECT group_concat(titel, ' ') FROM (SELECT titel FROM gespraeche "
            "ORDER BY id))");
        auto w = a->erste([](const store::Zeile& z) { return z.text(0); });
        return w && *w ? **w : std::string("?");
    };
    schreiben([](MitarbeiterDb& db) { ASSERT_TRUE(nachricht_einfuegen(db, "nutzer", "n1", 1)); });
    // The backup is taken between two runs, with no log left over, and holds the message n1 alone.
    std::filesystem::copy_file(datei, ordner / "sicherung.db");
    schreiben([](MitarbeiterDb& db) {
        ASSERT_TRUE(nachricht_einfuegen(db, "nutzer", "n2", 2));
        ASSERT_TRUE(gespraech_anlegen(db, "Zweites", 2));
    });
    {
        // This handle stays open through the whole block so that the log exists and n3 is still in
        // it when the copies are made.
        auto db = mitarbeiter_db_oeffnen(lauf);
        ASSERT_TRUE(db) << db.error().text;
        ASSERT_TRUE(nachricht_einfuegen(*db, "nutzer", "n3", 3));
        // The log belongs to the file and is in use, so the check must neither report it nor move
        // it.
        EXPECT_EQ(kel_protokoll_pruefen(lauf), std::nullopt);
        EXPECT_TRUE(std::filesystem::exists(datei.string() + "-wal"));
        abbild(ordner / "absturz");
        abbild(ordner / "zurueck");
        // Copied while running, after the log began anew.
        ASSERT_TRUE(db->verbindung.stapel("PRAGMA wal_checkpoint(PASSIVE)"));
        // The checkpoint has copied the log into the file, so this write starts the log over from
        // its beginning. The copy below then pairs a fuller file with a new generation of the log,
        // which still belongs to it.
        ASSERT_TRUE(nachricht_einfuegen(*db, "nutzer", "n4", 4));
        abbild(ordner / "kopie");
    }
    // A file and its own log, as a crash would leave them. The log has to be accepted, since n3
    // would be lost without it.
    EXPECT_EQ(kel_protokoll_pruefen(ordner / "absturz"), std::nullopt);
    EXPECT_EQ(inhalt(ordner / "absturz"), "n1 n2 n3|Allgemein Zweites");
    EXPECT_EQ(kel_protokoll_pruefen(ordner / "kopie"), std::nullopt);
    EXPECT_EQ(inhalt(ordner / "kopie"), "n1 n2 n3 n4|Allgemein Zweites");

    const auto zurueck = ordner / "zurueck";
    // Replaces the database file alone; the log and shared memory of the later run stay beside the
    // older file, which is the mix the check has to recognise.
    std::filesystem::copy_file(ordner / "sicherung.db", zurueck / "mitarbeiter.db",
                               std::filesystem::copy_options::overwrite_existing);
    // Kept before the check moves the log, to compare with what is found under "beschaedigt" at
    // the end.
    const auto log = platform::test::dateiinhalt(zurueck / "mitarbeiter.db-wal");
    const auto satz = kel_protokoll_pruefen(zurueck);
    // Opened as it stands, not as SQLite would lay the later log over it.
    EXPECT_EQ(inhalt(zurueck), "n1|Allgemein");
    ASSERT_TRUE(satz);
    std::filesystem::path beiseite;
    // The name's beginning is not fixed, so the log is found by its ending, and the path found is
    // then used to check the notice.
    for (const auto& e : std::filesystem::directory_iterator(zurueck / "beschaedigt"))
        if (e.path().string().ends_with("-neueres-log.db-wal")) beiseite = e.path();
    ASSERT_FALSE(beiseite.empty());
    EXPECT_EQ(*satz,
              "Neben Kels Ablage mitarbeiter.db lag ein Protokoll, das zu einem späteren Stand "
              "gehört als die Datei selbst (etwa nach dem Zurückspielen einer Sicherung). Kelvo "
              "hat es nicht übernommen, weil es die Ablage vermischt hätte, sondern unverändert "
              "unter " +
                  beiseite.string() +
                  " beiseitegelegt. Kel arbeitet mit dem Stand der Datei; was Kel danach "
                  "festhielt, steht nur im beiseitegelegten Protokoll.");
    // The log is moved without changing a byte, so what it recorded can still be recovered even
    // after the older file has been opened and used.
    EXPECT_EQ(platform::test::dateiinhalt(beiseite), log);
}

}  // namespace
}  // namespace kelvo::mitarbeiter
