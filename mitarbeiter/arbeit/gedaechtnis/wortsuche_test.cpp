// The word search of a topic archive and the topic search, in a real mitarbeiter.db.

#include <gtest/gtest.h>

#include "mitarbeiter/arbeit/einstellungen_speichern.hpp"
#include "mitarbeiter/arbeit/gedaechtnis/gedaechtnis_testhilfen.hpp"

namespace kelvo::mitarbeiter {
namespace {

using namespace gedaechtnis_test;

TEST(Wortsuche, SuchbegriffeUndAusdruck) {
    using V = std::vector<std::string>;
    // The words come back in lower case and sorted. Three characters are enough, and common words
    // such as "das" are not filtered out.
    EXPECT_EQ(k::suchbegriffe("Wie war das mit der Lieferung?"),
              (V{"das", "der", "lieferung", "mit", "war", "wie"}));
    // The quotes make each word a literal term, so that a word like "near" is not read as an
    // operator of the full-text query. The star matches word beginnings, and OR lets a single word
    // suffice.
    EXPECT_EQ(k::volltextausdruck({"das", "mit"}), R"("das"* OR "mit"*)");
    // Hyphen, underscore and apostrophe separate words, so "ab_cd's" falls into "ab", "cd" and
    // "s", all shorter than three characters. Sorting goes by bytes, which puts "äöü" and "über"
    // after "größe".
    EXPECT_EQ(k::suchbegriffe("ÜBER-Größe ab_cd's 2024 ÄÖÜ"), (V{"2024", "größe", "äöü", "über"}));
    EXPECT_TRUE(k::suchbegriffe("ab, c; \"\"").empty());
    // Duplicates count toward the sixteen.
    std::string frage;
    // Fifteen times "gleich" and one "zwei" fill the sixteen places; "drei" would be the
    // seventeenth and is dropped, although just two different words remain.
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
    // Holds the word in the right topic, but its role 'freigabe' must keep it out of the
    // originals.
    a.sql("INSERT INTO nachrichten(gespraech,rolle,text,zeit) VALUES(1,'freigabe','Lieferung',1)");
    // Shut out by section 1 below, which is locked and covers exactly this message.
    const auto gesperrt = nutzer(a, "Lieferung gesperrt");
    const auto drei = *gespraech_anlegen(a.db, "Drei", 1);
    a.sql("INSERT INTO nachrichten(gespraech,rolle,text,zeit) VALUES(" + std::to_string(drei) +
          ",'nutzer','Lieferung anderswo',1)");
    // The question used next leaves two words, since "am" is too short. Section 2 holds both
    // despite its capitals, section 5 holds one, and 3, 4 and 6 hold none. Section 3 is not valid
    // JSON, to show what becomes of unreadable content.
    a.sql(
        "INSERT INTO gedaechtnis_abschnitte(id,gespraech,von,bis,inhalt,quelle_hash,modell,zeit,"
        "gesperrt) VALUES(1,1," +
        std::to_string(gesperrt) + "," + std::to_string(gesperrt) +
        ",'{\"zusammenfassung\":\"Lieferung\"}','','',0,1),(2,1,90,90,'{\"notizen\":\"LIEFERUNG "
        "Montag\"}','','',0,0),(3,1,91,91,'kein json','','',0,0),(4,1,92,92,'{}','','',0,0),"
        "(5,1,93,93,'{\"x\":\"montag\"}','','',0,0),(6,1,94,94,'{}','','',0,0)");
    auto r = k::gedaechtnis_wortsuche(v, 1, "Lieferung am Montag");
    ASSERT_TRUE(r) << r.error();
    std::vector<std::int64_t> gefunden;
    for (const auto& o : (*r)["originale"]) gefunden.push_back(o["nachricht"]);
    // Sorted because the test fixes which messages are found, not their order.
    std::ranges::sort(gefunden);
    EXPECT_EQ(gefunden, (std::vector<std::int64_t>{treffer, alt}));
    EXPECT_EQ((*r)["hinweis"], k::kAuszugHinweis);
    EXPECT_EQ((*r)["thema"], json({{"id", 1}, {"titel", "Allgemein"}}));
    // The most matching words first, then the newest; four at most; the locked one never.
    std::vector<std::int64_t> ids;
    for (const auto& s : (*r)["verdichtungen"]) ids.push_back(s["id"]);
    // Two hits put 2 first, one hit puts 5 second; 6 and 4 have none and follow with the newer
    // first. Sections without a hit still fill free places, and 3, the oldest of them, is cut off
    // as the fifth.
    EXPECT_EQ(ids, (std::vector<std::int64_t>{2, 5, 6, 4}));
    auto alle = *k::abschnitte_suchen(v, 1, "Lieferung am Montag");
    // Called directly, the section search has no limit of four, so 3 appears as well, its
    // unreadable content given as null. The locked section 1 is missing here too.
    ASSERT_EQ(alle.size(), 5u);
    EXPECT_EQ(alle[4]["id"], 3);
    EXPECT_EQ(alle[4]["inhalt"], nullptr);
    EXPECT_EQ(alle[0]["herkunft"], k::kVerdichtungsherkunft);
    EXPECT_TRUE(alle[0]["pruefbedarf"].is_object());
    // "ab" and "c" are both too short. That is an error and not an empty result, so a caller can
    // tell it from a search without hits.
    EXPECT_EQ(k::gedaechtnis_wortsuche(v, 1, "ab c").error().text, k::kKeinSuchbegriff);
    // Messages up to the clean-up boundary are no longer found.
    a.sql("INSERT OR REPLACE INTO gedaechtnis_bereinigt(gespraech,bis,zeit) VALUES(1," +
          std::to_string(alt) + ",0)");
    // The boundary takes out both former hits. The message "Lieferung gesperrt" lies above it but
    // is still held back by its locked section, so nothing remains.
    EXPECT_TRUE((*k::gedaechtnis_wortsuche(v, 1, "Lieferung"))["originale"].empty());
    fremder_kreis(a);
    EXPECT_EQ(k::gedaechtnis_wortsuche(v, 1, "Lieferung").error().text, k::kFremderKreis);
}

TEST(Themensuche, WortmodusMitHinweisUndZusammenhang) {
    Ablage a;
    konflikt_anlegen(a);
    nutzer(a, "Das Budget wurde besprochen.");
    // Length is measured after trimming: "  ab  " has six characters, of which two count. The
    // upper limit includes 2000 and excludes 2001.
    for (const std::string& frage :
         {std::string("ab"), std::string("  ab  "), std::string(2001, 'x')})
        EXPECT_EQ(gedaechtnis_suchen(a.db, frage).error().text, kSuchfrageLaenge) << frage;
    EXPECT_TRUE(gedaechtnis_suchen(a.db, std::string(2000, 'x')));
    auto r = gedaechtnis_suchen(a.db, "  budget  ");
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ((*r)["modus"], "wortsuche");
    EXPECT_EQ((*r)["suchHinweis"], kOhneEinbettungsmodell);
    EXPECT_EQ((*r)["hinweis"], k::kAuszugHinweis);
    EXPECT_EQ((*r)["indexiert"], 0);
    EXPECT_EQ((*r)["gesamt"], 2);
    ASSERT_EQ((*r)["erinnerungen"].size(), 2u);
    // The context of a statement includes the statement itself, so the two sides of the conflict
    // give two entries for each.
    for (const auto& e : (*r)["erinnerungen"]) EXPECT_EQ(e["zusammenhang"].size(), 2u);
    EXPECT_FALSE((*r)["originale"].empty());
    EXPECT_TRUE((*gedaechtnis_suchen(a.db, "Lieferung"))["erinnerungen"].empty());

    // There is still no embedding model, but once the setting turns the search by meaning off, the
    // hint has to name the setting as the reason.
    auto e = *mitarbeiter_einstellungen_laden(a.db);
    e.kontext.semantischeSuche = false;
    ASSERT_TRUE(mitarbeiter_einstellungen_speichern(a.db, a.ordner.pfad(), e));
    EXPECT_EQ((*gedaechtnis_suchen(a.db, "budget"))["suchHinweis"], kBedeutungssucheAus);
}

// What the word search found before its indexes: every listed statement whose search text
// holds a word, the first twelve, each with the statements of its memory.
json treffer_im_durchlauf(Ablage& a, std::string_view frage) {
    // Reads the whole topic instead of asking the index, which makes the result usable as a
    // yardstick for the indexed search.
    const auto alle = *k::erinnerungen_des_themas(a.db.verbindung, 1);
    const auto woerter = k::suchbegriffe(frage);
    json treffer = json::array();
    for (const auto& s : alle) {
        // Stopping here keeps the first twelve in list order; the comparison covers the order as
        // well as the set.
        if (treffer.size() == 12) break;
        const auto text = core::klein(aussage_suchtext(s));
        // One of the words is enough, and find also matches inside a word: "budget" is found in
        // "gesamtbudget".
        if (std::ranges::none_of(
                woerter, [&](const std::string& w) { return text.find(w) != std::string::npos; }))
            continue;
        json t = s;
        t["zusammenhang"] = json::array();
        // Goes through all statements and not just the hits, so the context also shows statements
        // of the same memory that lack the word.
        for (const auto& andere : alle)
            if (andere["erinnerung"] == s["erinnerung"]) t["zusammenhang"].push_back(andere);
        treffer.push_back(std::move(t));
    }
    return treffer;
}

void wie_im_durchlauf(Ablage& a) {
    // The total counts the listed statements whatever the question, so one value serves for all of
    // them.
    const auto gesamt = k::erinnerungen_des_themas(a.db.verbindung, 1)->size();
    // "xyz nichts" has no hit, "und OR NEAR budget" uses operator words of the full-text query as
    // plain words, and "abi" aims at the text with the dotted capital I.
    for (const char* frage : {"Budget", "ärger", "BÜRO", "gesamt", "planung hoehe", "xyz nichts",
                              "und OR NEAR budget", "reise", "alt", "zahl", "abi"}) {
        auto r = gedaechtnis_suchen(a.db, frage);
        ASSERT_TRUE(r) << frage << ": " << r.error();
        EXPECT_EQ((*r)["erinnerungen"], treffer_im_durchlauf(a, frage)) << frage;
        EXPECT_EQ((*r)["gesamt"], gesamt) << frage;
        // The shown sections carry the review state the whole topic gives them.
        auto abschnitte = *k::abschnitte_suchen(a.db.verbindung, 1, frage);
        // The direct search returns all sections, while the topic search shows at most four.
        if (abschnitte.size() > 4) abschnitte.erase(abschnitte.begin() + 4, abschnitte.end());
        EXPECT_EQ((*r)["verdichtungen"], abschnitte) << frage;
    }
}

// The indexes find what reading every statement found: in the text, the key and the thread
// title, inside words, across case and umlauts, only listed rows, twelve at most; after changes
// and in a file made before the indexes.
TEST(Themensuche, WortindexFindetWasDerDurchlaufFand) {
    Ablage a;
    // "budget" lies in a different place in each of the first memories: 1 inside a word, 2 in the
    // key, 3 in its thread title alone, 4 in capitals. Memory 5 has a corrected statement, 6 a
    // conflict and 7 a lock. "Büro" occurs solely in the thread title of 8. Memories 101 to 120
    // add twenty plain hits.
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
    // The twenty numbered "Budget" statements alone exceed the limit of twelve.
    EXPECT_EQ((*gedaechtnis_suchen(a.db, "budget"))["erinnerungen"].size(), 12u);
    // The capital dotted I lower-cases to an i that the index does not see.
    EXPECT_EQ((*gedaechtnis_suchen(a.db, "abi"))["erinnerungen"].size(), 1u);

    // Old words must vanish from the index as surely as new ones enter it: memory 3 loses "budget"
    // and gains "zahl" through its thread title, memory 2 loses "budget" from its key, and memory
    // 4 loses "ärger" and "budget" from its text. The deletions leave ten of the twenty numbered
    // memories.
    a.sql(
        "UPDATE gedaechtnis_faeden SET titel='Zahlenplanung' WHERE id=2;"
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
    // The mark goes together with the tables and triggers, so nothing in the file still says that
    // the index was built.
    a.sql("DELETE FROM meta WHERE id='gedaechtnisWortindex1'");
    // Opening the database again has to rebuild and fill the index from the rows as changed above,
    // and the same comparison then runs against it.
    a.db = a.oeffnen();
    wie_im_durchlauf(a);
}

// Hits far below the newest matches: the 300 newest statements all hold the word but fall out
// (a locked memory, a locked section over their evidence), and the one row the index misses lies
// beneath them all.
TEST(Themensuche, TrefferUnterVielenAusgefallenen) {
    Ablage a;
    // Statements 101 to 400 all say "Budget": 101 to 250 fall out with their locked memories, 251
    // to 400 because the locked section covers their evidence. Below them, the multiples of 7 up
    // to 98 say "Budget", 2 says "ABİTUR" and the other 85 say "Notiz".
    a.sql(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<400) INSERT INTO "
        "nachrichten(id,rolle,text,zeit,gespraech) SELECT i,'nutzer','Nachricht '||i,i,1 FROM n;"
        "INSERT INTO gedaechtnis_faeden(id,gespraech,titel) VALUES(1,1,'Allgemein');"
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<400) INSERT INTO "
        "gedaechtnis_erinnerungen(id,gespraech,faden,schluessel,aktuell,gesperrt) SELECT "
        "i,1,1,'k'||i,i,i BETWEEN 101 AND 250 FROM n;"
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<400) INSERT INTO "
        "gedaechtnis_versionen(id,erinnerung,nummer,text,beleg,zitat,quelle,zeit) SELECT "
        "i,i,1,CASE WHEN i=2 THEN 'ABİTUR' WHEN i<=100 AND i%7<>0 THEN 'Notiz '||i ELSE "
        "'Budget '||i END,i,'z','KI',i FROM n;"
        "INSERT INTO gedaechtnis_abschnitte(id,gespraech,von,bis,inhalt,quelle_hash,modell,zeit,"
        "gesperrt) VALUES(1,1,251,400,'{}','','',0,1)");
    // A search that took a fixed number of the newest index hits and filtered them afterwards
    // could come back empty for "budget", although fourteen valid statements lie further down.
    for (const char* frage : {"budget", "abi", "notiz budget"}) {
        auto r = gedaechtnis_suchen(a.db, frage);
        ASSERT_TRUE(r) << frage << ": " << r.error();
        EXPECT_EQ((*r)["erinnerungen"], treffer_im_durchlauf(a, frage)) << frage;
    }
    // Of the fourteen remaining hits (7, 14, up to 98), twelve are shown.
    EXPECT_EQ((*gedaechtnis_suchen(a.db, "budget"))["erinnerungen"].size(), 12u);
    // Statement 2 is the single hit, with 398 newer statements above it.
    EXPECT_EQ((*gedaechtnis_suchen(a.db, "abi"))["erinnerungen"].size(), 1u);
}

}  // namespace
}  // namespace kelvo::mitarbeiter
