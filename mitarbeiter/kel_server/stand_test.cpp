/*
 * Checks the link's JSON records, connecting, the version rule and the passes that bring local
 * work to the server. Most tests run against test::KelVerbunden, which supplies a fake server, a
 * database with a connected link for user u1 and a login store holding its key. Rows are put in
 * with plain SQL, the function under test runs, and then the database, the live state and the
 * requests the fake has seen are compared. The live state is shared by the whole process, so tests
 * set or clear the parts they depend on.
 */
#include "mitarbeiter/kel_server/stand.hpp"

#include <gtest/gtest.h>

#include "mitarbeiter/kel_server/abgleich.hpp"
#include "mitarbeiter/kel_server/testdata/test_kel_server.hpp"
#include "mitarbeiter/speicher/gespraeche/gespraeche.hpp"

namespace kelvo::mitarbeiter {
namespace {

using nlohmann::json;

TEST(KelLaufstand, AeltesterOffenerLaufUndWieVieleDahinterWarten) {
    test::KelVerbunden v;
    // Comparing the whole text fixes the order of the keys as well as their values.
    EXPECT_EQ(
        kel_gespraech_laeufe_stand(1, v.a.db)->dump(),
        R"({"connected":true,"server":")" + v.fake.basis() +
            R"(","name":"Max","role":"operator","canDecide":true,"reachable":null,"keyRejected":false,"conversations":true,"pendingDeletions":0,"problem":null,"active":0,"status":null,"run":null})");
    // Runs 7, 9 and 11 belong to u1 in conversation 1. Run 12 has another owner and run 13 another
    // conversation, so neither may count. The cursor of -1 on run 7 tests the lower bound of
    // "seq".
    v.a.sql(
        "INSERT INTO "
        "kel_server_runs(id,gespraech,nachricht,server,owner,request_key,prompt,zeit,cursor) VALUES"
        "(7,1,1,'" +
        v.fake.basis() +
        "','u1','k7','p',0,-1),"
        "(9,1,1,'" +
        v.fake.basis() +
        "','u1','k9','p',0,0),"
        "(11,1,1,'" +
        v.fake.basis() +
        "','u1','k11','p',0,0),"
        "(12,1,1,'" +
        v.fake.basis() +
        "','u2','k12','p',0,0),"
        "(13,2,1,'" +
        v.fake.basis() + "','u1','k13','p',0,0)");
    // The lock lives in a temporary and is released at the end of this statement, before the next
    // line takes it.
    kel_live_zustand_sperren()->schluessel_abgelehnt = true;
    const auto s = *kel_gespraech_laeufe_stand(1, v.a.db);
    EXPECT_EQ(s["active"], 3);
    EXPECT_EQ(s["run"]["run"], 7);
    // Three open runs less the one shown.
    EXPECT_EQ(s["run"]["behind"], 2);
    EXPECT_EQ(s["run"]["seq"], 0);
    // No live entry exists for run 7, so this comes from the view rebuilt out of the row and the
    // rejection set above.
    EXPECT_EQ(s["run"]["waiting"], "key");
    EXPECT_EQ(s["status"], "Kel-Server lehnt den Zugang ab");
    ASSERT_EQ(s["run"]["trail"].size(), 1u);
    EXPECT_EQ(s["run"]["trail"][0]["seq"], 1);
    EXPECT_EQ(s["run"]["trail"][0]["phase"], "key");
    EXPECT_EQ(s["keyRejected"], true);

    // The runs stay in the table, yet a disconnected link must give the two-key object without
    // them.
    ASSERT_TRUE(kel_server_verbindung_speichern(
        v.a.db, {v.fake.basis(), false, "u1", "", "Admin", "", ""}));
    EXPECT_EQ(kel_gespraech_laeufe_stand(1, v.a.db)->dump(),
              R"({"connected":false,"server":")" + v.fake.basis() + R"("})");
    // A lone brace is not valid JSON and stands for a damaged link: the call still succeeds and
    // carries the text under "problem".
    ASSERT_TRUE(meta_schreiben(v.a.db, "kelServer", "{"));
    EXPECT_EQ((*kel_gespraech_laeufe_stand(1, v.a.db))["problem"],
              std::string(kKelVerbindungUnlesbar));
    v.a.sql("DELETE FROM meta WHERE id='kelServer'");
    EXPECT_TRUE(kel_gespraech_laeufe_stand(1, v.a.db)->is_null());
}

TEST(KelVerbinden, FalscheEingabenSpeichernNichts) {
    test::KelVerbunden v;
    // Only the link goes; the key stays in the login store, which the later cases without an
    // entered key rely on.
    v.a.sql("DELETE FROM meta WHERE id='kelServer'");
    // Success gives "verbunden", so a connection that should have failed shows up as a plain text
    // mismatch.
    const auto fehler = [&](std::string server, std::optional<std::string> key) {
        auto r = kel_server_verbinden(v.a.ordner.pfad(), v.speicher, server, key);
        return r ? std::string("verbunden") : r.error().text;
    };
    EXPECT_EQ(fehler("http://kel.test", "abcdefgh"),
              "Der Kel-Server muss über https:// erreichbar sein. Der Zugangsschlüssel ginge sonst "
              "unverschlüsselt über die Leitung.");
    EXPECT_EQ(fehler(v.fake.basis(), "abc"),
              "Bitte den persönlichen Zugangsschlüssel vollständig und ohne Leerzeichen eingeben.");
    EXPECT_EQ(
        fehler(v.fake.basis(), "falscher-schluessel"),
        "Der Kel-Server lehnt den Zugangsschlüssel ab. Er ist falsch, erneuert oder gesperrt.");
    // A key stored for this port only.
    const auto anderer =
        "https://127.0.0.1:" + std::to_string(std::stoi(v.fake.basis().substr(18)) + 1);
    EXPECT_EQ(fehler(anderer, std::nullopt),
              "Bitte den persönlichen Zugangsschlüssel eingeben oder im Browser anmelden.");
    // Blanks are trimmed to nothing and must end in the same request for a key as no entry.
    EXPECT_EQ(fehler(anderer, "  "),
              "Bitte den persönlichen Zugangsschlüssel eingeben oder im Browser anmelden.");
    // The status is compared exactly, so "OK" in capitals is not accepted as a Kel-Server.
    v.fake.antwort("/health", 200, R"({"status":"OK","version":"0.6.2"})");
    EXPECT_EQ(fehler(v.fake.basis(), std::nullopt),
              "Unter dieser Adresse antwortet kein Kel-Server.");
    // A 503 gets the longer text, which also asks the user to check the network, unlike the wrong
    // status before.
    v.fake.antwort("/health", 503, "");
    EXPECT_EQ(
        fehler(v.fake.basis(), std::nullopt),
        "Unter dieser Adresse antwortet kein Kel-Server. Bitte Adresse und Netzverbindung prüfen.");
    // Counted once at the end, which covers every failed attempt above.
    EXPECT_EQ(v.a.zahl("SELECT count(*) FROM meta WHERE id='kelServer'"), 0);
}

TEST(KelVerbinden, GuterSchluesselGibtDenStatusUndSetztDenLinkZurueck) {
    test::KelVerbunden v;
    v.a.sql("DELETE FROM meta WHERE id='kelServer'");
    // With the stored key gone, the one found later can only come from this connection.
    ASSERT_TRUE(v.speicher->entfernen(auth::kKelSchluesselDienst, v.fake.basis()));
    {
        // Leftovers of a former access that connecting must clear. The block gives the lock back
        // before the call below needs it.
        auto z = kel_live_zustand_sperren();
        z->schluessel_abgelehnt = true;
        z->laeufe[4] = test::live_eintrag(4, 1);
    }
    // The trailing slash and the blanks round the key must both be gone in what is stored.
    auto r = kel_server_verbinden(v.a.ordner.pfad(), v.speicher, v.fake.basis() + "/",
                                  std::string("  ") + auth::test::kKelTestSchluessel + " ");
    ASSERT_TRUE(r) << r.error().text;
    EXPECT_EQ(
        r->dump(),
        R"({"connected":true,"server":")" + v.fake.basis() +
            R"(","name":"Max","role":"operator","version":"0.6.2","keyStored":true,"canDecide":true,"method":"key","conversations":true,"pendingDeletions":0,"reachable":true,"keyRejected":false})");
    EXPECT_EQ(
        v.a.text("SELECT wert FROM meta WHERE id='kelServer'"),
        R"({"server":")" + v.fake.basis() +
            R"(","connected":true,"userId":"u1","name":"Max","role":"operator","version":"0.6.2","method":"key"})");
    // The key belongs in the login store only; no row of meta may contain it.
    EXPECT_EQ(v.a.zahl(std::string("SELECT count(*) FROM meta WHERE instr(wert,'") +
                       auth::test::kKelTestSchluessel + "')>0"),
              0);
    EXPECT_EQ(*v.speicher->lesen(auth::kKelSchluesselDienst, v.fake.basis()),
              std::string(auth::test::kKelTestSchluessel));
    // Run 4 was put in above and must not survive the change of access.
    EXPECT_TRUE(kel_live_zustand_sperren()->laeufe.empty());
    // Without a key the stored one serves; the status reads the same.
    auto wieder = kel_server_verbinden(v.a.ordner.pfad(), v.speicher, v.fake.basis(), std::nullopt);
    ASSERT_TRUE(wieder) << wieder.error().text;
    // The record answered by connecting and the one read back from the database must agree in
    // every member.
    EXPECT_EQ(*kel_server_status_lesen(v.a.ordner.pfad(), v.speicher), *r);
    v.a.sql("DELETE FROM meta WHERE id='kelServer'");
    // The key is still in the login store, but without a link "keyStored" is false.
    EXPECT_EQ(kel_server_status_lesen(v.a.ordner.pfad(), v.speicher)->dump(),
              R"({"connected":false,"server":"","keyStored":false})");
}

TEST(KelVersion, NullPunktSechsOderSpaeter) {
    // Parts compare as numbers: "0.10" passes because 10 is more than 6, though as text it would
    // sort before it. A minor part is required, so "1" and "2" fail. Leading small "v"s, outer
    // blanks and plus signs are accepted; a capital "V", a minus or a suffix such as "6-beta" is
    // not. 4294967296 is one more than 32 unsigned bits can hold.
    const std::vector<std::pair<std::string_view, bool>> faelle = {
        {"0.6", true},   {"0.6.3", true},  {"v0.10", true},     {"vv0.7", true},
        {"1.0", true},   {" v2.0 ", true}, {"+0.+6", true},     {"0.5.9", false},
        {"1", false},    {"2", false},     {"1.x", false},      {"", false},
        {"V1.0", false}, {"0.-6", false},  {"0.6-beta", false}, {"4294967296.0", false}};
    for (const auto& [text, erwartet] : faelle)
        EXPECT_EQ(version_text_lesen(text), erwartet) << text;
}

// A refresh reads the link, asks the server and writes later. The write must take effect only if
// the stored link still equals the one read, or it would undo a disconnect made in between.
TEST(KelAbgleich, VersionsabgleichUeberschreibtKeineTrennung) {
    test::Ablage a;
    const Connection gelesen{"https://k", true, "u1", "", "", "0.5.9", "key"};
    ASSERT_TRUE(kel_server_verbindung_speichern(a.db, gelesen));
    // Disconnected between the read and the write of the refresh.
    auto getrennt = gelesen;
    getrennt.connected = false;
    ASSERT_TRUE(kel_server_verbindung_speichern(a.db, getrennt));
    auto neu = gelesen;
    neu.version = "0.6.2";
    // The star unwraps the result, so this expects a successful call that reports "not replaced",
    // not an error.
    EXPECT_FALSE(*kel_server_verbindung_ersetzen(a.db, gelesen, neu));
    EXPECT_EQ(**kel_server_verbindung_lesen(a.db), getrennt);
    // The same new link goes in once the expected old one matches, which shows that the comparison
    // alone held it back.
    EXPECT_TRUE(*kel_server_verbindung_ersetzen(a.db, getrennt, neu));
    EXPECT_EQ(**kel_server_verbindung_lesen(a.db), neu);
}

TEST(KelAbgleich, NurEinAbgleichJeDatenordnerStartetLaufaufgaben) {
    test::KelVerbunden v;
    v.fake.antwort("/health", 200, R"({"status":"ok","version":"0.6.2"})", 100);
    // The fake's run sends one piece of text and then ends, so the finished answer must read "Hi".
    v.fake.lauf(
        {{"ereignisse", json::array({{{"event", "text"}, {"id", 1}, {"data", {{"text", "Hi"}}}},
                                     {{"event", "done"}, {"id", 2}}})}});
    v.a.sql(
        "INSERT INTO nachrichten(id,rolle,text,zeit,gespraech) VALUES(1,'nutzer','Hallo',0,1);"
        "INSERT INTO kel_server_runs(id,gespraech,nachricht,server,owner,request_key,prompt,zeit) "
        "VALUES(3,1,1,'" +
        v.fake.basis() + "','u1','0123456789abcdef0123456789abcdef','Hallo',0)");
    // Should an ASSERT below leave the test early, the jthread destructors request a stop and
    // join, and `v`, declared earlier, outlives both threads.
    std::jthread erster(
        [&](std::stop_token stop) { kel_server_abgleich(v.a.ordner.pfad(), v.speicher, stop); });
    std::jthread zweiter(
        [&](std::stop_token stop) { kel_server_abgleich(v.a.ordner.pfad(), v.speicher, stop); });
    ASSERT_TRUE(test::warten_bis(
        [&] { return v.a.text("SELECT status FROM kel_server_runs WHERE id=3") == "succeeded"; }));
    // Both wait now: the holder between passes, the other for the lock.
    ASSERT_TRUE(test::warten_bis([&] { return kel_wartende().size() == 2; }));
    // Two workers on one data folder, but the run was sent a single time.
    EXPECT_EQ(v.fake.anfragen("/runs").size(), 1u);
    EXPECT_EQ(v.a.text("SELECT text FROM nachrichten WHERE rolle='assistent'"), "Hi");
    // Both waits end only on request, so the stops come before the joins; stopping both first lets
    // them finish side by side.
    erster.request_stop();
    zweiter.request_stop();
    erster.join();
    zweiter.join();
    // Checked after the joins, when no worker can add a task any more.
    EXPECT_TRUE(kel_live_zustand_sperren()->aufgaben.empty());
}

// The link starts with version 0.5.9, so the pass has to take the newer one from /health and store
// it.
TEST(KelAbgleich, DurchgangFrischtDieVersionAufUndSendetLoeschungenUndImporte) {
    test::KelVerbunden v("0.5.9");
    kel_testuhr_vorstellen(std::chrono::minutes(1));  // an import of an earlier test is long past
    const auto b = v.fake.basis();
    // Four deletions belong to u1, one of them with a target that is no valid id; the fifth
    // belongs to u2. The import carries its finished payload and its request key.
    v.a.sql(
        "INSERT INTO kel_server_deletions(server,owner,kind,target,zeit) VALUES"
        "('" +
        b + "','u1','knowledge','k1',0),('" + b +
        "','u1','conversation','c1',0),"
        "('" +
        b + "','u1','run','r1',0),('" + b +
        "','u1','run','kein id!',0),"
        "('" +
        b +
        "','u2','run','fremd',0);"
        "INSERT INTO kel_server_imports(server,owner,import,request_key,payload,items,zeit) VALUES"
        "('" +
        b +
        "','u1','i1','schluessel-1','{\"source\":\"kelvo\",\"namespace\":\"ns\","
        "\"items\":[{\"external_id\":\"erinnerung:5\",\"revision\":2,\"kind\":\"fact\","
        "\"title\":\"T\",\"content\":\"C\"}]}',1,0)");
    ASSERT_TRUE(drain_knowledge_queue(v.a.ordner.pfad(), v.speicher));
    EXPECT_EQ(kel_server_verbindung_lesen(v.a.db).value()->version, "0.6.2");
    // The entry of u2 stays because the link is signed in as u1. The one with the invalid id is
    // gone too, so it cannot hold up the queue.
    EXPECT_EQ(v.a.text("SELECT group_concat(target) FROM kel_server_deletions"), "fremd");
    EXPECT_EQ(v.fake.anfragen("/knowledge/k1").size(), 1u);
    EXPECT_EQ(v.fake.anfragen("/conversations/c1").size(), 1u);
    EXPECT_EQ(v.fake.anfragen("/runs/r1").size(), 1u);
    const auto importe = v.fake.anfragen("/knowledge/import");
    ASSERT_EQ(importe.size(), 1u);
    // The stored request key travels as the idempotency key, so a repeated send can be recognised
    // as the same import.
    EXPECT_EQ(importe[0]["idempotency"], "schluessel-1");
    EXPECT_EQ(importe[0]["user"], "u1");
    // After success the payload is emptied but not NULL: in SQL a NULL would turn the whole joined
    // text into NULL.
    EXPECT_EQ(v.a.text("SELECT payload||'|'||(receipt IS NOT NULL)||'|'||(error IS NULL) FROM "
                       "kel_server_imports"),
              "|1|1");
    // The 5 is taken from the external id "erinnerung:5" and the 2 from the item's revision, which
    // ties the local memory entry to the server's knowledge id.
    EXPECT_EQ(
        v.a.text(
            "SELECT namespace||'|'||external_id||'|'||erinnerung||'|'||knowledge||'|'||revision "
            "FROM kel_server_knowledge"),
        "ns|erinnerung:5|5|k-1-0|2");
    EXPECT_TRUE(kel_live_zustand_sperren()->letzte_pruefung.has_value());
    // Nothing left and the next import not due yet: a second pass sends nothing.
    v.fake.leeren();
    ASSERT_TRUE(drain_knowledge_queue(v.a.ordner.pfad(), v.speicher));
    EXPECT_TRUE(v.fake.anfragen().empty());
}

TEST(KelAbgleich, OhneVerbindungLeertDerDurchgangDieLaeufe) {
    test::Ablage a;
    // Clears what earlier tests left in the shared live state, so that run 3 is the only entry.
    test::live_leeren();
    kel_live_zustand_sperren()->laeufe[3] = test::live_eintrag(3, 1);
    // Without a link the pass gets by without a login store, so null is fine here.
    ASSERT_TRUE(drain_knowledge_queue(a.ordner.pfad(), nullptr));
    EXPECT_TRUE(kel_live_zustand_sperren()->laeufe.empty());
    // A stored run but no key for the link: the key counts as rejected and nothing is sent.
    test::KelVerbunden v;
    ASSERT_TRUE(v.speicher->entfernen(auth::kKelSchluesselDienst, v.fake.basis()));
    v.a.sql(
        "INSERT INTO kel_server_runs(gespraech,nachricht,server,owner,request_key,prompt,zeit) "
        "VALUES(1,1,'" +
        v.fake.basis() + "','u1','k','p',0)");
    ASSERT_TRUE(drain_knowledge_queue(v.a.ordner.pfad(), v.speicher));
    // A missing key sets the same flag as a refused one, and the open run gets no task.
    EXPECT_TRUE(kel_live_zustand_sperren()->schluessel_abgelehnt);
    EXPECT_TRUE(kel_live_zustand_sperren()->mit_aufgabe.empty());
    EXPECT_TRUE(v.fake.anfragen().empty());
}

}  // namespace
}  // namespace kelvo::mitarbeiter
