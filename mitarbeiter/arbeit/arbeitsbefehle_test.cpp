/*
 * Runs the commands for stopping, creating, renaming and archiving conversations, for context
 * settings and for user knowledge against a database of their own per test. A test seeds rows by
 * SQL, calls a command mostly with the folder's path instead of the open handle, and reads the
 * result back through text and zahl. What counts is therefore the stored state, along with the
 * exact error texts. A fresh Ablage already holds conversation 1, so the first one added gets id
 * 2.
 */
#include "mitarbeiter/arbeit/befehle.hpp"

#include <gtest/gtest.h>

#include "mitarbeiter/anfrage/mindestfenster.hpp"
#include "mitarbeiter/buero/buero.hpp"
#include "mitarbeiter/speicher/gespraeche/gespraeche.hpp"
#include "mitarbeiter/speicher/testdata/test_mitarbeiter.hpp"

namespace kelvo::mitarbeiter {
namespace {

TEST(Befehlskoerper, StoppenBetrifftNurOffeneArbeitDesGespraechs) {
    test::Ablage a;
    ASSERT_TRUE(gespraech_anlegen(a.db, "Zwei", 1));
    // Ids follow the order of insertion: jobs 1 to 3 belong to conversation 1, job 4 to
    // conversation 2, and the actions refer to these ids. Job 4 and its action are there to show
    // that the stop leaves another conversation alone.
    a.sql(
        "INSERT INTO arbeit(art,inhalt,zeit,status,gespraech) VALUES"
        "('chat','{}',0,'wartet',1),('chat','{}',0,'erledigt',1),('chat','{}',0,'stage_wait',1),"
        "('chat','{}',0,'wartet',2);"
        "INSERT INTO aktionen(arbeit,werkzeug,argumente,status,zeit,gespraech) VALUES"
        "(1,'a','{}','freigabe',0,1),(1,'a','{}','erledigt',0,1),(4,'a','{}','freigabe',0,2)");
    // No conversation is given, and the rows checked below show that conversation 1 is the one
    // stopped.
    ASSERT_TRUE(gespraech_abbrechen(a.ordner.pfad(), std::nullopt));
    // The subquery sorts by id so that the joined text lists the states in insertion order. Both
    // waiting states end as cancelled, the finished job keeps its state.
    EXPECT_EQ(a.text("SELECT group_concat(status) FROM (SELECT status FROM arbeit ORDER BY id)"),
              "abgebrochen,erledigt,abgebrochen,wartet");
    EXPECT_EQ(a.text("SELECT group_concat(status) FROM (SELECT status FROM aktionen ORDER BY id)"),
              "abgelehnt,erledigt,freigabe");
    EXPECT_EQ(a.text("SELECT text FROM nachrichten WHERE gespraech=1"), kGestopptHinweis);
    EXPECT_EQ(a.text("SELECT wert FROM meta WHERE id='live:1'"), "");
    EXPECT_EQ(gespraech_abbrechen(a.ordner.pfad(), 9).error().text, kGespraechFehlt);
}

// Queued office requests are cancelled only once the stop is committed: a stop that fails
// leaves them queued, the next one cancels them.
TEST(Befehlskoerper, OfficeAuftraegeErstNachDemStopp) {
    test::Ablage a;
    app::Bueroablage buero;
    const Aufruferfenster fenster{"bearbeiten-k",
                                  "http://editor.localhost/bearbeiten.html?schluessel=k"};
    // The window signs on with the names of all defined office tools, so the test keeps no list of
    // its own.
    nlohmann::json faehig = nlohmann::json::array();
    for (const auto& d : office_werkzeugdefinitionen()) faehig.push_back(d["name"]);
    ASSERT_TRUE(office_anmelden(buero, fenster, "k", "Quartal.xlsx", faehig, true, 1));
    // The call only queues the write and answers with a requestId. Nothing here plays the editor,
    // so the request can leave the queue only through the stop.
    const auto auftrag = office_werkzeug_ausfuehren(
        buero, 1, "office.write_range",
        {{"session", "k"}, {"expectedRevision", "r1"}, {"range", "A1"}, {"values", {{1}}}}, 1);
    ASSERT_TRUE(auftrag.contains("requestId")) << auftrag.dump();
    const auto status = [&] {
        return office_werkzeug_ausfuehren(buero, 1, "office.action_status",
                                          {{"requestId", auftrag["requestId"]}}, 1)["status"];
    };
    // The stop writes its notice into nachrichten, so a trigger that aborts each insert there
    // makes the stop fail inside the database.
    a.sql(
        "CREATE TRIGGER sperre BEFORE INSERT ON nachrichten BEGIN SELECT RAISE(ABORT,'voll'); "
        "END");
    EXPECT_FALSE(gespraech_abbrechen(a.ordner.pfad(), 1, &buero));
    EXPECT_EQ(status(), "queued");
    a.sql("DROP TRIGGER sperre");
    ASSERT_TRUE(gespraech_abbrechen(a.ordner.pfad(), 1, &buero));
    EXPECT_EQ(status(), "cancelled");
}

TEST(Befehlskoerper, NeuUndAendern) {
    test::Ablage a;
    auto neu = gespraech_neu(a.ordner.pfad(), "Projekt", std::nullopt);
    ASSERT_TRUE(neu);
    EXPECT_EQ(*neu, 2);
    // The third argument names the conversation to continue. An id that does not exist is refused;
    // nullopt starts without a predecessor.
    EXPECT_EQ(gespraech_neu(a.ordner.pfad(), "Weiter", 42).error().text, kGespraechFehlt);
    EXPECT_EQ(gespraech_neu(a.ordner.pfad(), std::string(201, 'x'), std::nullopt).error().text,
              kTitelUngueltig);
    auto weiter = gespraech_neu(a.ordner.pfad(), "Weiter", 2);
    ASSERT_TRUE(weiter);
    // A continued conversation shares the topic of the one it continues.
    EXPECT_EQ(a.zahl("SELECT thema FROM gespraech_themen WHERE gespraech=3"),
              a.zahl("SELECT thema FROM gespraech_themen WHERE gespraech=2"));
    // Conversations 1, 2 and 3: the two refused calls left no row behind.
    EXPECT_EQ(a.zahl("SELECT count(*) FROM gespraeche"), 3);

    a.sql("INSERT INTO arbeit(art,inhalt,zeit,status,gespraech) VALUES('chat','{}',0,'wartet',2)");
    // The title is stored trimmed, and without archiving the waiting job stays as it is.
    ASSERT_TRUE(gespraech_bearbeiten(a.ordner.pfad(), 2, " Umbenannt ", false));
    EXPECT_EQ(a.text("SELECT titel FROM gespraeche WHERE id=2"), "Umbenannt");
    EXPECT_EQ(a.text("SELECT status FROM arbeit"), "wartet");
    // Archiving also cancels the job that is still waiting.
    ASSERT_TRUE(gespraech_bearbeiten(a.ordner.pfad(), 2, "Umbenannt", true));
    EXPECT_EQ(a.text("SELECT status FROM arbeit"), "abgebrochen");
    EXPECT_EQ(a.zahl("SELECT archiviert FROM gespraeche WHERE id=2"), 1);
    EXPECT_EQ(gespraech_bearbeiten(a.ordner.pfad(), 2, std::string(201, 'x'), false).error().text,
              "Bitte einen Titel mit höchstens 200 Zeichen eingeben.");
    EXPECT_EQ(a.text("SELECT titel FROM gespraeche WHERE id=2"), "Umbenannt");
}

TEST(Befehlskoerper, EinstellungenUndKontext) {
    test::Ablage a;
    KontextEinstellungen k;
    // With the default reserve, as the settings hold it.
    const auto n = kel_mindestfenster(kStandardPersoenlichkeit, {}, 6'000);
    k.fensterToken = n;
    // Just over a third of the window by integer division: a window of 30'000 would give 10'001.
    // The save is refused and writes no settings row.
    k.antwortToken = n / 3 + 1;
    EXPECT_FALSE(kontext_speichern(a.ordner.pfad(), k));
    EXPECT_EQ(a.zahl("SELECT count(*) FROM meta WHERE id='einstellungen'"), 0);
    k.antwortToken = 6'000;
    // 20'000 lies below the minimum n, which the error text names. Exactly n is accepted further
    // down, so the bound is inclusive.
    k.fensterToken = 20'000;
    EXPECT_EQ(kontext_speichern(a.ordner.pfad(), k).error().text, mindestfenster_text(n));
    k.fensterToken = n;
    ASSERT_TRUE(kontext_speichern(a.ordner.pfad(), k));
    EXPECT_EQ(a.zahl("SELECT json_extract(wert,'$.kontext.fensterToken') FROM meta WHERE "
                     "id='einstellungen'"),
              n);
}

TEST(Befehlskoerper, NutzerwissenEinmalMitQuelleNutzer) {
    test::Ablage a;
    // An empty fehler means the call must succeed. The second row repeats the first and must
    // succeed too; 8000 and 8001 letters test both sides of the length limit.
    const struct {
        const char* art;
        std::string text;
        std::string fehler;
    } faelle[] = {
        {"regel", "Immer siezen", ""},
        {"regel", "Immer siezen", ""},
        {"erinnerung", "Urlaub im Mai", ""},
        {"x", "Text", std::string(kWissenUngueltig)},
        {"regel", " \t ", std::string(kWissenUngueltig)},
        {"regel", std::string(8001, 'a'), std::string(kWissenUngueltig)},
        {"regel", std::string(8000, 'a'), ""},
    };
    for (const auto& f : faelle) {
        auto r = nutzerwissen_merken(a.ordner.pfad(), f.art, f.text);
        if (f.fehler.empty())
            EXPECT_TRUE(r) << r.error();
        else
            EXPECT_EQ(r.error().text, f.fehler) << f.art;
    }
    EXPECT_EQ(a.text("SELECT group_concat(art||':'||quelle||':'||gespraech) FROM wissen WHERE "
                     "length(text)<100"),
              "regel:Nutzer:1,erinnerung:Nutzer:1");
    // Four calls succeed, but the repeated rule adds no row, which leaves 3. The long rule is
    // counted here and only filtered out of the text above.
    EXPECT_EQ(a.zahl("SELECT count(*) FROM wissen"), 3);
}

// A conversation without a topic has no circle: NULL, and the same memory
// is still stored once; forgetting removes any entry, an unknown id being
// no error.
TEST(Befehlskoerper, OhneKreisEinmalUndVergessen) {
    test::Ablage a;
    a.sql("DELETE FROM gespraech_themen WHERE gespraech=1");
    // SQL does not treat two NULLs as equal, so a plain uniqueness rule over kreis would let the
    // second round add rows.
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(wissen_eintragen(a.db, "erinnerung", "Urlaub im Mai", "Nutzer", 1));
        ASSERT_TRUE(wissen_eintragen(a.db, "regel", "Immer siezen", "Nutzer", 1));
    }
    EXPECT_EQ(a.zahl("SELECT count(*) FROM wissen"), 2);
    EXPECT_EQ(a.zahl("SELECT count(*) FROM wissen WHERE kreis IS NULL"), 2);
    const auto id = a.zahl("SELECT id FROM wissen WHERE art='regel'");
    ASSERT_TRUE(nutzerwissen_vergessen(a.ordner.pfad(), id));
    ASSERT_TRUE(nutzerwissen_vergessen(a.ordner.pfad(), 9999));
    EXPECT_EQ(a.text("SELECT group_concat(art) FROM wissen"), "erinnerung");
}

}  // namespace
}  // namespace kelvo::mitarbeiter
