// Reading a memory, deciding on its versions and its history, in a real mitarbeiter.db.

#include <gtest/gtest.h>

#include "mitarbeiter/arbeit/gedaechtnis/gedaechtnis_testhilfen.hpp"

namespace kelvo::mitarbeiter {
namespace {

using namespace gedaechtnis_test;

// Follows one long message through its pages, then goes through the refusals in order. The order
// matters: the locked section, the removal marker and the foreign circle stay in the database, so
// each later check sees what the earlier ones left behind.
TEST(Gedaechtnislesen, SeitenweiseNurAusDemThema) {
    Ablage a;
    auto& v = a.db.verbindung;
    std::string lang;
    // Alternates the one-byte "b" with the two-byte "ä", so 7000 characters take 10500 bytes.
    // Counting bytes would miss the expected total, and cutting by bytes could split an "ä" and
    // break the comparison of the joined text.
    for (int i = 0; i < 7000; ++i) lang += i % 2 ? "ä" : "b";
    const auto m = nutzer(a, lang);
    // Exactly one full page: the reader must report the end here instead of pointing to an empty
    // page at 3000.
    const auto gerade = nutzer(a, std::string(3000, 'x'));
    auto seite = [&](json argumente) { return k::gedaechtnis_lesen(v, 1, argumente); };

    std::vector<json> weiter;
    std::string zusammen;
    // Each answer supplies the next start, and a null ends the loop. The start stays a json value
    // so that it can hold both the number and the null.
    for (json start = 0; !start.is_null();) {
        auto s = seite({{"nachricht", m}, {"start", start}});
        ASSERT_TRUE(s) << s.error();
        EXPECT_EQ((*s)["gesamtZeichen"], 7000);
        EXPECT_EQ((*s)["objekt"], nullptr);
        zusammen += (*s)["text"].get<std::string>();
        start = (*s)["weiterAb"];
        weiter.push_back(start);
    }
    // The pages start at 0, 3000 and 6000. The last one holds the remaining 1000 characters and
    // therefore has no successor.
    EXPECT_EQ(weiter, (std::vector<json>{3000, 6000, nullptr}));
    EXPECT_EQ(zusammen, lang);
    EXPECT_EQ((*seite({{"nachricht", gerade}, {"start", 0}}))["weiterAb"], nullptr);
    // This is the largest unsigned 64-bit value, which no signed 64-bit integer can hold. A start
    // beyond the end gives an empty last page, not an error and not a wrap back to the beginning.
    const auto hinten = *seite({{"nachricht", m}, {"start", 18446744073709551615ull}});
    EXPECT_EQ(hinten["text"], "");
    EXPECT_EQ(hinten["weiterAb"], nullptr);
    // A start that is not a non-negative integer falls back to 0 instead of failing: 2.5 is not
    // cut to 2, and neither "3000" nor [3000] is read as 3000.
    for (const json& start :
         {json(-5), json(2.5), json("3000"), json(nullptr), json(true), json::array({3000})})
        EXPECT_EQ((*seite({{"nachricht", m}, {"start", start}}))["start"], 0) << start;

    const auto objekt = *k::objekt_speichern(v, 1, 7, 0, json{{"a", "Grüße"}});
    // An object is paged as its compact JSON text, with the umlauts written out and not escaped.
    EXPECT_EQ((*seite({{"objekt", objekt}}))["text"], R"({"a":"Grüße"})");
    // Two references and no reference share one error, because a read needs exactly one.
    EXPECT_EQ(seite({{"objekt", objekt}, {"nachricht", m}}).error().text, k::kGenauEinBezug);
    EXPECT_EQ(seite(json::object()).error().text, k::kGenauEinBezug);
    // An id without a message counts as removed evidence. A message that exists but may not be
    // read gets a different error, as the next checks show.
    EXPECT_EQ(seite({{"nachricht", 999}}).error().text, k::kBelegEntfernt);

    // Another role, a locked section and another topic are not readable; a joined one is.
    a.sql("INSERT INTO nachrichten(gespraech,rolle,text,zeit) VALUES(1,'freigabe','ok',1)");
    const auto freigabe = a.zahl("SELECT max(id) FROM nachrichten");
    EXPECT_EQ(seite({{"nachricht", freigabe}}).error().text, k::kBelegNichtLesbar);
    a.sql(
        "INSERT INTO gedaechtnis_abschnitte(gespraech,von,bis,inhalt,quelle_hash,modell,zeit,"
        "gesperrt) VALUES(1," +
        std::to_string(gerade) + "," + std::to_string(gerade) + ",'{}','','',0,1)");
    EXPECT_EQ(seite({{"nachricht", gerade}}).error().text, k::kBelegNichtLesbar);
    // "Zwei" is created inside the topic and "Drei" outside it, so the same message id succeeds
    // from one conversation and is refused from the other.
    const auto zwei = *gespraech_im_thema_anlegen(a.db, "Zwei", 1);
    const auto drei = *gespraech_anlegen(a.db, "Drei", 1);
    EXPECT_TRUE(k::gedaechtnis_lesen(v, zwei, {{"nachricht", m}}));
    EXPECT_EQ(k::gedaechtnis_lesen(v, drei, {{"nachricht", m}}).error().text, k::kBelegNichtLesbar);
    a.sql("INSERT INTO gedaechtnis_entfernt VALUES('objekt'," + std::to_string(objekt) + ")");
    // Both references are given again, as in the check for exactly one, yet the removal is
    // reported now. The removal marker is therefore looked at before the number of references.
    EXPECT_EQ(seite({{"objekt", objekt}, {"nachricht", m}}).error().text, k::kBelegEntfernt);
    fremder_kreis(a);
    // Message m was readable up to here, so the refusal comes from the change of circle alone.
    // This has to stay last, since later reads of m would fail the same way.
    EXPECT_EQ(seite({{"nachricht", m}}).error().text, k::kFremderKreis);
}

TEST(Gedaechtnislesen, ErinnerungMitOffenemKonflikt) {
    Ablage a;
    konflikt_anlegen(a);
    auto& v = a.db.verbindung;
    auto r = k::gedaechtnis_lesen(v, 1, {{"erinnerung", 1}});
    ASSERT_TRUE(r) << r.error();
    // While the conflict is open, both statements are returned, not just the current one.
    EXPECT_EQ((*r)["aussagen"].size(), 2u);
    EXPECT_EQ((*r)["hinweis"], k::kLeseHinweis);
    // Memory 9 and a memory asked for from another topic give the same error, so the answer does
    // not tell the two cases apart.
    EXPECT_EQ(k::gedaechtnis_lesen(v, 1, {{"erinnerung", 9}}).error().text,
              k::kErinnerungNichtLesbar);
    const auto drei = *gespraech_anlegen(a.db, "Drei", 1);
    EXPECT_EQ(k::gedaechtnis_lesen(v, drei, {{"erinnerung", 1}}).error().text,
              k::kErinnerungNichtLesbar);
    // The tool records what it showed as used by its job.
    const auto job = *arbeit_einreihen(a.db, "chat", json::object(), 1);
    ASSERT_TRUE(k::gedaechtnis_lesen_werkzeug(v, 1, job, {{"erinnerung", 1}}));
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
    // A decision that would succeed. Here erwartet is the version the caller believes to be
    // current, and version is the one to adopt. The refused cases below change one field each, so
    // each error can be traced to that field.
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
    const Fall abgelehnt[] = {
        {mit([](auto& e) { e.revision -= 1; }), std::string(k::kEntscheidungVeraltet)},
        {mit([](auto& e) { e.erwartet = 2; }), std::string(k::kErinnerungVeraendert)},
        {mit([](auto& e) { e.erinnerung = 9; }), std::string(k::kErinnerungVeraendert)},
        {mit([](auto& e) { e.version = 99; }), std::string(k::kKeineZeile)},
    };
    for (const auto& f : abgelehnt) {
        EXPECT_EQ(k::erinnerung_entscheiden(v, 1, f.e).error().text, f.text);
        // The dump taken beforehand must still match, so a refused decision has written nothing.
        EXPECT_TRUE(abzug(v) == vorher) << f.text;
    }
    const auto drei = *gespraech_anlegen(a.db, "Drei", 1);
    // The revision is read again after the new conversation, so that a stale counter cannot be the
    // reason for the next refusal.
    const auto nach_drei = revision(a);
    EXPECT_EQ(k::erinnerung_entscheiden(v, drei, mit([&](auto& e) { e.revision = nach_drei; }))
                  .error()
                  .text,
              k::kErinnerungVeraendert);

    ASSERT_TRUE(k::erinnerung_entscheiden(v, 1, mit([&](auto& e) { e.revision = nach_drei; })));
    EXPECT_EQ(revision(a), nach_drei + 1);
    // Adopting version 1 does not point back to it. It appends a third version with the text and
    // evidence of the first, marked as the user's choice, and the memory then points to that new
    // row.
    EXPECT_EQ(a.text("SELECT nummer||'|'||text||'|'||beleg||'|'||quelle FROM "
                     "gedaechtnis_versionen WHERE id=3"),
              "3|Budget 5000 Euro|1|" + std::string(k::kNutzerwahl));
    // The stored reasons are copied to the new version as well; otherwise the adopted statement
    // would lose them.
    EXPECT_EQ(a.text("SELECT text FROM gedaechtnis_begruendungen WHERE version=3"),
              a.text("SELECT text FROM gedaechtnis_begruendungen WHERE version=1"));
    EXPECT_EQ(a.text("SELECT status FROM gedaechtnis_konflikte"), "geklärt");
    EXPECT_EQ(a.zahl("SELECT aktuell FROM gedaechtnis_erinnerungen"), 3);

    // A cleaned evidence message refuses adopting its version and changes nothing.
    a.sql("INSERT OR REPLACE INTO gedaechtnis_bereinigt(gespraech,bis,zeit) VALUES(1,1,0)");
    // Taken after the cleaning marker was written, so the comparison covers just the refused
    // decision.
    const auto stand = abzug(v);
    // The expected version is now 3 and the revision is fresh, so the evidence is the one thing
    // left to refuse. Version 1 rests on message 1, and the cleaning reaches up to message 1.
    EXPECT_EQ(k::erinnerung_entscheiden(
                  v, 1, {.erinnerung = 1, .erwartet = 3, .revision = revision(a), .version = 1})
                  .error()
                  .text,
              k::kBelegEntfernt);
    EXPECT_TRUE(abzug(v) == stand);
    a.sql("INSERT INTO gedaechtnis_entfernt VALUES('erinnerung',1)");
    // The decision gut is outdated by now in both its revision and its expected version, yet the
    // removal is reported. That check comes before the other two.
    EXPECT_EQ(k::erinnerung_entscheiden(v, 1, gut).error().text, k::kErinnerungBereinigt);
}

TEST(Gedaechtnisentscheidung, AusschliessenZiehtGeteiltesWissenZurueck) {
    Ablage a;
    konflikt_anlegen(a);
    auto& v = a.db.verbindung;
    // Item w1 belongs to memory 1 and already has a deletion queued at time 5, while w2 belongs to
    // memory 7. Import i1 has no receipt yet and i2 has one, so each pair shows what a lock takes
    // away and what it leaves.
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
    ASSERT_TRUE(k::erinnerung_entscheiden(v, 1, sperren));
    EXPECT_EQ(a.zahl("SELECT gesperrt FROM gedaechtnis_erinnerungen"), 1);
    // Locking does not settle anything: the conflict stays open and no version is added.
    EXPECT_EQ(a.text("SELECT status FROM gedaechtnis_konflikte"), "offen");
    EXPECT_EQ(a.zahl("SELECT count(*) FROM gedaechtnis_versionen"), 2);
    // The queued request keeps its time; the other entry's item stays shared.
    EXPECT_EQ(a.text("SELECT group_concat(kind||'|'||target||'|'||zeit) FROM kel_server_deletions"),
              "knowledge|w1|5");
    EXPECT_EQ(a.text("SELECT group_concat(knowledge) FROM kel_server_knowledge"), "w2");
    // The import still waiting for its receipt is dropped, while the acknowledged one is kept.
    EXPECT_EQ(a.text("SELECT group_concat(import) FROM kel_server_imports"), "i2");
    EXPECT_TRUE(k::erinnerungen_des_themas(v, 1)->empty());

    // A fresh item is queued once; adopting a version lifts the lock again.
    a.sql("INSERT INTO kel_server_knowledge VALUES('https://k','ich','ns','e3',1,'w3',1,5)");
    // Locking a memory that is already locked is accepted and picks up items shared since. The
    // count of 2 is w1 from before plus w3. The expected version is still 1, because a lock does
    // not change the current version.
    ASSERT_TRUE(k::erinnerung_entscheiden(
        v, 1,
        {.erinnerung = 1, .erwartet = 1, .revision = revision(a), .version = 1, .sperren = true}));
    EXPECT_EQ(a.zahl("SELECT count(*) FROM kel_server_deletions WHERE kind='knowledge'"), 2);
    ASSERT_TRUE(k::erinnerung_entscheiden(
        v, 1, {.erinnerung = 1, .erwartet = 1, .revision = revision(a), .version = 2}));
    EXPECT_EQ(a.zahl("SELECT gesperrt FROM gedaechtnis_erinnerungen"), 0);
}

TEST(Gedaechtnisverlauf, VersionenKonflikteUndEinordnungen) {
    Ablage a;
    konflikt_anlegen(a);
    auto& v = a.db.verbindung;
    // The times run from 0 to 149, so the check below can tell that the list stops at 100 entries
    // and begins with the newest.
    for (int i = 0; i < 150; ++i)
        a.sql(
            "INSERT INTO gedaechtnis_ordnung_verlauf(erinnerung,art,zustand,quelle,zeit) "
            "VALUES(1,'fakt','aktiv','Nutzer'," +
            std::to_string(i) + ")");
    const auto rev = revision(a);
    auto r = k::erinnerung_verlauf(v, 1, 1);
    ASSERT_TRUE(r) << r.error();
    ASSERT_EQ((*r)["versionen"].size(), 2u);
    // Versions come newest first: index 0 is number 2, and index 1 carries the quote of the first
    // version.
    EXPECT_EQ((*r)["versionen"][0]["nummer"], 2);
    EXPECT_EQ((*r)["versionen"][0]["version"], 2);
    EXPECT_EQ((*r)["versionen"][1]["zitat"], "Budget liegt bei 5000 Euro");
    EXPECT_EQ((*r)["konflikte"][0]["alt"], 1);
    EXPECT_EQ((*r)["konflikte"][0]["status"], "offen");
    ASSERT_EQ((*r)["einordnungen"].size(), 100u);
    EXPECT_EQ((*r)["einordnungen"][0]["zeit"], 149);
    // Reading the history must not advance the revision, or every look at it would outdate the
    // caller's own view.
    EXPECT_EQ(revision(a), rev);
    // Versions whose evidence left the topic are not listed; locked entries are.
    a.sql("UPDATE gedaechtnis_erinnerungen SET gesperrt=1;DELETE FROM nachrichten WHERE id=2");
    EXPECT_EQ((*k::erinnerung_verlauf(v, 1, 1))["versionen"].size(), 1u);

    const auto drei = *gespraech_anlegen(a.db, "Drei", 1);
    EXPECT_EQ(k::erinnerung_verlauf(v, drei, 1).error().text, k::kNichtImThema);
    EXPECT_EQ(k::erinnerung_verlauf(v, 1, 9).error().text, k::kNichtImThema);
    a.sql("INSERT INTO gedaechtnis_entfernt VALUES('erinnerung',9)");
    // The marker alone changes the answer: memory 9 was not in the topic a moment ago and is now
    // reported as cleaned.
    EXPECT_EQ(k::erinnerung_verlauf(v, 1, 9).error().text, k::kErinnerungBereinigt);
}

}  // namespace
}  // namespace kelvo::mitarbeiter
