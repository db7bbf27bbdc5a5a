/*
 * Pins down the stored forms, the answer texts, the access cache and the table layout that the
 * Kel-Server link relies on. Most tests open a fresh test::Ablage, call the functions under test
 * and then look at the rows with plain SQL, so a changed key name or order shows up at once. The
 * access tests use an in-memory key store instead and share the process-wide cache, which their
 * fixture empties around each test.
 */
#include "mitarbeiter/kel_server/kel_server.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "mitarbeiter/speicher/gespraeche/gespraeche.hpp"
#include "mitarbeiter/speicher/testdata/test_mitarbeiter.hpp"
#include "platform/schluesselbund.hpp"

namespace kelvo::mitarbeiter {
namespace {

// Filled by position, so the values follow the order of the members in Connection. Tests that need
// another method copy it and change the copy.
const Connection kLink{"https://127.0.0.1:8443", true, "u1", "Max", "operator", "0.6.2", "oauth"};

// The stored form is exactly the seven keys in order, and it reads back equal.
TEST(KelServerVerbindung, GespeichertWieGelesen) {
    test::Ablage a;
    ASSERT_TRUE(kel_server_verbindung_speichern(a.db, kLink));
    // Compares the raw text, so renaming a field, moving it or adding spaces fails here even if
    // reading back would still work.
    EXPECT_EQ(
        a.text("SELECT wert FROM meta WHERE id='kelServer'"),
        R"({"server":"https://127.0.0.1:8443","connected":true,"userId":"u1","name":"Max","role":"operator","version":"0.6.2","method":"oauth"})");
    EXPECT_EQ(kel_server_verbindung_lesen(a.db).value(), kLink);

    // Empty texts are written and read like others, and the second save replaces the first row
    // instead of adding one, hence the count of 1.
    const Connection leer{"https://k.example", false, "", "", "", "", ""};
    ASSERT_TRUE(kel_server_verbindung_speichern(a.db, leer));
    EXPECT_EQ(a.zahl("SELECT count(*) FROM meta WHERE id='kelServer'"), 1);
    EXPECT_EQ(kel_server_verbindung_lesen(a.db).value(), leer);
}

TEST(KelServerVerbindung, LesenIstStreng) {
    struct Fall {
        const char* wert;
        std::optional<Connection> erwartet;
    };
    // What both readable rows must give: the five fields that the JSON leaves out come back as
    // empty texts.
    const Connection kurz{"s", true, "", "", "", "", ""};
    // The first two rows show what is tolerated: absent optional fields, unknown keys and another
    // order. The others must fail: an absent server or connected, null for a text, a key given
    // twice, a wrong type, an array in place of the object, and text after the end.
    const std::vector<Fall> faelle = {
        {R"({"server":"s","connected":true})", kurz},
        {R"({"x":[1],"connected":true,"server":"s"})", kurz},
        {R"({"connected":true})", std::nullopt},
        {R"({"server":"s"})", std::nullopt},
        {R"({"server":"s","connected":true,"name":null})", std::nullopt},
        {R"({"server":"s","connected":true,"server":"t"})", std::nullopt},
        {R"({"server":"s","connected":"ja"})", std::nullopt},
        {R"(["s",true])", std::nullopt},
        {R"({"server":"s","connected":true} x)", std::nullopt},
    };
    for (const auto& f : faelle) {
        test::Ablage a;
        ASSERT_TRUE(meta_schreiben(a.db, "kelServer", f.wert));
        const auto r = kel_server_verbindung_lesen(a.db);
        if (f.erwartet) {
            ASSERT_TRUE(r.has_value()) << f.wert << ": " << r.error();
            EXPECT_EQ(*r, f.erwartet) << f.wert;
        } else {
            ASSERT_FALSE(r.has_value()) << f.wert;
            // Whatever is wrong with the row, the user sees the same sentence, which asks for a
            // new connection.
            EXPECT_EQ(r.error().text, kKelVerbindungUnlesbar);
        }
    }
    // Without a row the result is an empty optional and not the error above.
    test::Ablage ohne;
    EXPECT_EQ(kel_server_verbindung_lesen(ohne.db).value(), std::nullopt);
}

TEST(KelMailfragen, Antworttext) {
    struct Fall {
        const char* code;
        std::optional<std::uint32_t> wahl;
        bool spaeter;
        std::string erwartet;
    };
    // Covers both ends of the suggestion range, 1 and 20 with their neighbours 0 and 21, and the
    // longest code of 16 digits. The row with 99 shows that a postponed question ignores the
    // choice.
    const std::vector<Fall> faelle = {
        {"M7", 3, false, "Fall M7 Kontakt 3"},
        {"M7", 3, true, "Fall M7 später"},
        {"M7", std::nullopt, false, "Fall M7 keinen zuordnen"},
        {"M7", 20, false, "Fall M7 Kontakt 20"},
        {"M7", 99, true, "Fall M7 später"},
        {"M1234567890123456", 1, false, "Fall M1234567890123456 Kontakt 1"},
        {"M7", 0, false, "Unbekannter Kontaktvorschlag."},
        {"M7", 21, false, "Unbekannter Kontaktvorschlag."},
    };
    for (const auto& f : faelle) {
        const auto r = mailfrage_wahl_pruefen(f.code, f.wahl, f.spaeter);
        EXPECT_EQ(r ? *r : r.error().text, f.erwartet) << f.code;
    }
    // Each code breaks one rule: no "M", no digits, a leading zero, a small letter, a character
    // that is no digit, or 17 digits. The choice 1 is valid, so the error can come only from the
    // code.
    for (const char* code : {"", "M", "M0", "M07", "m7", "M7a", "M-7", "M12345678901234567"})
        EXPECT_EQ(mailfrage_wahl_pruefen(code, 1, false).error().text, "Unbekannte Mailfrage.")
            << code;

    EXPECT_TRUE(mailfrage_endgueltiger_fehler("Diese Mailfrage ist bereits bearbeitet."));
    EXPECT_TRUE(mailfrage_endgueltiger_fehler(
        "Die Kontakte oder deine Berechtigungen haben sich geändert. Bitte neu laden."));
    // Other capitals, words in front of the sentence, or only a part of it must not count as a
    // final refusal.
    EXPECT_FALSE(mailfrage_endgueltiger_fehler("diese mailfrage ist bereits bearbeitet."));
    EXPECT_FALSE(mailfrage_endgueltiger_fehler("Achtung: Diese Mailfrage ist bereits bearbeitet"));
    EXPECT_FALSE(mailfrage_endgueltiger_fehler("Diese Mailfrage"));
}

TEST(KelMailfragen, MerkenLesenVergessen) {
    test::Ablage a;
    ASSERT_TRUE(
        kel_mailfragen_merken(a.db, "https://127.0.0.1:8443", "u1", "c-1", {"M7", "M12"}, 5));
    EXPECT_EQ(
        a.text("SELECT wert FROM meta WHERE id='kelServerMailQuestions'"),
        R"({"server":"https://127.0.0.1:8443","owner":"u1","conversation":"c-1","codes":["M7","M12"]})");
    // Same conversation, new batch and a later time: the batch is replaced, while the conversation
    // keeps its first time, so 5 stays and 9 is dropped.
    ASSERT_TRUE(kel_mailfragen_merken(a.db, "https://127.0.0.1:8443", "u1", "c-1", {"M8"}, 9));
    EXPECT_EQ(a.text("SELECT group_concat(zeit) FROM kel_server_own_conversations"), "5");
    EXPECT_EQ(kel_mailfragen_lesen(a.db, "https://127.0.0.1:8443", "u1", "M8").value(), "c-1");
    // M7 belonged to the first batch and is gone with it; the next check asks for a stored code
    // under another owner.
    EXPECT_EQ(kel_mailfragen_lesen(a.db, "https://127.0.0.1:8443", "u1", "M7").value(),
              std::nullopt);
    EXPECT_EQ(kel_mailfragen_lesen(a.db, "https://127.0.0.1:8443", "u2", "M8").value(),
              std::nullopt);

    // The null for codes makes the row unreadable although server and owner match. Reading gives
    // nothing and must not delete the row, as the count of 1 shows.
    ASSERT_TRUE(meta_schreiben(a.db, "kelServerMailQuestions",
                               R"({"server":"s","owner":"u1","conversation":"c","codes":null})"));
    EXPECT_EQ(kel_mailfragen_lesen(a.db, "s", "u1", "M8").value(), std::nullopt);
    EXPECT_EQ(a.zahl("SELECT count(*) FROM meta WHERE id='kelServerMailQuestions'"), 1);
    ASSERT_TRUE(kel_mailfragen_vergessen(a.db));
    // The second call finds no row and must still succeed, so callers need not check first.
    ASSERT_TRUE(kel_mailfragen_vergessen(a.db));
    EXPECT_EQ(a.zahl("SELECT count(*) FROM meta WHERE id='kelServerMailQuestions'"), 0);
}

// The cached access outlives a single test, so it is emptied before and after; otherwise an access
// built by one test would be a hit in the next.
class KelServerZugangTest : public testing::Test {
  protected:
    void SetUp() override { kel_server_zugang_vergessen(); }
    void TearDown() override { kel_server_zugang_vergessen(); }

    std::shared_ptr<platform::SchluesselbundImSpeicher> speicher_ =
        std::make_shared<platform::SchluesselbundImSpeicher>();
};

TEST_F(KelServerZugangTest, SchluesselAusDemSpeicherUndZwischengespeichert) {
    Connection link = kLink;
    // Any method other than "oauth" takes the key path; "key" is just one such text.
    link.method = "key";
    // The empty result must not be cached, or the load after the key is written below would still
    // find nothing.
    EXPECT_EQ(kel_server_zugang_laden(link, speicher_).value(), std::nullopt);
    EXPECT_EQ(kel_server_zugang_fehlt_text(link),
              "Der Zugangsschlüssel für den Kel-Server fehlt. Bitte in den Einstellungen neu "
              "verbinden.");

    ASSERT_TRUE(speicher_->schreiben(auth::kKelSchluesselDienst, link.server, "geheim-123"));
    const auto erst = kel_server_zugang_laden(link, speicher_);
    ASSERT_TRUE(erst.has_value() && erst->has_value());
    EXPECT_EQ(std::get<std::string>((*erst)->anmeldung), "geheim-123");
    EXPECT_EQ((*erst)->basis, "https://127.0.0.1:8443");

    // A hit does not ask the store again.
    speicher_->stoerung_setzen(platform::SchluesselbundFehler::Art::nicht_verfuegbar);
    EXPECT_TRUE(kel_server_zugang_laden(link, speicher_).value().has_value());
    // Another text of the server (a trailing "/") is no hit, and the failure keeps the cache.
    link.server += "/";
    EXPECT_EQ(kel_server_zugang_laden(link, speicher_).error().text,
              "Der Anmeldespeicher ist nicht verfügbar.");
    // With the first text of the server restored the call is a hit again, though the store is
    // still disturbed, so the failed load did not push out the cached access.
    link.server.pop_back();
    EXPECT_TRUE(kel_server_zugang_laden(link, speicher_).value().has_value());
}

TEST_F(KelServerZugangTest, OAuthTeiltDieAnmeldung) {
    Connection link = kLink;
    EXPECT_EQ(kel_server_zugang_laden(link, speicher_).value(), std::nullopt);
    EXPECT_EQ(kel_server_zugang_fehlt_text(link),
              "Die Anmeldung am Kel-Server fehlt. Bitte in den Einstellungen erneut im Browser "
              "anmelden.");
    ASSERT_TRUE(auth::kel_server_oauth_ablegen(*speicher_, link.server, "rt-1"));
    const auto a = kel_server_zugang_laden(link, speicher_).value();
    const auto b = kel_server_zugang_laden(link, speicher_).value();
    ASSERT_TRUE(a && b);
    // Compares the pointers and not the contents: both loads must hand out the same OAuthZugang
    // object, as only then do they share its state.
    EXPECT_EQ(std::get<std::shared_ptr<auth::OAuthZugang>>(a->anmeldung),
              std::get<std::shared_ptr<auth::OAuthZugang>>(b->anmeldung));

    // "OAuth" in other letters is the key method; a key of seven characters is refused.
    kel_server_zugang_vergessen();
    link.method = "OAuth";
    ASSERT_TRUE(speicher_->schreiben(auth::kKelSchluesselDienst, link.server, "1234567"));
    EXPECT_EQ(kel_server_zugang_laden(link, speicher_).error().text,
              "Bitte den persönlichen Zugangsschlüssel vollständig und ohne Leerzeichen eingeben.");
}

TEST(KelServerTabellen, NeunzehnSpaltenInFesterFolgeAuchNachDemNachtrag) {
    test::Ablage a;
    // The full column order of a fresh table; the last three are the ones that an older table may
    // lack in part.
    const std::string erwartet =
        "id,gespraech,nachricht,server,owner,request_key,prompt,job,status,answer,cursor,error,"
        "notice,cancel_requested,reply,zeit,context,server_conversation,prepared";
    const std::string spalten =
        "SELECT group_concat(name) FROM pragma_table_info('kel_server_runs')";
    EXPECT_EQ(a.text(spalten), erwartet);
    // An older table with `context` only gets the other two, in order; opening again changes
    // nothing.
    a.sql(
        "DROP TABLE kel_server_runs;"
        "CREATE TABLE kel_server_runs (id INTEGER PRIMARY KEY, gespraech INTEGER NOT NULL, "
        "nachricht INTEGER NOT NULL, server TEXT NOT NULL, owner TEXT NOT NULL, request_key TEXT "
        "NOT NULL UNIQUE, prompt TEXT NOT NULL, job TEXT, status TEXT NOT NULL DEFAULT 'pending', "
        "answer TEXT NOT NULL DEFAULT '', cursor INTEGER NOT NULL DEFAULT 0, error TEXT, notice "
        "TEXT, cancel_requested INTEGER NOT NULL DEFAULT 0, reply INTEGER, zeit INTEGER NOT NULL, "
        "context TEXT NOT NULL DEFAULT '[]')");
    // The first opening adds the columns, the second meets the finished table and must not fail on
    // columns that already exist.
    for (int i = 0; i < 2; ++i) {
        auto db = mitarbeiter_db_oeffnen(a.ordner.pfad());
        ASSERT_TRUE(db) << db.error();
    }
    EXPECT_EQ(a.text(spalten), erwartet);
    // Counts tables and indexes together by name, so one that was not created lowers the 8.
    EXPECT_EQ(a.zahl("SELECT count(*) FROM sqlite_master WHERE name IN ('kel_server_runs',"
                     "'kel_server_conversations','kel_server_own_conversations',"
                     "'kel_server_deletions','kel_server_imports','kel_server_knowledge',"
                     "'kel_server_runs_open','kel_server_knowledge_memory')"),
              8);
    // The rows differ only in zeit, so the second is ignored: a deletion is unique by its other
    // fields and can be noted repeatedly without piling up.
    a.sql(
        "INSERT OR IGNORE INTO kel_server_deletions(server,owner,kind,target,zeit) "
        "VALUES('s','u','run','j',0);"
        "INSERT OR IGNORE INTO kel_server_deletions(server,owner,kind,target,zeit) "
        "VALUES('s','u','run','j',1)");
    EXPECT_EQ(a.zahl("SELECT count(*) FROM kel_server_deletions"), 1);
    // Names only the columns that have no default, which also proves that the others can be left
    // out of an insert.
    a.sql(
        "INSERT INTO kel_server_runs(gespraech,nachricht,server,owner,request_key,prompt,zeit) "
        "VALUES(1,1,'s','u','k','p',0)");
    // The same request_key again must be refused, even for the same conversation and message.
    EXPECT_FALSE(a.db.verbindung.stapel(
        "INSERT INTO kel_server_runs(gespraech,nachricht,server,owner,request_key,prompt,zeit) "
        "VALUES(1,1,'s','u','k','p',0)"));
}

}  // namespace
}  // namespace kelvo::mitarbeiter
