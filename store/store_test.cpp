#include "store/store.hpp"
#include "store/mail/nachrichten.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include <unistd.h>

#include "store/schema.hpp"

namespace kelvo::store {
namespace {

namespace fs = std::filesystem;

std::string abfrage_text(Verbindung& v, const std::string& sql) {
    auto a = v.vorbereiten_einmalig(sql);
    EXPECT_TRUE(a) << sql << ": " << a.error().text();
    if (!a) return {};
    std::string s;
    for (;;) {
        auto r = a->schritt();
        EXPECT_TRUE(r) << sql << ": " << r.error().text();
        if (!r || !*r) break;
        auto z = a->zeile();
        for (int i = 0; i < z.spalten(); ++i) {
            if (i) s += '|';
            s += z.ist_null(i) ? std::string("NULL") : std::string(z.roh(i));
        }
        s += '\n';
    }
    return s;
}

std::int64_t zahl(Verbindung& v, const std::string& sql) {
    auto a = v.vorbereiten_einmalig(sql);
    EXPECT_TRUE(a) << sql;
    auto w = a->erste([](const Zeile& z) { return z.i64(0); });
    EXPECT_TRUE(w && *w) << sql;
    return w && *w ? **w : -1;
}

// Tables with their columns in stored order and their foreign keys, indexes
// with their key columns, triggers by name, each with its CREATE statement
// (white space collapsed) for what the pragmas do not show: CHECKs,
// generated columns, AUTOINCREMENT, partial-index conditions, index
// expressions, the full-text options and the trigger bodies.
std::string schema_beschreibung(Verbindung& v) {
    std::string s;
    auto objekte = abfrage_text(
        v,
        "SELECT type, name, tbl_name FROM sqlite_master WHERE name NOT LIKE 'sqlite_%' "
        "AND name NOT LIKE 'mail_fts_%' OR name LIKE 'mail_fts_%' AND type = 'trigger' "
        "ORDER BY type, name");
    auto erstellt = [&](const std::string& name) {
        auto text = abfrage_text(v, "SELECT sql FROM sqlite_master WHERE name = '" + name + "'");
        std::string flach;
        for (char c : text) {
            const bool leer = c == ' ' || c == '\n' || c == '\t' || c == '\r';
            if (leer && (flach.empty() || flach.back() == ' ')) continue;
            flach += leer ? ' ' : c;
        }
        while (!flach.empty() && flach.back() == ' ') flach.pop_back();
        return "  sql: " + flach + "\n";
    };
    std::istringstream zeilen(objekte);
    for (std::string zeile; std::getline(zeilen, zeile);) {
        auto p1 = zeile.find('|');
        auto p2 = zeile.find('|', p1 + 1);
        auto typ = zeile.substr(0, p1);
        auto name = zeile.substr(p1 + 1, p2 - p1 - 1);
        auto tabelle = zeile.substr(p2 + 1);
        if (typ == "table") {
            s += "table " + name + "\n";
            s += abfrage_text(v,
                              "SELECT '  ' || name, type, \"notnull\", dflt_value, pk, hidden "
                              "FROM pragma_table_xinfo('" +
                                  name + "')");
            s += abfrage_text(v,
                              "SELECT '  fk ' || \"from\" || ' -> ' || \"table\" || '(' || "
                              "coalesce(\"to\", '') || ') on delete ' || on_delete FROM "
                              "pragma_foreign_key_list('" +
                                  name + "') ORDER BY id, seq");
        } else if (typ == "index") {
            s += "index " + name + " on " + tabelle + ":";
            auto spalten = abfrage_text(
                v,
                "SELECT coalesce(name, '<ausdruck>') || CASE WHEN desc THEN ' DESC' ELSE '' "
                "END FROM pragma_index_xinfo('" +
                    name + "') WHERE key");
            std::istringstream sp(spalten);
            for (std::string t; std::getline(sp, t);) s += " " + t;
            s += "\n";
        } else {
            s += typ + " " + name + " on " + tabelle + "\n";
        }
        s += erstellt(name);
    }
    return s;
}

// Test programs of several build trees may run at once; each gets its own files.
std::string eindeutig(const std::string& name) { return name + "_" + std::to_string(::getpid()); }

fs::path quelle(const std::string& datei) {
    const char* wurzel = std::getenv("KELVO_SOURCE_DIR");
    return fs::path(wurzel ? wurzel : ".") / "store" / "testdata" / datei;
}

std::string lesen(const fs::path& p) {
    std::ifstream f(p);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

class StoreDatei : public ::testing::Test {
  protected:
    void SetUp() override {
        auto name = std::string(::testing::UnitTest::GetInstance()->current_test_info()->name());
        dir_ = fs::path(::testing::TempDir()) / eindeutig("kelvo_store_" + name);
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path pfad() const { return dir_ / "tarvex.db"; }

    // A file at `version`: the first `version` steps, with that user_version.
    Verbindung datei_auf_version(int version) { return datei_auf_version(version, pfad()); }
    Verbindung datei_auf_version(int version, const fs::path& datei) {
        auto v = Verbindung::oeffnen(datei);
        EXPECT_TRUE(v);
        EXPECT_TRUE(v->textfunktion_anmelden("kelvo_mail_uid", store_mail_uid));
        for (int i = 0; i < version; ++i)
            EXPECT_TRUE(v->stapel(STORE_MIGRATIONS[static_cast<std::size_t>(i)])) << i + 1;
        EXPECT_TRUE(v->stapel("PRAGMA user_version = " + std::to_string(version)));
        return std::move(*v);
    }

    fs::path dir_;
};

TEST(StoreSchema, NeueDatenbankHatGenauDasSchemaDerNeuestenVersion) {
    auto s = store_open_in_memory();
    ASSERT_TRUE(s) << s.error().text();
    EXPECT_FALSE(s->on_disk());
    EXPECT_EQ(zahl(s->db(), "PRAGMA user_version"), STORE_SCHEMA_VERSION);
    // A new migration step: KELVO_SCHEMA_NEU_SCHREIBEN=1 writes the new description.
    if (std::getenv("KELVO_SCHEMA_NEU_SCHREIBEN"))
        std::ofstream(quelle("schema_34.txt")) << schema_beschreibung(s->db());
    EXPECT_EQ(schema_beschreibung(s->db()), lesen(quelle("schema_34.txt")));
    // The index is in its own database, with the same options as before.
    EXPECT_EQ(abfrage_text(s->db(),
                           "SELECT sql FROM volltext.sqlite_master WHERE name = "
                           "'mail_fts'"),
              "CREATE VIRTUAL TABLE mail_fts USING fts5(subject, from_name, from_email, "
              "empfaenger_alle, body_text, content='inhalt', content_rowid='rowid', "
              "tokenize='unicode61 remove_diacritics 2', prefix='3')\n");
}

TEST(StoreSchema, VerbindungseinstellungenGeltenFuerDieDatei) {
    auto dir = fs::path(::testing::TempDir()) / eindeutig("kelvo_store_einstellungen");
    fs::remove_all(dir);
    auto s = store_open_in_data_dir(dir / "unter" / "ordner");
    ASSERT_TRUE(s) << s.error().text();
    EXPECT_TRUE(s->on_disk());
    auto& v = s->db();
    EXPECT_EQ(abfrage_text(v, "PRAGMA journal_mode"), "wal\n");
    EXPECT_EQ(zahl(v, "PRAGMA busy_timeout"), 5000);
    EXPECT_EQ(zahl(v, "PRAGMA foreign_keys"), 1);
    EXPECT_EQ(zahl(v, "PRAGMA synchronous"), 1);  // NORMAL
    EXPECT_EQ(zahl(v, "PRAGMA temp_store"), 2);   // MEMORY
    EXPECT_EQ(zahl(v, "PRAGMA auto_vacuum"), 2);  // INCREMENTAL
    ASSERT_TRUE(store_datei(*s));
    EXPECT_EQ(store_datei(*s)->filename(), "tarvex.db");
    // A new file gets the whole schema at once.
    EXPECT_EQ(zahl(v, "PRAGMA user_version"), STORE_SCHEMA_VERSION);
    EXPECT_EQ(schema_beschreibung(v), lesen(quelle("schema_34.txt")));
    fs::remove_all(dir);
}

TEST(StoreSchema, ZweiSpeicherInDenArbeitsspeicherSindUnabhaengig) {
    auto a = store_open_in_memory();
    auto b = store_open_in_memory();
    ASSERT_TRUE(a && b);
    ASSERT_TRUE(store_set_meta(*a, "k", "1"));
    EXPECT_EQ(*store_get_meta(*b, "k"), std::nullopt);
    EXPECT_EQ(store_datei(*a), std::nullopt);
    EXPECT_FALSE(store_datei_efs_verschluesselt(*a));
}

TEST(StoreSchema, MetaEinstellungen) {
    auto s = store_open_in_memory();
    ASSERT_TRUE(s);
    EXPECT_EQ(*store_get_meta(*s, "fehlt"), std::nullopt);
    ASSERT_TRUE(store_set_meta(*s, "ms_konto", "a"));
    ASSERT_TRUE(store_set_meta(*s, "ms_konto", "b"));
    EXPECT_EQ(*store_get_meta(*s, "ms_konto"), "b");
    EXPECT_EQ(zahl(s->db(), "SELECT count(*) FROM meta WHERE key = 'ms_konto'"), 1);
    // A value that is not text is a database error, not a wrong answer.
    ASSERT_TRUE(s->db().stapel("UPDATE meta SET value = x'41' WHERE key = 'ms_konto'"));
    auto falsch = store_get_meta(*s, "ms_konto");
    ASSERT_FALSE(falsch);
    EXPECT_EQ(falsch.error().kind, StoreError::Kind::Db);
}

TEST(StoreSchema, PruefungenUndVerweiseDerTabellen) {
    auto s = store_open_in_memory();
    ASSERT_TRUE(s);
    auto& v = s->db();
    ASSERT_TRUE(v.stapel("INSERT INTO accounts VALUES ('a', 'A', 'a@x', 'graph')"));
    struct Fall {
        const char* name;
        const char* sql;
        bool ok;
    };
    const Fall faelle[] = {
        {"Adresse klein", "INSERT INTO eigene_adressen VALUES ('max@firma.de', 1)", true},
        {"Adresse gross", "INSERT INTO eigene_adressen VALUES ('Max@firma.de', 1)", false},
        {"Adresse mit Blank", "INSERT INTO eigene_adressen VALUES ('m x@firma.de', 1)", false},
        {"Adresse mit Klammer", "INSERT INTO eigene_adressen VALUES ('<m@firma.de>', 1)", false},
        {"zwei At", "INSERT INTO eigene_adressen VALUES ('m@f@d', 1)", false},
        {"nichts vor At", "INSERT INTO eigene_adressen VALUES ('@firma.de', 1)", false},
        {"nichts nach At", "INSERT INTO eigene_adressen VALUES ('m@', 1)", false},
        {"Umlaut gross", "INSERT INTO eigene_adressen VALUES ('Ümit@firma.de', 1)", true},
        {"Anrede du", "INSERT INTO anreden VALUES ('a', 'm@f.de', 'du', 'gesetzt', 1)", true},
        {"Anrede Sie gross", "INSERT INTO anreden VALUES ('a', 'n@f.de', 'Sie', 'gesetzt', 1)",
         false},
        {"Herkunft fremd", "INSERT INTO anreden VALUES ('a', 'o@f.de', 'sie', 'geraten', 1)",
         false},
        {"Anrede Adresse gross", "INSERT INTO anreden VALUES ('a', 'P@f.de', 'sie', 'gesetzt', 1)",
         false},
        {"Kontaktadresse ohne Kontakt",
         "INSERT INTO kontakt_adressen VALUES ('a', 'k', 'm@f.de', 'm@f.de', 0)", false},
        {"Termin leere Kennung",
         "INSERT INTO termine (id, account, beginn_ms, ende_ms) VALUES ('', 'a', 1, 2)", false},
        {"Termin Ende vor Beginn",
         "INSERT INTO termine (id, account, beginn_ms, ende_ms) VALUES ('t', 'a', 2, 1)", false},
        {"Termin ohne Dauer",
         "INSERT INTO termine (id, account, beginn_ms, ende_ms) VALUES ('t', 'a', 5, 5)", true},
        {"Ordner fremdes Konto",
         "INSERT INTO folders (id, account, name, role) VALUES ('f', 'zz', 'F', 'inbox')", false},
        {"Notizordner leere Kennung", "INSERT INTO notizordner (id, account) VALUES ('', 'a')",
         false},
    };
    for (const auto& f : faelle) {
        auto r = v.stapel(f.sql);
        EXPECT_EQ(bool(r), f.ok) << f.name << (r ? "" : ": " + r.error().text());
    }
    // The effective end is one millisecond after a begin without duration.
    EXPECT_EQ(zahl(v, "SELECT ende_wirksam FROM termine WHERE id = 't'"), 6);
    // Deleting the account takes its rows along; token usage stays.
    ASSERT_TRUE(
        v.stapel("INSERT INTO llm_verbrauch (konto, anlass, modell, eingabe_token, "
                 "ausgabe_token, wann_ms) VALUES ('a', 'x', 'm', 1, 1, 1);"
                 "DELETE FROM accounts WHERE id = 'a'"));
    EXPECT_EQ(zahl(v, "SELECT count(*) FROM anreden"), 0);
    EXPECT_EQ(zahl(v, "SELECT count(*) FROM termine"), 0);
    EXPECT_EQ(zahl(v, "SELECT count(*) FROM llm_verbrauch"), 1);
}

TEST(StoreSchema, PlatzhalterNachDemKonto) {
    EXPECT_EQ(platzhalter_liste(3), "?2, ?3, ?4");
    EXPECT_EQ(platzhalter_liste(2, 1), "?3, ?4");
    EXPECT_EQ(platzhalter_liste(0), "");
}

TEST(StoreSchema, FehlertexteDerVarianten) {
    EXPECT_EQ(StoreError::db("database is locked").text(), "Datenbankfehler: database is locked");
    EXPECT_EQ(StoreError::corrupt("Termin ohne Kennung").text(),
              "Beschädigter Datensatz: Termin ohne Kennung");
    OeffnenFehler ablage{OeffnenFehler::Kind::Ablage, "Permission denied", {}};
    EXPECT_EQ(ablage.text(), "Ablage: Permission denied");
    OeffnenFehler speicher{OeffnenFehler::Kind::Store, {}, StoreError::db("x")};
    EXPECT_EQ(speicher.text(), "Speicher: Datenbankfehler: x");
    EXPECT_EQ(store_fehler_text(StoreError::corrupt("y")), "Beschädigter Datensatz: y");

    // A full disk, as the engine reports it, in German and not as its English.
    auto s = store_open_in_memory();
    ASSERT_TRUE(s);
    const auto seiten = zahl(s->db(), "PRAGMA page_count");
    ASSERT_TRUE(s->db().stapel("PRAGMA max_page_count = " + std::to_string(seiten)));
    auto voll = s->db().stapel("INSERT INTO meta VALUES ('gross', hex(zeroblob(100000)))");
    ASSERT_FALSE(voll);
    EXPECT_EQ(voll.error().text(),
              "Kein Platz mehr auf dem Datenträger: Kelvo kann erst wieder speichern, wenn dort "
              "Platz frei ist. Die gespeicherte Post bleibt lesbar.");
}

TEST_F(StoreDatei, Version7WirdInEinemSchrittAufDieNeuesteVersionGebracht) {
    {
        auto v = datei_auf_version(7);
        ASSERT_TRUE(v.stapel(
            "INSERT INTO accounts VALUES ('a', 'A', 'a@x', 'graph'), ('b', 'B', 'b@x', 'imap');"
            "INSERT INTO meta VALUES ('aufbewahrung_tage', '30'), ('andere', 'x');"
            "INSERT INTO sync_state VALUES ('a', 'inbox', 'tok', 1);"
            "INSERT INTO baseline VALUES ('a', 'inbox', ''), ('a', 'inbox', 'm1');"
            "INSERT INTO messages (id, account, folder, thread, from_email, received_at) VALUES "
            "('m1', 'a', 'inbox', 't', 'x@y', 1), ('m2', 'a', 'inbox', 't', 'x@y', 2),"
            "('m3', 'a', 'inbox', 't', 'x@y', 3);"
            "DELETE FROM messages WHERE id = 'm1';"));
    }
    // Step 4 ran at version 4 already; only later steps run here.
    auto s = store_oeffnen(pfad());
    ASSERT_TRUE(s) << s.error().text();
    auto& v = s->db();
    EXPECT_EQ(zahl(v, "PRAGMA user_version"), STORE_SCHEMA_VERSION);
    EXPECT_EQ(zahl(v, "SELECT count(*) FROM sync_state"), 0);
    EXPECT_EQ(zahl(v, "SELECT count(*) FROM baseline"), 0);
    EXPECT_EQ(*store_get_meta(*s, "aufbewahrung_tage"), "30");
    EXPECT_EQ(schema_beschreibung(v), lesen(quelle("schema_34.txt")));
}

TEST_F(StoreDatei, Schritt4VerteiltDieEinstellungenAufJedesKonto) {
    {
        auto v = datei_auf_version(3);
        ASSERT_TRUE(v.stapel(
            "INSERT INTO accounts VALUES ('a', 'A', 'a@x', 'graph'), ('b', 'B', 'b@x', 'imap');"
            "INSERT INTO meta VALUES ('aufbewahrung_tage', '30'), ('postfach_eingeklappt', '1'),"
            "('ms_konto', 'a');"));
    }
    auto s = store_oeffnen(pfad());
    ASSERT_TRUE(s) << s.error().text();
    EXPECT_EQ(abfrage_text(s->db(),
                           "SELECT account, key, value FROM account_settings ORDER BY "
                           "account, key"),
              "a|aufbewahrung_tage|30\na|postfach_eingeklappt|1\n"
              "b|aufbewahrung_tage|30\nb|postfach_eingeklappt|1\n");
    // A store from before gets its identity at its first start, and its log's mark.
    EXPECT_EQ(abfrage_text(s->db(), "SELECT key FROM meta ORDER BY key"),
              "ablage_kennung\nms_konto\nprotokollstand\n");
}

// A file of the version before: a done send and a done draft lose the message
// they kept as a list of numbers, their kind and token stay; a pending send
// keeps its message in the old form, which still reads.
TEST_F(StoreDatei, Schritt35NimmtErledigtenAuftraegenIhreNachricht) {
    {
        auto v = datei_auf_version(34);
        ASSERT_TRUE(v.stapel(
            "INSERT INTO accounts VALUES ('a', 'A', 'a@x', 'imap');"
            "INSERT INTO outbox (client_token, account, payload, created_at, done_at, new_id) "
            "VALUES "
            "('s', 'a', '{\"Send\":{\"client_token\":\"s\",\"raw_mime\":[72,105]}}', 1, 2, NULL),"
            "('d', 'a', '{\"SaveDraft\":{\"client_token\":\"d\",\"raw_mime\":[72]}}', 1, 2, 'n'),"
            "('o', 'a', '{\"Send\":{\"client_token\":\"o\",\"raw_mime\":[72,105]}}', 1, NULL, "
            "NULL),"
            "('m', 'a', '{\"Move\":{\"id\":\"A\",\"to\":\"F\"}}', 1, 2, 'B'),"
            "('x', 'a', 'kaputt', 1, 2, NULL);"));
    }
    auto s = store_oeffnen(pfad());
    ASSERT_TRUE(s) << s.error().text();
    EXPECT_EQ(abfrage_text(s->db(), "SELECT client_token, payload FROM outbox ORDER BY rowid"),
              "s|{\"Send\":{\"client_token\":\"s\",\"raw_mime\":\"\"}}\n"
              "d|{\"SaveDraft\":{\"client_token\":\"d\",\"raw_mime\":\"\"}}\n"
              "o|{\"Send\":{\"client_token\":\"o\",\"raw_mime\":[72,105]}}\n"
              "m|{\"Move\":{\"id\":\"A\",\"to\":\"F\"}}\n"
              "x|kaputt\n");
}

// The stored attachment lists of MIME mail go, their mark stays, so that opening the mail
// reads them again; an Exchange account's lists name no positions and stay.
TEST_F(StoreDatei, Schritt41LeertDieAnhanglistenDerMimePost) {
    {
        auto v = datei_auf_version(40);
        ASSERT_TRUE(v.stapel(
            "INSERT INTO accounts VALUES ('i', 'I', 'i@x', 'imap'), ('j', 'J', 'j@x', 'jmap'), "
            "('g', 'G', 'g@x', 'graph');"
            "INSERT INTO messages (id, account, folder, thread, from_email, received_at, "
            "has_attachments, anhaenge) VALUES "
            "('1', 'i', 'F', 't', 'a@x', 1, 1, '[{\"id\":\"0\"}]'), "
            "('2', 'j', 'F', 't', 'a@x', 1, 1, '[{\"id\":\"0\"}]'), "
            "('3', 'g', 'F', 't', 'a@x', 1, 1, '[{\"id\":\"AAMk\"}]'), "
            "('4', 'i', 'F', 't', 'a@x', 1, 0, '[]');"));
    }
    auto s = store_oeffnen(pfad());
    ASSERT_TRUE(s) << s.error().text();
    EXPECT_EQ(
        abfrage_text(s->db(), "SELECT id, has_attachments, anhaenge FROM messages ORDER BY id"),
        "1|1|[]\n2|1|[]\n3|1|[{\"id\":\"AAMk\"}]\n4|0|[]\n");
}

// Every older version reaches exactly the newest schema; only steps 8 and 9 empty
// the sync states and baselines, so every collection synchronises afresh.
TEST_F(StoreDatei, JedeAeltereVersionErreichtGenauDasNeuesteSchema) {
    const auto erwartet = lesen(quelle("schema_34.txt"));
    for (int version = 0; version < STORE_SCHEMA_VERSION; ++version) {
        // In memory: the steps are the same SQL, and thirty files cost seconds.
        auto alt = datei_auf_version(version, ":memory:");
        if (version >= 5) {
            ASSERT_TRUE(
                alt.stapel("INSERT INTO accounts VALUES ('a', 'A', 'a@x', 'graph');"
                           "INSERT INTO sync_state (account, collection, state, updated_at) "
                           "VALUES ('a', 'inbox', 'tok', 1);"
                           "INSERT INTO baseline VALUES ('a', 'inbox', ''), ('a', 'inbox', 'm');"))
                << version;
        }
        auto s = store_prepare_connection(std::move(alt), false);
        ASSERT_TRUE(s) << version << ": " << s.error().text();
        auto& v = s->db();
        EXPECT_EQ(zahl(v, "PRAGMA user_version"), STORE_SCHEMA_VERSION) << version;
        EXPECT_EQ(schema_beschreibung(v), erwartet) << version;
        if (version >= 5) {
            const std::int64_t bleibt = version >= 9 ? 1 : 0;
            EXPECT_EQ(zahl(v, "SELECT count(*) FROM sync_state"), bleibt) << version;
            EXPECT_EQ(zahl(v, "SELECT count(*) FROM baseline"), 2 * bleibt) << version;
        }
    }
}

// All pending steps share one transaction: a failing step takes back the
// steps before it, their data changes included, and the next open tries again.
TEST_F(StoreDatei, FehlschlagenderSchrittLaesstDieAlteVersionUnberuehrt) {
    struct Fall {
        const char* name;
        int version;
        const char* vorweg;  // makes the failing step meet its column already
        const char* fehler;
        const char* fehlt;  // objects of the steps before the failing one
    };
    const Fall faelle[] = {
        {"Schritt 20 ab 15", 15, "ALTER TABLE termine ADD COLUMN nachricht TEXT",
         "duplicate column name: nachricht", "'mail_fts', 'gesendet_an', 'mail_fts_ein'"},
        // Step 8 has emptied sync_state and baseline before step 9 fails.
        {"Schritt 9 ab 7", 7, "ALTER TABLE messages ADD COLUMN kategorien TEXT",
         "duplicate column name: kategorien", "'llm_verbrauch'"},
    };
    for (const auto& f : faelle) {
        const auto datei = dir_ / (std::to_string(f.version) + ".db");
        {
            auto v = datei_auf_version(f.version, datei);
            ASSERT_TRUE(v.stapel(std::string(f.vorweg) +
                                 ";INSERT INTO accounts VALUES ('a', 'A', 'a@x', 'graph');"
                                 "INSERT INTO sync_state VALUES ('a', 'inbox', 'tok', 1);"
                                 "INSERT INTO baseline VALUES ('a', 'inbox', '');"))
                << f.name;
        }
        auto vorher = [&] {
            auto v = Verbindung::oeffnen(datei);
            return schema_beschreibung(*v);
        }();
        for (int versuch = 0; versuch < 2; ++versuch) {
            auto s = store_oeffnen(datei);
            ASSERT_FALSE(s) << f.name;
            EXPECT_EQ(s.error().kind, StoreError::Kind::Db) << f.name;
            EXPECT_NE(s.error().text().find(f.fehler), std::string::npos)
                << f.name << ": " << s.error().text();
        }
        auto v = Verbindung::oeffnen(datei);
        ASSERT_TRUE(v);
        EXPECT_EQ(zahl(*v, "PRAGMA user_version"), f.version) << f.name;
        EXPECT_EQ(schema_beschreibung(*v), vorher) << f.name;
        EXPECT_EQ(zahl(*v, std::string("SELECT count(*) FROM sqlite_master WHERE name IN (") +
                               f.fehlt + ")"),
                  0)
            << f.name;
        EXPECT_EQ(zahl(*v, "SELECT count(*) FROM sync_state"), 1) << f.name;
        EXPECT_EQ(zahl(*v, "SELECT count(*) FROM baseline"), 1) << f.name;
    }
}

TEST_F(StoreDatei, SpaetereVersionBleibtUnveraendert) {
    {
        auto v = datei_auf_version(STORE_SCHEMA_VERSION);
        ASSERT_TRUE(v.stapel("PRAGMA user_version = " + std::to_string(STORE_SCHEMA_VERSION + 1) +
                             "; CREATE TABLE spaeter (x)"));
    }
    auto s = store_oeffnen(pfad());
    ASSERT_TRUE(s) << s.error().text();
    EXPECT_EQ(zahl(s->db(), "PRAGMA user_version"), STORE_SCHEMA_VERSION + 1);
    EXPECT_EQ(zahl(s->db(), "SELECT count(*) FROM sqlite_master WHERE name = 'spaeter'"), 1);
}

TEST_F(StoreDatei, NegativeVersionWirdAbgelehnt) {
    {
        auto v = Verbindung::oeffnen(pfad());
        ASSERT_TRUE(v->stapel("PRAGMA user_version = -3"));
    }
    auto s = store_oeffnen(pfad());
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error().text(), "Datenbankfehler: Unbekannte Schemaversion -3");
}

TEST_F(StoreDatei, GleichzeitigesOeffnenEinerNeuenDateiMigriertEinmal) {
    // Several connections prepare the same new file at once: each waits for
    // the others (the switch to WAL included) instead of failing, and the
    // version read again under the write lock lets only the first migrate.
    constexpr int anzahl = 8;
    for (int runde = 0; runde < 10; ++runde) {
        const auto datei = dir_ / ("neu" + std::to_string(runde) + ".db");
        std::vector<std::string> fehler(anzahl);
        std::vector<std::thread> faeden;
        for (int i = 0; i < anzahl; ++i)
            faeden.emplace_back([&, i] {
                auto s = store_oeffnen(datei);
                if (!s) fehler[static_cast<std::size_t>(i)] = s.error().text();
            });
        for (auto& f : faeden) f.join();
        for (const auto& f : fehler) EXPECT_EQ(f, "") << "Runde " << runde;
        auto s = store_oeffnen(datei);
        ASSERT_TRUE(s);
        EXPECT_EQ(zahl(s->db(), "PRAGMA user_version"), STORE_SCHEMA_VERSION);
    }
}

// A file that another connection holds in a write transaction before it was
// switched to WAL: SQLite refuses the switch at once ("database is locked")
// without waiting; the opener waits like the busy timeout would.
TEST_F(StoreDatei, OeffnenWartetAufDieSperreEinerAnderenVerbindung) {
    auto andere = Verbindung::oeffnen(pfad());
    ASSERT_TRUE(andere);
    ASSERT_TRUE(andere->stapel("BEGIN IMMEDIATE"));
    std::thread freigeben([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        (void)andere->stapel("ROLLBACK");
    });
    auto s = store_oeffnen(pfad());
    freigeben.join();
    ASSERT_TRUE(s) << s.error().text();
    EXPECT_EQ(zahl(s->db(), "PRAGMA user_version"), STORE_SCHEMA_VERSION);
    EXPECT_EQ(abfrage_text(s->db(), "PRAGMA journal_mode"), "wal\n");
}

// Opening a file the store already set up writes nothing: no commit another connection would
// see, and no wait behind a connection that holds the write lock (the program opens the file
// several times at its start while background work may write).
TEST_F(StoreDatei, OeffnenEinerEingerichtetenDateiSchreibtNichts) {
    auto erste = store_oeffnen(pfad());
    ASSERT_TRUE(erste) << erste.error().text();
    const auto stand = zahl(erste->db(), "PRAGMA data_version");
    auto schreiber = Verbindung::oeffnen(pfad());
    ASSERT_TRUE(schreiber);
    ASSERT_TRUE(schreiber->stapel("PRAGMA busy_timeout = 0; BEGIN IMMEDIATE"));
    auto zweite = store_oeffnen(pfad());
    ASSERT_TRUE(schreiber->stapel("ROLLBACK"));
    ASSERT_TRUE(zweite) << zweite.error().text();
    EXPECT_EQ(zahl(erste->db(), "PRAGMA data_version"), stand);
    EXPECT_EQ(zahl(zweite->db(), "PRAGMA auto_vacuum"), 2);  // INCREMENTAL
    EXPECT_EQ(abfrage_text(zweite->db(), "PRAGMA journal_mode"), "wal\n");
    EXPECT_EQ(zahl(zweite->db(), "PRAGMA busy_timeout"), 5000);
}

// A file of an earlier version gets auto-vacuum by one VACUUM, which SQLite may
// renumber rows of a table without an INTEGER PRIMARY KEY in: `messages` has
// none, while the full-text index and the vectors name mails by their rowid.
TEST_F(StoreDatei, NachgeholtesVakuumBehaeltJedeZeilennummer) {
    using Paar = std::pair<std::string, std::int64_t>;
    const auto zeilen = [](Verbindung& v) {
        // Each body stays with its row.
        auto a = v.vorbereiten_einmalig(
            "SELECT m.id, m.rowid FROM messages m JOIN message_bodies b ON b.zeile = m.rowid AND "
            "b.body_text = 'Text ' || m.id ORDER BY m.id");
        EXPECT_TRUE(a);
        auto z = a->alle([](const Zeile& r) -> std::expected<Paar, StoreError> {
            return Paar{r.text(0).value_or("?"), r.i64(1).value_or(-1)};
        });
        EXPECT_TRUE(z);
        return z ? *z : std::vector<Paar>{};
    };
    std::vector<Paar> vorher;
    {
        auto alt = datei_auf_version(STORE_SCHEMA_VERSION);
        ASSERT_EQ(zahl(alt, "PRAGMA auto_vacuum"), 0);
        // Gaps everywhere, the highest row gone, and rows spread over many pages.
        ASSERT_TRUE(alt.stapel(
            "INSERT INTO accounts VALUES ('a', 'A', 'a@x', 'graph');"
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 400) "
            "INSERT INTO messages (id, account, folder, thread, from_email, subject, "
            "received_at, vorschau) SELECT 'm' || i, 'a', 'inbox', 't', 'x@y.de', 'Betreff ' || "
            "i, i, printf('%.900c', 'x') FROM n;"
            "INSERT INTO message_bodies (zeile, body_text) SELECT rowid, 'Text ' || id FROM "
            "messages;"
            "DELETE FROM messages WHERE rowid % 3 = 0 OR rowid < 20 OR rowid = "
            "(SELECT max(rowid) FROM messages);"));
        vorher = zeilen(alt);
    }
    ASSERT_GT(vorher.size(), 200u);
    auto s = store_oeffnen(pfad());
    ASSERT_TRUE(s) << s.error().text();
    EXPECT_EQ(zahl(s->db(), "PRAGMA auto_vacuum"), 2);  // INCREMENTAL: the VACUUM ran
    EXPECT_EQ(zeilen(s->db()), vorher);
}

// A damaged file is a database error with SQLite's text, at opening or at the
// first read of a damaged page, never an abort.
TEST_F(StoreDatei, BeschaedigteDateiGibtDatenbankfehler) {
    // A store with a few hundred messages on several pages.
    const auto vorlage = dir_ / "vorlage.db";
    {
        auto s = store_oeffnen(vorlage);
        ASSERT_TRUE(s) << s.error().text();
        ASSERT_TRUE(s->db().stapel(
            "INSERT INTO accounts VALUES ('a', 'A', 'a@x', 'graph');"
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300) "
            "INSERT INTO messages (id, account, folder, thread, from_email, subject, "
            "received_at, vorschau) SELECT 'm' || i, 'a', 'inbox', 't', 'x@y.de', 'Betreff ' || "
            "i, i, printf('%.500c', 'x') FROM n;"
            "PRAGMA wal_checkpoint(TRUNCATE);"));
    }
    const auto groesse = fs::file_size(vorlage);
    ASSERT_GT(groesse, 16u * 4096u);

    struct Fall {
        const char* name;
        std::uintmax_t ab;  // garbage from this byte on (to the end of the file)
        bool ganz;          // a file of garbage only, without the template
    };
    const Fall faelle[] = {
        {"nur Muell", 0, true},
        {"Kopf ohne Datenbank", 15, true},
        {"Schemaseite zerstoert", 100, false},
        {"Datenseiten zerstoert", 8 * 4096, false},
    };
    for (const auto& f : faelle) {
        const auto datei = dir_ / (std::string(f.name) + ".db");
        if (f.ganz) {
            std::ofstream o(datei, std::ios::binary);
            o << std::string("SQLite format 3").substr(0, f.ab) << std::string(8192, '\x7f');
        } else {
            fs::copy_file(vorlage, datei);
            std::fstream o(datei, std::ios::binary | std::ios::in | std::ios::out);
            o.seekp(static_cast<std::streamoff>(f.ab));
            o << std::string(groesse - f.ab, '\x7f');
        }
        auto s = store_oeffnen(datei);
        StoreError fehler;
        if (s) {
            // Header and schema are intact: the damage shows at the first read of it.
            auto a = s->db().vorbereiten("SELECT count(*), sum(length(vorschau)) FROM messages");
            ASSERT_TRUE(a) << f.name << ": " << a.error().text();
            auto r = a->erste([](const Zeile& z) { return z.i64(0); });
            ASSERT_FALSE(r) << f.name;
            fehler = r.error();
        } else {
            fehler = s.error();
        }
        EXPECT_EQ(fehler.kind, StoreError::Kind::Db) << f.name;
        // The German sentence in place of the engine's English, which stays in `grund`.
        EXPECT_TRUE(fehler.datei_beschaedigt()) << f.name;
        EXPECT_EQ(fehler.text(), kDateiBeschaedigt) << f.name;
        EXPECT_FALSE(fehler.grund.empty()) << f.name;
    }
}

TEST_F(StoreDatei, PfadOhneVerzeichnisScheitert) {
    auto s = store_oeffnen(dir_ / "fehlt" / "tarvex.db");
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error().text(), "Datenbankfehler: unable to open database file");
}

TEST_F(StoreDatei, DatenverzeichnisDasEineDateiIstGibtAblagefehler) {
    { std::ofstream f(dir_ / "datei"); }
    auto s = store_open_in_data_dir(dir_ / "datei" / "unter");
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error().kind, OeffnenFehler::Kind::Ablage);
    EXPECT_TRUE(s.error().text().starts_with("Ablage: ")) << s.error().text();
}

}  // namespace
}  // namespace kelvo::store
