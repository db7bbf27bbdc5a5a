// The retention check, the archive fingerprint and the deletion preview in a real mitarbeiter.db.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <regex>

#include "core/json.hpp"
#include "core/zeit/zeit.hpp"
#include "mitarbeiter/aufbau/kel_einstellungen.hpp"
#include "mitarbeiter/kontext/gedaechtnispflege.hpp"
#include "mitarbeiter/kontext/tabellen/aufbewahrung.hpp"
#include "mitarbeiter/speicher/auftraege/auftraege.hpp"
#include "mitarbeiter/speicher/einstellungen/einstellungen.hpp"
#include "mitarbeiter/speicher/gedaechtnis/loeschvorschau.hpp"
#include "mitarbeiter/speicher/gespraeche/gespraeche.hpp"
#include "mitarbeiter/speicher/testdata/test_gedaechtnis.hpp"

namespace kelvo::mitarbeiter {
namespace {

using nlohmann::json;
namespace k = kontext;

// The fingerprint as the independent script computes it from the file.
std::string abdruck_nachgerechnet(test::Faeden& a, const json& pruefung) {
    // Without KELVO_SOURCE_DIR the check is recorded as failed, yet the run goes on with ".." as
    // the root, so a null pointer is not turned into a string.
    const char* quelle = std::getenv("KELVO_SOURCE_DIR");
    EXPECT_NE(quelle, nullptr);
    const auto datei = a.ordner.pfad() / "pruefung.json";
    // The stream is a temporary, so it is flushed and closed at the end of this statement. The
    // script started below can then read the whole file; a named stream still open could leave
    // part of it in its buffer.
    std::ofstream(datei, std::ios::binary) << core::json::dump(pruefung);
    // The script gets the path of the database file, not this connection, so it sees only what has
    // been committed. The fixed 1 is the conversation, and has to match the 1 that callers pass to
    // themenarchiv_abdruck.
    const std::string befehl = "python3 '" + std::string(quelle ? quelle : "..") +
                               "/mitarbeiter/testdata/archivabdruck.py' '" +
                               (a.ordner.pfad() / "mitarbeiter.db").string() + "' 1 '" +
                               datei.string() + "'";
    std::string ausgabe;
    // If the process can't be started, the result stays empty and the caller's comparison with the
    // real fingerprint fails, so a missing script run can't pass unnoticed.
    if (FILE* p = popen(befehl.c_str(), "r")) {
        char puffer[128];
        while (fgets(puffer, sizeof puffer, p)) ausgabe += puffer;
        // pclose waits for the script and gives its exit status. A script that prints something
        // and then fails is caught here, with the command in the message.
        EXPECT_EQ(pclose(p), 0) << befehl;
    }
    while (!ausgabe.empty() && ausgabe.back() == '\n') ausgabe.pop_back();
    return ausgabe;
}

// A preview is made and stored even where deletion is not possible: "moeglich" is false and the
// reasons are listed, but there is still a mark, an expiry and a row in the table.
TEST(Loeschvorschau, OhneRegelGeschuetztMitMarkeUndAblauf) {
    test::Faeden a;
    auto vorschau = loeschvorschau_erstellen(a.db, 5'000, false);
    ASSERT_TRUE(vorschau) << vorschau.error();
    EXPECT_EQ((*vorschau)["moeglich"], false);
    const auto& gruende = (*vorschau)["schutzgruende"];
    // Looks for this one reason anywhere in the list, since the fixture may give further reasons
    // beside it. Their order is the subject of the next test.
    EXPECT_NE(std::ranges::find(gruende, json("Aufbewahrungsregel ist noch nicht aktiviert.")),
              gruende.end());
    EXPECT_TRUE(
        std::regex_match((*vorschau)["marke"].get<std::string>(), std::regex("[0-9a-f]{64}")));
    // A mark lives ten minutes from the time passed in: 5,000 + 600,000 = 605,000. The time is a
    // parameter, so the test doesn't depend on the clock.
    EXPECT_EQ((*vorschau)["ablauf"], 5'000 + 600'000);
    EXPECT_EQ((*vorschau)["vollstaendig"], false);
    // Null marks a preview of the memory only; the full preview further down has an object here.
    EXPECT_EQ((*vorschau)["weitereInhalte"], nullptr);
    EXPECT_EQ((*vorschau)["regel"], json({{"aktiv", false}, {"tage", 365}}));
    EXPECT_EQ((*vorschau)["umfang"]["erinnerungen"], 2);
    EXPECT_EQ((*vorschau)["erhalten"]["originale"], 2);
    EXPECT_EQ((*vorschau)["gespraeche"], json::parse(R"([{"id":1,"titel":"Allgemein"}])"));
    // The row must hold the same mark as the answer, because a later confirmation brings nothing
    // but the mark to find it by.
    EXPECT_EQ(a.text("SELECT marke FROM gedaechtnis_loeschvorschau"), (*vorschau)["marke"]);
    EXPECT_EQ(a.zahl("SELECT vollstaendig FROM gedaechtnis_loeschvorschau"), 0);

    // A second preview is another mark; an expired open one goes with the next preview.
    auto zweite = loeschvorschau_erstellen(a.db, 5'000 + 600'000, true);
    ASSERT_TRUE(zweite) << zweite.error();
    EXPECT_NE((*zweite)["marke"], (*vorschau)["marke"]);
    // At 605,000 the first preview is at its last valid millisecond, so it stays beside the second
    // one.
    EXPECT_EQ(a.zahl("SELECT count(*) FROM gedaechtnis_loeschvorschau"), 2);
    EXPECT_TRUE((*zweite)["weitereInhalte"].is_object());
    ASSERT_TRUE(loeschvorschau_erstellen(a.db, 5'000 + 600'001, false));
    // At 605,001 the first has expired and is removed while the third is added: 2 - 1 + 1 = 2. The
    // second, valid until 1,205,000, is untouched.
    EXPECT_EQ(a.zahl("SELECT count(*) FROM gedaechtnis_loeschvorschau"), 2);
}

// The reasons are compared as whole arrays, so a reason that is missing, added or moved fails the
// test. Conditions are piled up step by step on one archive to show which reason comes before
// which.
TEST(Loeschvorschau, SchutzgruendeInIhrerReihenfolge) {
    test::Faeden a;
    ASSERT_TRUE(aufbewahrung_festlegen(a.db, 1, true, a.revision()));
    // Works the reasons out anew for conversation 1 without storing a preview. On an error it
    // returns a null value, which equals none of the expected arrays, so the caller's comparison
    // fails too.
    const auto gruende = [&](std::int64_t jetzt, bool voll = false) {
        auto p = themenarchiv_loeschvorschau_berechnen(a.db.verbindung, 1, jetzt, voll);
        EXPECT_TRUE(p) << p.error();
        return p ? (*p)["schutzgruende"] : json();
    };
    // The archive rests one day after its last activity, counted from that millisecond on.
    const auto zuletzt =
        (*themenarchiv_loeschvorschau_berechnen(a.db.verbindung, 1, 0, false))["zuletzt"]
            .get<std::int64_t>();
    // One day is 86,400,000 ms. One millisecond short of it the resting reason still stands; at
    // exactly one day it is gone, so the limit itself counts as rested.
    EXPECT_EQ(gruende(zuletzt + 86'400'000 - 1),
              json::array({"Das gesamte Themenarchiv ruht noch nicht lange genug."}));
    EXPECT_EQ(gruende(zuletzt + 86'400'000), json::array());
    // A pinned memory and an open follow-up each give a reason. The added circle gives none: the
    // lists expected below have no entry for it.
    a.sql(
        "INSERT INTO gedaechtnis_pflege(erinnerung,wichtig) VALUES(1,1);"
        "INSERT INTO wiedervorlagen(gespraech,titel,art,faellig_ms,status,nutzerauftrag,zeit) "
        "VALUES(1,'Anrufen','wiedervorlage',1,'offen',1,1);"
        "INSERT INTO gedaechtnis_kreise(titel,eigentuemer) SELECT 'x',wert FROM meta WHERE "
        "id='gedaechtnisEigentuemer'");
    ASSERT_TRUE(arbeit_einreihen(a.db, "chat", json::object(), 1));
    // The largest possible time puts the archive past its resting time whatever times the new rows
    // carry, which leaves just the reasons under test.
    const auto spaet = std::numeric_limits<std::int64_t>::max();
    EXPECT_EQ(gruende(spaet),
              json::array({"Laufende oder noch nicht geklärte Arbeit schützt dieses Archiv.",
                           "Offene Wiedervorlagen oder Zusagen schützen ihren Themenzusammenhang.",
                           "Angeheftete Erinnerungen schützen dieses Archiv."}));
    // The full deletion has another set of reasons. Even at time 0 the resting time isn't asked
    // for, and the pinned memory no longer protects; instead, open jobs in any conversation hold
    // it back.
    EXPECT_EQ(gruende(0, true),
              json::array({"Laufende oder noch nicht geklärte Arbeit schützt dieses Archiv.",
                           "Offene Wiedervorlagen oder Zusagen schützen ihren Themenzusammenhang.",
                           "Bitte laufende Aufträge in allen Gesprächen vor der vollständigen "
                           "Löschung abschließen oder stoppen."}));
    // Evidence from another topic's conversation binds the two archives.
    auto zweites = gespraech_anlegen(a.db, "Anderes", 1);
    ASSERT_TRUE(zweites);
    // The message is inserted without naming a conversation and then moved by the UPDATE. Version
    // 2 takes it as its evidence, so exactly one reference leads out of archive 1.
    const auto fremd = *nachricht_einfuegen(a.db, "nutzer", "fremd", 3);
    a.sql("UPDATE nachrichten SET gespraech=" + std::to_string(*zweites) +
          " WHERE id=" + std::to_string(fremd) +
          ";UPDATE gedaechtnis_versionen SET beleg=" + std::to_string(fremd) + " WHERE id=2");
    EXPECT_EQ(*k::bezuege_zu_anderen_zaehlen(a.db.verbindung, 1), 1);
    // The work, the follow-up and the pinned memory still stand, so the new reason has to come
    // after them, at the end of the list.
    EXPECT_EQ(gruende(spaet).back(),
              "Bezüge zu anderen Themenarchiven schützen diese Inhalte. Bitte die "
              "zusammengehörigen Gespräche zuerst wieder verknüpfen.");
    // Both obstacles exist at this point, and the open work is reported first. Only when the job
    // is finished below does the same command get as far as the shared evidence.
    EXPECT_EQ(
        a.pflegen(k::befehl::Zugriffskreis{.kreis = std::nullopt, .titel = "Neu"}).error().text,
        k::kKreisOffeneArbeit);
    // Only the job is closed; the follow-up stays open. The refusal for open work therefore hangs
    // on the job alone.
    a.sql("UPDATE arbeit SET status='erledigt'");
    EXPECT_EQ(
        a.pflegen(k::befehl::Zugriffskreis{.kreis = std::nullopt, .titel = "Neu"}).error().text,
        k::kKreisGemeinsameBelege);
}

// The preview the memory page keeps on its connection is the one worked out anew after any
// change: this connection's writes, another connection's commit, the clock passing the archive's
// resting time, another conversation.
TEST(Loeschvorschau, GemerktGleichtDerNeuenRechnungNachJederAenderung) {
    test::Faeden a;
    ASSERT_TRUE(aufbewahrung_festlegen(a.db, 1, true, a.revision()));
    auto jetzt = std::int64_t{5'000};
    // Asks for the kept preview first and then works out a fresh one for the same time and
    // conversation. The ASSERTs leave just this lambda, not the test, and the trace names the
    // change that came before.
    const auto vergleichen = [&](const char* nach) {
        SCOPED_TRACE(nach);
        auto gemerkt = themenarchiv_loeschvorschau_gemerkt(a.db, jetzt);
        ASSERT_TRUE(gemerkt) << gemerkt.error();
        auto neu =
            themenarchiv_loeschvorschau_berechnen(a.db.verbindung, a.db.gespraech, jetzt, false);
        ASSERT_TRUE(neu) << neu.error();
        // The written text is compared and not the values, as JSON equality would take 1 and 1.0
        // for the same number.
        EXPECT_EQ(core::json::dump(*gemerkt), core::json::dump(*neu));
    };
    vergleichen("dem ersten Mal");
    // Nothing has changed since the call before, so this is the case in which the kept result may
    // be handed out again.
    vergleichen("nichts");
    // Reads the count through the kept preview alone. Called directly after a change, it is the
    // first to meet the old result and shows whether that is replaced.
    const auto umfang = [&] {
        return (*themenarchiv_loeschvorschau_gemerkt(a.db, jetzt))["umfang"]["erinnerungen"];
    };
    EXPECT_EQ(umfang(), 2);
    a.sql(
        "INSERT INTO gedaechtnis_erinnerungen(id,gespraech,faden,schluessel,aktuell) "
        "VALUES(3,1,1,'neu',1)");
    EXPECT_EQ(umfang(), 3);
    vergleichen("einer eigenen Änderung");
    {
        // A second connection to the same file commits and is closed at the end of the block. A
        // count of this connection's own writes would not move, so the kept preview must notice
        // foreign commits in another way.
        auto andere = mitarbeiter_db_oeffnen(a.ordner.pfad());
        ASSERT_TRUE(andere) << andere.error();
        ASSERT_TRUE(andere->verbindung.stapel("DELETE FROM gedaechtnis_erinnerungen WHERE id=3"));
    }
    EXPECT_EQ(umfang(), 2);
    vergleichen("der Änderung einer anderen Verbindung");
    // True while exactly one reason stands. The rule is active and nothing else protects the
    // archive, so at 5,000 that reason is the resting time.
    const auto ruht = [&] {
        return (*themenarchiv_loeschvorschau_gemerkt(a.db, jetzt))["schutzgruende"].size() == 1;
    };
    EXPECT_TRUE(ruht());
    // Only the time moves here; no row is written. A result kept solely by the state of the
    // database would still show the resting reason. "fruehestens" is the first millisecond at
    // which that reason is gone.
    jetzt = (*themenarchiv_loeschvorschau_gemerkt(a.db, jetzt))["fruehestens"].get<std::int64_t>();
    EXPECT_FALSE(ruht());
    vergleichen("der Ruhezeit");
    auto zweites = gespraech_anlegen(a.db, "Anderes", 1);
    ASSERT_TRUE(zweites);
    // The kept preview must belong to its conversation: the same connection now asks for another
    // one and may not get the numbers of conversation 1.
    a.db.gespraech = *zweites;
    vergleichen("einem anderen Gespräch");
}

// The last activity is the latest time of every source, each read with the counts of its table.
TEST(Loeschvorschau, ZuletztIstDieSpaetesteQuelleUndZaehltMitIhr) {
    test::Faeden a;
    // Worked out at time 0, since neither the last activity nor the counts read here depend on the
    // present time.
    const auto pruefung = [&] {
        auto p = themenarchiv_loeschvorschau_berechnen(a.db.verbindung, 1, 0, false);
        EXPECT_TRUE(p) << p.error();
        return p ? *p : json();
    };
    // Times are set relative to the fixture's own last activity, so each new row is certain to be
    // later: t(3) is basis + 3,000.
    const auto basis = pruefung()["zuletzt"].get<std::int64_t>();
    const auto t = [&](int k) { return std::to_string(basis + 1000 * k); };
    // Each case is a statement and the step expected after it. The statements stay in effect, so
    // the steps rise from 1 to 6, and the order of the cases matters.
    const std::pair<std::string, int> faelle[] = {
        {"INSERT INTO nachrichten(rolle,text,zeit,gespraech) VALUES('briefing','b'," + t(1) + ",1)",
         1},
        {"INSERT INTO wissen(art,text,quelle,zeit,gespraech) VALUES('erinnerung','w','n'," + t(2) +
             ",1)",
         2},
        {"UPDATE gedaechtnis_versionen SET zeit=" + t(3) + " WHERE id=2", 3},
        {"INSERT INTO gedaechtnis_pflege_protokoll(gespraech,revision,art,vorher,zeit) "
         "VALUES(1,1,'x','{}'," +
             t(4) + ")",
         4},
        {"INSERT INTO gedaechtnis_aktivitaet VALUES(1," + t(5) + ")", 5},
        {"INSERT INTO gedaechtnis_pflege(erinnerung,geprueft) VALUES(2," + t(6) + ")", 6},
        // Another conversation's and an earlier time change nothing.
        {"INSERT INTO nachrichten(rolle,text,zeit,gespraech) VALUES('nutzer','x'," + t(9) + ",77)",
         6},
        {"UPDATE gedaechtnis_versionen SET zeit=0 WHERE id=1", 6},
    };
    // The last two cases expect 6 again: the row at step 9 belongs to conversation 77, and setting
    // version 1 back to 0 can't lower a maximum that comes from another table.
    for (const auto& [sql, k] : faelle) {
        a.sql(sql);
        EXPECT_EQ(pruefung()["zuletzt"], basis + 1000 * k) << sql;
    }
    // Originals are the four conversation roles; a removed memory's versions are not counted.
    a.sql(
        "INSERT INTO nachrichten(rolle,text,zeit,gespraech) VALUES('thema','t',1,1),"
        "('wiedervorlagen','w',1,1),('assistent','a',1,1);"
        "INSERT INTO gedaechtnis_entfernt VALUES('erinnerung',1)");
    const auto p = pruefung();
    // Two originals come from the fixture and three of the four rows added to conversation 1
    // count: 2 + 3 = 5. The message in conversation 77 is left out.
    EXPECT_EQ(p["erhalten"]["originale"], 5);
    EXPECT_EQ(p["umfang"]["versionen"], 1);
    EXPECT_EQ(p["umfang"]["erinnerungen"], 1);
}

// The fingerprint is worked out twice, by the program and by the script from the file, and both
// must agree after every change. A change in how a value or a row is written into the stream has
// to be made on both sides.
TEST(Archivabdruck, GleichtDerUnabhaengigenRechnungUndFolgtJederAenderung) {
    test::Faeden a;
    // The values are chosen for the places where two encoders easily differ: umlauts, a line break
    // and a quote inside a text, an empty string, bytes with zero and 0xff, a text that is not
    // valid UTF-8, and the fraction 0.1.
    a.sql(
        "INSERT INTO wiedervorlagen(id,gespraech,titel,art,faellig_ms,status,nutzerauftrag,zeit) "
        "VALUES(4,1,'Grüße','zusage',1,'erledigt',1,1);"
        "INSERT INTO follow_up_conditions(reminder_id,definition) "
        "VALUES(4,'{\"kind\":\"no_reply\"}');"
        "INSERT INTO agent_file_versions "
        "VALUES('version-1',1,'scope-1','a.txt','',5,'h',x'00ff10');"
        "INSERT INTO agent_file_scopes VALUES('scope-1',1,'/tmp/ä',5,0);"
        "INSERT INTO arbeitsdokumente(gespraech,name,sha,original,quelle,status,zeit) "
        "VALUES(1,'a.pdf','s',x'255044462d',  '{}','bereit',1);"
        "INSERT INTO gedaechtnis_objekte(id,gespraech,arbeit,position,inhalt,hash) "
        "VALUES(1,1,1,0,'x'||char(10)||'\"','h');"
        "INSERT INTO agent_editor_sessions VALUES('s1',1,3,9);"
        "INSERT INTO nachrichten(rolle,text,zeit,gespraech) VALUES('nutzer',CAST(x'61ff' AS "
        "TEXT),4,1);"
        "UPDATE gedaechtnis_zuordnung SET sicherheit=0.1");
    auto pruefung = themenarchiv_loeschvorschau_berechnen(a.db.verbindung, 1, 10, false);
    ASSERT_TRUE(pruefung) << pruefung.error();
    const auto abdruck = themenarchiv_abdruck(a.db.verbindung, 1, *pruefung);
    ASSERT_TRUE(abdruck) << abdruck.error();
    EXPECT_EQ(*abdruck, abdruck_nachgerechnet(a, *pruefung));
    // The same rows and the same preview must give the same fingerprint again, otherwise an
    // unchanged archive would look changed at the confirmation.
    EXPECT_EQ(*themenarchiv_abdruck(a.db.verbindung, 1, *pruefung), *abdruck);

    // One character of one message, a job's state, a file version's byte, a condition's result,
    // text against bytes: each gives another fingerprint.
    const char* aenderungen[] = {
        "UPDATE nachrichten SET text='Budget 101.' WHERE id=1",
        "UPDATE agent_file_versions SET bytes=x'00ff11'",
        "UPDATE follow_up_conditions SET last_result='{}'",
        "UPDATE agent_file_versions SET bytes=CAST(x'00ff11' AS TEXT)",
        "UPDATE gedaechtnis_objekte SET inhalt=CAST('x' AS BLOB)",
        "INSERT INTO agent_editor_sessions VALUES('s2',1,3,9)",
        // A document's bytes as a JSON array: one, two and three digits, and none.
        "UPDATE arbeitsdokumente SET original=x'00090a636400ff'",
        "UPDATE arbeitsdokumente SET original=x''",
    };
    // Holds the fingerprint of the step before. The changes add up, so each one is measured
    // against its direct predecessor and not against the start.
    auto vorher = *abdruck;
    for (const char* sql : aenderungen) {
        a.sql(sql);
        // The preview passed in is still the one from before the changes. A new fingerprint can
        // therefore only come from the rows themselves, not from counts in the preview.
        auto neu = themenarchiv_abdruck(a.db.verbindung, 1, *pruefung);
        ASSERT_TRUE(neu) << sql << ": " << neu.error();
        EXPECT_NE(*neu, vorher) << sql;
        EXPECT_EQ(*neu, abdruck_nachgerechnet(a, *pruefung)) << sql;
        vorher = *neu;
    }
    // Bytes over more than one piece of the stream: every value, then a long run of the widest.
    std::vector<unsigned char> bytes(256);
    // One byte of each value from 0 to 255, so numbers of one, two and three digits all occur in
    // the array form.
    for (unsigned i = 0; i < 256; ++i) bytes[i] = static_cast<unsigned char>(i);
    // The first round adds nothing and tests the 256 bytes; the second appends 3,000 times 255 for
    // 3,256 bytes. At three digits and a comma each, the addition alone is about 12,000
    // characters.
    for (const std::size_t dazu : {std::size_t{0}, std::size_t{3000}}) {
        bytes.insert(bytes.end(), dazu, 255);
        ASSERT_TRUE(a.db.verbindung.ausfuehren("UPDATE arbeitsdokumente SET original=?",
                                               store::Bytes{bytes.data(), bytes.size()}));
        auto neu = themenarchiv_abdruck(a.db.verbindung, 1, *pruefung);
        ASSERT_TRUE(neu) << neu.error();
        EXPECT_NE(*neu, vorher) << bytes.size();
        EXPECT_EQ(*neu, abdruck_nachgerechnet(a, *pruefung)) << bytes.size();
        vorher = *neu;
    }
    // The preview is part of the fingerprint too: with the rows untouched, another revision in it
    // is enough to change the result.
    auto anders = *pruefung;
    anders["revision"] = 99;
    EXPECT_NE(*themenarchiv_abdruck(a.db.verbindung, 1, anders), vorher);
}

// An archive ready for a clean-up: an active rule of one day, its last activity long past.
struct Bereit : test::Faeden {
    // The time at which the tests make their previews, in milliseconds. The constructor sets it
    // once the rule is in place.
    std::int64_t spaet = 0;
    // Id of the topic message, the last one the constructor inserts. The clean-up test expects it
    // as the boundary of the cleaned range.
    std::int64_t thema_nachricht = 0;
    Bereit() {
        thema_nachricht = *nachricht_einfuegen(db, "thema", "Budget ist das Thema", 3);
        // Two imports that differ in their receipt: k1 has none, k2 gets one through the UPDATE.
        // The clean-up test relies on this, as only k2 may be left. The knowledge row and the
        // context entry are there to be removed.
        sql("INSERT INTO kel_server_imports(server,owner,import,request_key,payload,items,zeit) "
            "VALUES('s','o','i','k1','{}',1,1),('s','o','i','k2','',1,1);"
            "UPDATE kel_server_imports SET receipt='r' WHERE request_key='k2';"
            "INSERT INTO kel_server_knowledge VALUES('s','o','n','x',1,'wissen-1',1,1);"
            "INSERT INTO meta VALUES('kontextStand:1','x')");
        // EXPECT and not ASSERT, because gtest's ASSERT returns from the function and can't be
        // used in a constructor.
        EXPECT_TRUE(aufbewahrung_festlegen(db, 1, true, revision()));
        // A hundred days, 8,640,000,000 ms, far past the one day the rule asks for. The LL is
        // needed, as the product doesn't fit in 32 bits.
        spaet = 100LL * 86'400'000;
    }
    // Stores a preview for the current conversation and returns its mark. On an error the check
    // fails and the mark is empty.
    std::string vorschau(std::int64_t jetzt, bool voll = false) {
        auto p = loeschvorschau_erstellen(db, jetzt, voll);
        EXPECT_TRUE(p) << p.error();
        return p ? (*p)["marke"].get<std::string>() : "";
    }
    // Runs the clean-up directly with a time of the test's choosing. The command used further down
    // reads the clock itself and closes the editor work first.
    Ergebnis<json> ausfuehren(const std::string& marke, std::int64_t jetzt) {
        return bereinigung_durchfuehren(db, marke, jetzt, {});
    }
};

// The memory is emptied while the messages of the chat stay readable. Rows are overwritten with
// placeholders instead of being deleted, so ids that other rows refer to still exist.
TEST(Bereinigung, EntferntDasGedaechtnisUndBehaeltDieChats) {
    Bereit a;
    const auto marke = a.vorschau(a.spaet);
    // Read after the preview, so the difference below is the clean-up's alone: one step for the
    // whole run, however many rows it touches.
    const auto r0 = a.revision();
    auto r = a.ausfuehren(marke, a.spaet + 600'000);  // the last valid millisecond
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ((*r)["bereinigt"], true);
    EXPECT_EQ((*r)["vollstaendig"], false);
    EXPECT_EQ((*r)["revision"], r0 + 1);
    EXPECT_EQ((*r)["umfang"]["erinnerungen"], 2);
    // Each memory keeps its row under a neutral key made from its id, with no current version and
    // locked.
    EXPECT_EQ(a.text("SELECT group_concat(schluessel||'/'||aktuell||'/'||gesperrt,' ') FROM "
                     "gedaechtnis_erinnerungen"),
              "__bereinigt__:1/0/1 __bereinigt__:2/0/1");
    EXPECT_EQ(a.zahl("SELECT count(*) FROM gedaechtnis_versionen WHERE text!='' OR beleg!=0"), 0);
    // The boundary is a message id. Messages up to it are out of the search from now on, while one
    // written later has a higher id and is found again, as the end of this test shows.
    EXPECT_EQ(a.zahl("SELECT bis FROM gedaechtnis_bereinigt WHERE gespraech=1"), a.thema_nachricht);
    EXPECT_EQ(a.text("SELECT text FROM nachrichten WHERE id=" + std::to_string(a.thema_nachricht)),
              "[Gedächtnisinhalt bereinigt]");
    // The user's own message still has its text, although the search below no longer finds its
    // word. Only the topic message, which is derived content, was overwritten.
    EXPECT_EQ(a.text("SELECT text FROM nachrichten WHERE id=" + std::to_string(a.m1)),
              "Budget 100.");
    EXPECT_EQ(
        a.zahl("SELECT count(*) FROM gedaechtnis_suche WHERE gedaechtnis_suche MATCH 'Budget'"), 0);
    EXPECT_EQ(a.zahl("SELECT count(*) FROM gedaechtnis_entfernt"), 4);
    // The import without a receipt is gone; the one with a receipt stays.
    EXPECT_EQ(a.text("SELECT group_concat(request_key) FROM kel_server_imports"), "k2");
    // Knowledge already held by the server can't be removed in this transaction, so its deletion
    // is queued under the server's id for it.
    EXPECT_EQ(a.text("SELECT kind||':'||target FROM kel_server_deletions"), "knowledge:wissen-1");
    EXPECT_EQ(a.zahl("SELECT count(*) FROM meta WHERE id='kontextStand:1'"), 0);

    // The same mark again: the stored result, nothing changed, also long after its expiry.
    const auto stand = a.struktur() + a.text("SELECT group_concat(text) FROM nachrichten");
    // Two hundred days in, the mark has long expired, but a stored result goes before the check of
    // the expiry. A caller that lost the first answer can ask again without a second run.
    auto nochmal = a.ausfuehren(marke, a.spaet * 2);
    ASSERT_TRUE(nochmal) << nochmal.error();
    EXPECT_EQ(*nochmal, *r);
    EXPECT_EQ(a.struktur() + a.text("SELECT group_concat(text) FROM nachrichten"), stand);
    EXPECT_EQ(a.revision(), r0 + 1);
    // A message written afterwards is found again.
    const auto neu = *nachricht_einfuegen(a.db, "nutzer", "Budget neu", 5);
    EXPECT_EQ(a.zahl("SELECT rowid FROM gedaechtnis_suche WHERE gedaechtnis_suche MATCH 'Budget'"),
              neu);
}

// Each refusal has its own text, and the test goes through them one by one: unknown, expired, of
// another conversation, outdated, protected.
TEST(Bereinigung, SchlechteMarkenLoeschenNichts) {
    Bereit a;
    const auto marke = a.vorschau(a.spaet);
    // Joins structure, revision and stored results into one text to compare. The coalesce is
    // needed because group_concat gives NULL as long as no preview has a result.
    const auto unveraendert = [&] {
        return a.struktur() + "|" + std::to_string(a.revision()) + "|" +
               a.text("SELECT coalesce(group_concat(ergebnis),'') FROM gedaechtnis_loeschvorschau");
    };
    const auto vorher = unveraendert();
    // 64 times "a" has the form of a real mark, so the refusal comes from the lookup and not from
    // a check of the format.
    EXPECT_EQ(a.ausfuehren(std::string(64, 'a'), a.spaet).error().text, kVorschauFehlt);
    // One millisecond past the ten minutes; the test above succeeds at exactly 600,000.
    EXPECT_EQ(a.ausfuehren(marke, a.spaet + 600'001).error().text, kVorschauAbgelaufen);
    auto anderes = gespraech_anlegen(a.db, "Anderes", 1);
    ASSERT_TRUE(anderes);
    // The mark exists and is still valid, but belongs to conversation 1. From another conversation
    // it is answered like an unknown one.
    a.db.gespraech = *anderes;
    EXPECT_EQ(a.ausfuehren(marke, a.spaet).error().text, kVorschauFehlt);
    a.db.gespraech = 1;
    EXPECT_EQ(unveraendert(), vorher);
    // A new message after the preview.
    ASSERT_TRUE(nachricht_einfuegen(a.db, "nutzer", "Noch etwas", 4));
    EXPECT_EQ(a.ausfuehren(marke, a.spaet).error().text, kVorschauVeraltet);
    // A protected archive: its preview showed the reasons.
    a.sql("UPDATE gedaechtnis_aufbewahrung SET aktiv=0");
    // A new preview is needed, since the first is outdated by now. It is made in spite of the
    // protection, and the refusal comes at the execution.
    const auto geschuetzt = a.vorschau(a.spaet);
    EXPECT_EQ(a.ausfuehren(geschuetzt, a.spaet).error().text, kArchivGeschuetzt);
    EXPECT_EQ(a.zahl("SELECT count(*) FROM gedaechtnis_entfernt"), 0);
    // A refusal may not leave a result behind, or the next attempt with that mark would be
    // answered as if the deletion had been done.
    EXPECT_EQ(a.zahl("SELECT count(*) FROM gedaechtnis_loeschvorschau WHERE ergebnis IS NOT NULL"),
              0);
}

// An archive ready for a full deletion beside an untouched conversation of another topic: two
// mirrored and unmirrored Kel-Server runs, working copies, documents, follow-ups, file plans and
// the briefing in the range.
struct Voll : Bereit {
    // Id of the conversation that must come through the deletion unchanged.
    std::int64_t fremd = 0;
    Voll() {
        fremd = *gespraech_anlegen(db, "Fremd", 1);
        const auto f = std::to_string(fremd);
        // Nearly every table gets a row for conversation 1 and a counterpart for the foreign one,
        // so a statement without its condition is noticed. "sitz-b" is inserted before "sitz-a" to
        // show that the sessions are returned in sorted order.
        sql("INSERT INTO nachrichten(rolle,text,zeit,gespraech) VALUES('nutzer','Fremdes',1," + f +
            ");"
            "INSERT INTO kel_server_conversations VALUES(1,'s','o','konv-1'),(" +
            f +
            ",'s','o','konv-f');"
            "INSERT INTO kel_server_runs(gespraech,nachricht,server,owner,request_key,prompt,job,"
            "status,zeit) VALUES(1,1,'s','o','r1','p','job-gespiegelt','done',1),"
            "(1,1,'t','o','r2','p','job-frei','done',1),(1,1,'t','o','r3','p',NULL,'done',1);"
            "INSERT INTO kel_server_deletions(server,owner,kind,target,zeit) "
            "VALUES('t','o','run','job-frei',5);"
            "INSERT INTO agent_editor_sessions(session,conversation,document_id,created_at) "
            "VALUES('sitz-b',1,1,1),('sitz-a',1,2,1),('sitz-f'," +
            f +
            ",3,1);"
            "INSERT INTO arbeitsdokumente(gespraech,name,sha,original,quelle,status,zeit) "
            "VALUES(1,'plan.docx','abc',X'0102','{\"a\":1}','bereit',3);"
            "INSERT INTO wiedervorlagen(gespraech,titel,art,faellig_ms,status,nutzerauftrag,zeit) "
            "VALUES(1,'Anrufen','wiedervorlage',9,'erledigt',1,3);"
            "INSERT INTO arbeit(art,inhalt,status,zeit,gespraech) "
            "VALUES('chat','{}','erledigt',3,1);"
            "INSERT INTO agent_file_plans VALUES('plan-1',1,'s',1,1,'{}'),('plan-f'," +
            f +
            ",'s',1,1,'{}');"
            "INSERT INTO agent_file_payloads VALUES('plan-1',0,X'00'),('plan-f',0,X'00');"
            "INSERT OR REPLACE INTO meta VALUES('status','Arbeitet')");
    }
    // Points the briefing at a conversation. The daily limit of 77 is a witness: it shows whether
    // the other settings survive when the briefing is switched off.
    void briefing_nach(std::int64_t gespraech) {
        Einstellungen e;
        e.briefing.aktiv = true;
        e.briefing.gespraech = gespraech;
        e.tageslimit = 77;
        ASSERT_TRUE(meta_schreiben(db, "einstellungen", core::json::to_json(e)));
    }
    // Sessions, file plans and server conversations are read without a condition. After the
    // deletion the text therefore shows two things at once: the foreign rows are there, and none
    // of conversation 1 are left.
    std::string fremder_stand() {
        const auto f = std::to_string(fremd);
        return text("SELECT titel||archiviert FROM gespraeche WHERE id=" + f) + "|" +
               text("SELECT group_concat(rolle||text) FROM nachrichten WHERE gespraech=" + f) +
               "|" + text("SELECT group_concat(session) FROM agent_editor_sessions") + "|" +
               text("SELECT group_concat(id) FROM agent_file_plans") + "|" +
               text("SELECT group_concat(conversation) FROM kel_server_conversations");
    }
};

TEST(Vollstaendig, LaesstNurGrabsteineDesBereichs) {
    Voll a;
    a.briefing_nach(1);
    const auto marke = a.vorschau(a.spaet, true);
    // The check before the deletion changes nothing and returns the conversations whose editor
    // work has to be closed, here just 1.
    auto vorpruefung = loeschvorschau_vorpruefen(a.db.verbindung, 1, marke, a.spaet);
    ASSERT_TRUE(vorpruefung) << vorpruefung.error();
    EXPECT_EQ(*vorpruefung, std::vector<std::int64_t>{1});
    EXPECT_EQ(*editorsitzungen_des_bereichs(a.db.verbindung, 1),
              (std::vector<std::string>{"sitz-a", "sitz-b"}));
    auto r = a.ausfuehren(marke, a.spaet);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ((*r)["vollstaendig"], true);
    // The conversation keeps its row as a tombstone: a neutral title with its id, time 0, and
    // archived.
    EXPECT_EQ(a.text("SELECT titel||'/'||zeit||'/'||archiviert FROM gespraeche WHERE id=1"),
              "Gelöschtes Gespräch 1/0/1");
    EXPECT_EQ(a.text("SELECT titel FROM gedaechtnis_themen WHERE id=(SELECT thema FROM "
                     "gespraech_themen WHERE gespraech=1)"),
              "Gelöschtes Themenarchiv");
    // DISTINCT folds equal rows together. A single message that kept its role, text or time would
    // add a second value and fail the comparison.
    EXPECT_EQ(a.text("SELECT group_concat(DISTINCT rolle||'['||text||']'||zeit) FROM nachrichten "
                     "WHERE gespraech=1"),
              "geloescht[]0");
    EXPECT_EQ(a.text("SELECT wert FROM meta WHERE id='status'"), "Bereit");
    // One row for the mirrored conversation, one for the free run (already queued), none for
    // the mirrored run or the run without a job; the other topic's conversation is not queued.
    EXPECT_EQ(a.text("SELECT group_concat(kind||':'||target,' ') FROM (SELECT * FROM "
                     "kel_server_deletions ORDER BY kind,target)"),
              "conversation:konv-1 knowledge:wissen-1 run:job-frei");
    EXPECT_EQ(a.zahl("SELECT count(*) FROM kel_server_runs"), 0);
    // The columns are joined without separators. The document's bytes would show as 0102 in the
    // hex part; their absence proves that the content is gone.
    EXPECT_EQ(a.text("SELECT name||sha||hex(original)||quelle||status||zeit FROM "
                     "arbeitsdokumente"),
              "geloescht:1{}bereinigt0");
    // An empty title, due time 0 and user order 0 run together to "00"; the status remains as it
    // was.
    EXPECT_EQ(a.text("SELECT titel||faellig_ms||nutzerauftrag||status FROM wiedervorlagen"),
              "00erledigt");
    EXPECT_EQ(a.text("SELECT group_concat(DISTINCT art||status||inhalt) FROM arbeit WHERE "
                     "gespraech=1"),
              "geloeschterledigt{}");
    EXPECT_EQ(a.text("SELECT group_concat(plan_id) FROM agent_file_payloads"), "plan-f");
    EXPECT_EQ(a.fremder_stand(), "Fremd0|nutzerFremdes|sitz-f|plan-f|konv-f");
    auto einstellungen = mitarbeiter_einstellungen_laden(a.db);
    ASSERT_TRUE(einstellungen);
    // The briefing was aimed at the deleted conversation and is switched off, while the rest of
    // the settings is kept.
    EXPECT_FALSE(einstellungen->briefing.aktiv);
    EXPECT_EQ(einstellungen->tageslimit, 77u);
    // Confirmed again: the stored result, nothing closed.
    EXPECT_EQ(*loeschvorschau_vorpruefen(a.db.verbindung, 1, marke, a.spaet * 2),
              std::vector<std::int64_t>{});
    EXPECT_EQ(*a.ausfuehren(marke, a.spaet * 2), *r);
}

// Two things must hold: a failure in the middle undoes the steps before it, and a briefing aimed
// at another conversation keeps its settings to the letter.
TEST(Vollstaendig, BriefingAndererGespraecheUndFehlschlagLassenAllesStehen) {
    Voll a;
    a.briefing_nach(a.fremd);
    const auto einstellungen = a.text("SELECT wert FROM meta WHERE id='einstellungen'");
    const auto marke = a.vorschau(a.spaet, true);
    // A statement that fails halfway: the whole deletion is undone, the preview stays open.
    a.sql(
        "CREATE TRIGGER nein BEFORE UPDATE ON gedaechtnis_themen BEGIN SELECT "
        "RAISE(ABORT,'nein'); END");
    // Titles and roles are added to the structure because the full deletion rewrites both; without
    // them a half-done deletion could pass as undone.
    const auto vorher = a.struktur() + a.text("SELECT group_concat(titel) FROM gespraeche") +
                        a.text("SELECT group_concat(rolle) FROM nachrichten");
    EXPECT_EQ(a.ausfuehren(marke, a.spaet).error().text, "Datenbankfehler: nein");
    EXPECT_EQ(a.struktur() + a.text("SELECT group_concat(titel) FROM gespraeche") +
                  a.text("SELECT group_concat(rolle) FROM nachrichten"),
              vorher);
    // The status is set in the same transaction, so it has to fall back as well.
    EXPECT_EQ(a.text("SELECT wert FROM meta WHERE id='status'"), "Arbeitet");
    a.sql("DROP TRIGGER nein");
    // The same mark works once the trigger is gone: the failed attempt neither used it up nor made
    // it outdated.
    auto r = a.ausfuehren(marke, a.spaet);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(a.text("SELECT wert FROM meta WHERE id='einstellungen'"), einstellungen);
}

// The command's road: the range's working copies and conversations reach the closing first; a
// closing that fails ends the command before the transaction.
TEST(Vollstaendig, SchliesstDieEditorarbeitVorDerTransaktion) {
    Voll a;
    std::vector<std::string> geschlossen;
    std::vector<std::int64_t> gespraeche;
    // Captured by reference, so the test can switch the closing from failing to succeeding without
    // building the locks anew.
    bool scheitern = true;
    Archivsperren sperren;
    // Stands in for the window side: it notes what it was given and then fails or succeeds. The
    // lists stay empty until it is called, which is how the test tells that a refusal came
    // earlier.
    sperren.editorarbeit_schliessen = [&](const std::vector<std::string>& k,
                                          const std::vector<std::int64_t>& l) -> Ergebnis<void> {
        geschlossen = k;
        gespraeche = l;
        if (scheitern) return kontext::ohne_art(std::string("Fenster weg"));
        return {};
    };
    sperren.arbeitskopien = &arbeitskopien_sperren;
    sperren.dateiauftraege = &dateiauftraege_sperren;
    // Made at a time a hundred days after the epoch, so for the real clock the command reads, this
    // preview has expired.
    const auto marke = a.vorschau(a.spaet, true);
    // A work-copy lock that a failed holder left refused ends the command before anything; in a
    // child process, since the lock is the whole process's.
    EXPECT_EXIT(
        {
            arbeitskopien_sperren()->vergiften();
            const auto r = bereinigung_ausfuehren(a.ordner.pfad(), 1, marke, sperren);
            std::exit(!r && r.error().text == kArbeitskopienGesperrt && geschlossen.empty() ? 0
                                                                                            : 1);
        },
        ::testing::ExitedWithCode(0), "");
    // Long expired at the clock's now: the command itself refuses it without closing anything.
    auto abgelaufen = bereinigung_ausfuehren(a.ordner.pfad(), 1, marke, sperren);
    EXPECT_EQ(abgelaufen.error().text, kVorschauAbgelaufen);
    EXPECT_TRUE(geschlossen.empty());
    const auto jetzt = core::jetzt_ms();
    // The command takes no time as a parameter, so the stored expiry is moved instead. That
    // doesn't make the preview outdated: the same mark goes through at the end of the test.
    a.sql("UPDATE gedaechtnis_loeschvorschau SET ablauf=" + std::to_string(jetzt + 600'000));
    EXPECT_EQ(bereinigung_ausfuehren(a.ordner.pfad(), 1, marke, sperren).error().text,
              "Fenster weg");
    EXPECT_EQ(geschlossen, (std::vector<std::string>{"sitz-a", "sitz-b"}));
    EXPECT_EQ(gespraeche, std::vector<std::int64_t>{1});
    // The failed closing came before the transaction, so the preview is still open and can be
    // confirmed again.
    EXPECT_EQ(a.zahl("SELECT count(*) FROM gedaechtnis_loeschvorschau WHERE ergebnis IS NULL"), 1);
    scheitern = false;
    // A refused file-plan lock stops the execution before its transaction.
    EXPECT_EXIT(
        {
            dateiauftraege_sperren()->vergiften();
            const auto r = bereinigung_ausfuehren(a.ordner.pfad(), 1, marke, sperren);
            std::exit(!r && r.error().text == kDateiauftraegeGesperrt ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    // The child process worked on the same database file, so this also shows that its refused run
    // left no result behind.
    EXPECT_EQ(a.zahl("SELECT count(*) FROM gedaechtnis_loeschvorschau WHERE ergebnis IS NULL"), 1);
    auto r = bereinigung_ausfuehren(a.ordner.pfad(), 1, marke, sperren);
    ASSERT_TRUE(r) << r.error();
    // Both sessions of conversation 1 are gone; the one left belongs to the foreign conversation.
    EXPECT_EQ(a.zahl("SELECT count(*) FROM agent_editor_sessions"), 1);
}

// Another resting archive of the circle is listed, read beside the caller's write lock.
TEST(Aufbewahrung, UebersichtLiestNebenDerSchreibsperre) {
    // Its archive has an active rule and is due at the time used below, but the overview is asked
    // for from this very conversation and leaves it out.
    Bereit a;
    auto anderes = gespraech_anlegen(a.db, "Reise", 1);
    ASSERT_TRUE(anderes);
    const auto g = std::to_string(*anderes);
    // The second archive needs content and a rule of its own to be listed. The id 7 keeps clear of
    // the low ids the fixture uses.
    a.sql("INSERT INTO nachrichten(rolle,text,zeit,gespraech) VALUES('nutzer','Rom',1," + g +
          ");"
          "INSERT INTO gedaechtnis_faeden(id,gespraech,titel) VALUES(7," +
          g +
          ",'Rom');"
          "INSERT INTO gedaechtnis_erinnerungen(id,gespraech,faden,schluessel,aktuell) VALUES(7," +
          g +
          ",7,'rom',7);"
          "INSERT INTO gedaechtnis_aufbewahrung SELECT thema,1,1 FROM gespraech_themen WHERE "
          "gespraech=" +
          g);
    // An immediate transaction takes the write lock at once. The overview runs on the same
    // connection, where SQLite refuses a second BEGIN, so it must get by without a transaction of
    // its own.
    auto t = store::Transaktion::beginnen(a.db.verbindung, store::Transaktion::Art::Immediate);
    ASSERT_TRUE(t);
    auto liste = aufbewahrung_uebersicht(a.db.verbindung, 1, a.spaet);
    ASSERT_TRUE(liste) << liste.error();
    ASSERT_EQ(liste->size(), 1u);
    EXPECT_EQ((*liste)[0]["gespraech"], *anderes);
    EXPECT_EQ((*liste)[0]["umfang"]["erinnerungen"], 1);
    t->rollback();
    auto werkzeug = aufbewahrung_werkzeug(a.db.verbindung, 1);
    ASSERT_TRUE(werkzeug) << werkzeug.error();
    EXPECT_EQ((*werkzeug)["aktuellesArchiv"]["vollstaendig"], false);
    // This call takes no time, so the test checks only that there is a list, not which archives
    // are in it.
    EXPECT_TRUE((*werkzeug)["weitereFaelligeArchive"].is_array());
}

}  // namespace
}  // namespace kelvo::mitarbeiter
