#include "store/store.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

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

// Tables with their columns in stored order, indexes with their key columns,
// triggers by name: what other implementations read of the file.
std::string schema_beschreibung(Verbindung& v) {
    std::string s;
    auto objekte = abfrage_text(
        v,
        "SELECT type, name, tbl_name FROM sqlite_master WHERE name NOT LIKE 'sqlite_%' "
        "AND name NOT LIKE 'mail_fts_%' OR name LIKE 'mail_fts_%' AND type = 'trigger' "
        "ORDER BY type, name");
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
    }
    return s;
}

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
        dir_ = fs::path(::testing::TempDir()) / ("kelvo_store_" + name);
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path pfad() const { return dir_ / "tarvex.db"; }

    // A file at `version`: the first `version` steps, with that user_version.
    Verbindung datei_auf_version(int version) {
        auto v = Verbindung::oeffnen(pfad());
        EXPECT_TRUE(v);
        for (int i = 0; i < version; ++i)
            EXPECT_TRUE(v->stapel(STORE_MIGRATIONS[static_cast<std::size_t>(i)])) << i + 1;
        EXPECT_TRUE(v->stapel("PRAGMA user_version = " + std::to_string(version)));
        return std::move(*v);
    }

    fs::path dir_;
};

TEST(StoreSchema, NeueDatenbankHatGenauDasSchemaDerVersion30) {
    auto s = store_open_in_memory();
    ASSERT_TRUE(s) << s.error().text();
    EXPECT_FALSE(s->on_disk());
    EXPECT_EQ(zahl(s->db(), "PRAGMA user_version"), 30);
    EXPECT_EQ(schema_beschreibung(s->db()), lesen(quelle("schema_30.txt")));
    auto mark = store_get_meta(*s, "volltext_aufbau");
    ASSERT_TRUE(mark);
    EXPECT_EQ(mark->value_or("fehlt"), "0");
}

TEST(StoreSchema, VerbindungseinstellungenGeltenFuerDieDatei) {
    auto dir = fs::path(::testing::TempDir()) / "kelvo_store_einstellungen";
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
    ASSERT_TRUE(store_datei(*s));
    EXPECT_EQ(store_datei(*s)->filename(), "tarvex.db");
    fs::remove_all(dir);
}

TEST(StoreSchema, ZweiSpeicherInDenArbeitsspeicherSindUnabhaengig) {
    auto a = store_open_in_memory();
    auto b = store_open_in_memory();
    ASSERT_TRUE(a && b);
    ASSERT_TRUE(store_set_meta(*a, "k", "1"));
    EXPECT_EQ(*store_get_meta(*b, "k"), std::nullopt);
    EXPECT_EQ(store_datei(*a), std::nullopt);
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
}

TEST_F(StoreDatei, Version7WirdInEinemSchrittAufVersion30Gebracht) {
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
    EXPECT_EQ(zahl(v, "PRAGMA user_version"), 30);
    EXPECT_EQ(zahl(v, "SELECT count(*) FROM sync_state"), 0);
    EXPECT_EQ(zahl(v, "SELECT count(*) FROM baseline"), 0);
    EXPECT_EQ(*store_get_meta(*s, "volltext_aufbau"), "3");
    EXPECT_EQ(*store_get_meta(*s, "aufbewahrung_tage"), "30");
    EXPECT_EQ(schema_beschreibung(v), lesen(quelle("schema_30.txt")));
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
    EXPECT_EQ(abfrage_text(s->db(), "SELECT key FROM meta ORDER BY key"),
              "ms_konto\nvolltext_aufbau\n");
}

TEST_F(StoreDatei, FehlschlagenderSchrittLaesstDieAlteVersionUnberuehrt) {
    {
        auto v = datei_auf_version(15);
        // Step 20 adds this column; having it already makes step 20 fail.
        ASSERT_TRUE(
            v.stapel("ALTER TABLE termine ADD COLUMN nachricht TEXT;"
                     "INSERT INTO accounts VALUES ('a', 'A', 'a@x', 'graph');"
                     "INSERT INTO sync_state VALUES ('a', 'inbox', 'tok', 1);"));
    }
    auto vorher = [&] {
        auto v = Verbindung::oeffnen(pfad());
        return schema_beschreibung(*v);
    }();
    for (int versuch = 0; versuch < 2; ++versuch) {
        auto s = store_oeffnen(pfad());
        ASSERT_FALSE(s);
        EXPECT_EQ(s.error().kind, StoreError::Kind::Db);
        EXPECT_NE(s.error().text().find("duplicate column name: nachricht"), std::string::npos)
            << s.error().text();
    }
    auto v = Verbindung::oeffnen(pfad());
    ASSERT_TRUE(v);
    EXPECT_EQ(zahl(*v, "PRAGMA user_version"), 15);
    EXPECT_EQ(schema_beschreibung(*v), vorher);
    EXPECT_EQ(zahl(*v,
                   "SELECT count(*) FROM sqlite_master WHERE name IN ('mail_fts', "
                   "'gesendet_an', 'mail_fts_ein')"),
              0);
    EXPECT_EQ(zahl(*v, "SELECT count(*) FROM sync_state"), 1);
}

TEST_F(StoreDatei, SpaetereVersionBleibtUnveraendert) {
    {
        auto v = datei_auf_version(30);
        ASSERT_TRUE(v.stapel("PRAGMA user_version = 31; CREATE TABLE spaeter (x)"));
    }
    auto s = store_oeffnen(pfad());
    ASSERT_TRUE(s) << s.error().text();
    EXPECT_EQ(zahl(s->db(), "PRAGMA user_version"), 31);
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
    // Several connections prepare the same new file at once; the version is
    // read again under the write lock, so only the first one migrates.
    constexpr int anzahl = 6;
    std::vector<std::string> fehler(anzahl);
    std::vector<std::thread> faeden;
    for (int i = 0; i < anzahl; ++i)
        faeden.emplace_back([&, i] {
            auto s = store_oeffnen(pfad());
            if (!s) fehler[static_cast<std::size_t>(i)] = s.error().text();
        });
    for (auto& f : faeden) f.join();
    for (const auto& f : fehler) EXPECT_EQ(f, "");
    auto s = store_oeffnen(pfad());
    ASSERT_TRUE(s);
    EXPECT_EQ(zahl(s->db(), "PRAGMA user_version"), 30);
}

TEST_F(StoreDatei, BeschaedigteDateiGibtDatenbankfehler) {
    {
        std::ofstream f(pfad(), std::ios::binary);
        f << "SQLite format 3" << std::string(4096, '\x7f');
    }
    auto s = store_oeffnen(pfad());
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error().kind, StoreError::Kind::Db);
    EXPECT_FALSE(s.error().grund.empty());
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
