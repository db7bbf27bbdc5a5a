#include "store/sqlite.hpp"
#include "store/schreibstand.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/testdata/testordner.hpp"
#include "store/ablageschaden.hpp"
#include "store/testdata/beschaedigung.hpp"

namespace kelvo::store {
namespace {

Verbindung speicher() {
    auto v = Verbindung::oeffnen(":memory:");
    EXPECT_TRUE(v) << v.error().text();
    return std::move(*v);
}

// The connection's synchronous level: 0 OFF, 1 NORMAL, 2 FULL, 3 EXTRA.
std::int64_t synchronstufe(Verbindung& v) {
    auto a = v.vorbereiten("PRAGMA synchronous");
    return **a->erste([](const Zeile& z) { return z.i64(0); });
}

// Inside a caller's transaction one with its own `sicherung` keeps the caller's level.
void innen_gilt_die_stufe_des_aufrufers(Verbindung& v, Transaktion::Sicherung sicherung) {
    const auto vorher = synchronstufe(v);
    auto aussen = Transaktion::beginnen(v);
    auto innen = Transaktion::beginnen(v, Transaktion::Art::Immediate, sicherung);
    ASSERT_TRUE(innen);
    EXPECT_EQ(synchronstufe(v), vorher);
    ASSERT_TRUE(innen->commit());
    ASSERT_TRUE(aussen->commit());
    EXPECT_EQ(synchronstufe(v), vorher);
}

TEST(SqliteSchicht, BindetParameterNachNummerUndLiestTypen) {
    auto v = speicher();
    ASSERT_TRUE(v.stapel("CREATE TABLE t (a TEXT, b INTEGER, c REAL, d TEXT)"));
    std::optional<std::string> leer;
    ASSERT_TRUE(v.ausfuehren("INSERT INTO t VALUES (?1, ?2, ?3, ?4)", std::string("x\0y", 3),
                             std::int64_t{-5}, 2.5, leer));
    auto a = v.vorbereiten("SELECT a, b, c, d, b FROM t");
    ASSERT_TRUE(a);
    auto zeile = a->erste([](const Zeile& z) -> std::expected<std::string, StoreError> {
        auto a = z.text(0);
        auto b = z.i64(1);
        auto c = z.f64(2);
        auto d = z.text_opt(3);
        auto b_als_real = z.f64(4);
        if (!a || !b || !c || !d || !b_als_real) return std::unexpected(StoreError::db("lesen"));
        EXPECT_EQ(*a, std::string("x\0y", 3));  // bound with its length, not up to NUL
        EXPECT_EQ(*b, -5);
        EXPECT_EQ(*c, 2.5);
        EXPECT_FALSE(d->has_value());
        EXPECT_EQ(*b_als_real, -5.0);
        return std::string("ok");
    });
    ASSERT_TRUE(zeile);
    EXPECT_EQ(zeile->value_or(""), "ok");
}

// The count of the program's commits moves with each commit that changed rows, and only then:
// a poll that reads it before reading a database knows whether what it read still stands.
TEST(SqliteSchicht, SchreibstandZaehltNurFestgeschriebeneAenderungen) {
    auto v = speicher();
    ASSERT_TRUE(v.stapel("CREATE TABLE t (a INTEGER PRIMARY KEY, b TEXT)"));
    ASSERT_TRUE(v.ausfuehren("INSERT INTO t VALUES (1, 'x')"));
    struct Fall {
        const char* name;
        std::function<void(Verbindung&)> schritt;
        bool zaehlt;
    };
    const std::vector<Fall> faelle{
        {"lesen", [](Verbindung& v) { ASSERT_TRUE(v.stapel("SELECT * FROM t")); }, false},
        {"Änderung ohne Zeile",
         [](Verbindung& v) { ASSERT_TRUE(v.ausfuehren("UPDATE t SET b='y' WHERE a=9")); }, false},
        {"einzeln geschrieben",
         [](Verbindung& v) { ASSERT_TRUE(v.ausfuehren("UPDATE t SET b='y' WHERE a=1")); }, true},
        {"als Stapel geschrieben",
         [](Verbindung& v) { ASSERT_TRUE(v.stapel("INSERT INTO t(b) VALUES ('z')")); }, true},
        {"zurückgerollt",
         [](Verbindung& v) {
             auto t = Transaktion::beginnen(v, Transaktion::Art::Immediate);
             ASSERT_TRUE(v.ausfuehren("INSERT INTO t(b) VALUES ('r')"));
         },
         false},
        {"in einer Transaktion",
         [](Verbindung& v) {
             auto t = Transaktion::beginnen(v, Transaktion::Art::Immediate);
             ASSERT_TRUE(v.ausfuehren("INSERT INTO t(b) VALUES ('q')"));
             ASSERT_TRUE(v.ausfuehren("DELETE FROM t WHERE b='z'"));
             ASSERT_TRUE(t->commit());
         },
         true},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        const auto vorher = schreibstand();
        f.schritt(v);
        EXPECT_EQ(schreibstand() != vorher, f.zaehlt);
    }
}

TEST(SqliteSchicht, FalscheSpaltentypenSindDatenbankfehler) {
    auto v = speicher();
    auto a = v.vorbereiten("SELECT NULL, 'text', 5, 5000000000, -1, 1.5");
    ASSERT_TRUE(a);
    ASSERT_TRUE(*a->schritt());
    auto z = a->zeile();
    struct Fall {
        const char* name;
        bool ok;
    };
    const Fall faelle[] = {
        {"NULL als Text", bool(z.text(0))},
        {"NULL als optionaler Text", bool(z.text_opt(0))},
        {"Text als Zahl", bool(z.i64(1))},
        {"Zahl als Text", bool(z.text(2))},
        {"Text als optionale Zahl", bool(z.i64_opt(1))},
        {"zu gross fuer u32", bool(z.u32(3))},
        {"negativ fuer u32", bool(z.u32(4))},
        {"Kommazahl als Zahl", bool(z.i64(5))},
        {"Text als Kommazahl", bool(z.f64(1))},
        {"Spalte ausserhalb", bool(z.text(9))},
    };
    const bool erwartet[] = {false, true, false, false, false, false, false, false, false, false};
    for (std::size_t i = 0; i < std::size(faelle); ++i)
        EXPECT_EQ(faelle[i].ok, erwartet[i]) << faelle[i].name;
    auto gross = z.u32(3);
    ASSERT_FALSE(gross);
    EXPECT_EQ(gross.error().kind, StoreError::Kind::Db);
    EXPECT_NE(gross.error().text().find("5000000000"), std::string::npos);
}

// The copy-free text reader against the copying ones and the storage class: a wrong class
// must fail without converting the value in place (the number reads as a number afterwards).
TEST(SqliteSchicht, TextOhneKopieWieDieKopierendenLeser) {
    auto v = speicher();
    ASSERT_TRUE(v.stapel("CREATE TABLE t (a TEXT, b); INSERT INTO t VALUES (5, 5)"));
    auto a = v.vorbereiten(
        "SELECT NULL, '', 'a' || char(0) || 'b', 'grün', x'6869', x'', 42, 1.5, a, b FROM t");
    ASSERT_TRUE(a);
    ASSERT_TRUE(*a->schritt());
    const auto z = a->zeile();
    struct Fall {
        const char* name;
        int spalte;
        std::optional<std::optional<std::string_view>> erwartet;  // none: fails
    };
    using std::string_view_literals::operator""sv;
    const Fall faelle[] = {
        {"NULL", 0, std::optional<std::string_view>{}},
        {"leerer Text", 1, ""sv},
        {"NUL im Text", 2, "a\0b"sv},
        {"Umlaut", 3, "grün"sv},
        {"BLOB", 4, std::nullopt},
        {"leerer BLOB", 5, std::nullopt},
        {"Ganzzahl", 6, std::nullopt},
        {"Kommazahl", 7, std::nullopt},
        {"Zahl in TEXT-Spalte", 8, "5"sv},
        {"Zahl in Spalte ohne Typ", 9, std::nullopt},
        {"Spalte ausserhalb", 10, std::nullopt},
        {"negative Spalte", -1, std::nullopt},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        const auto typ_vorher = z.typ(f.spalte);
        const auto sicht = z.text_sicht(f.spalte);
        const auto kopie = z.text_opt(f.spalte);
        ASSERT_EQ(sicht.has_value(), f.erwartet.has_value());
        ASSERT_EQ(kopie.has_value(), f.erwartet.has_value());
        EXPECT_EQ(z.typ(f.spalte), typ_vorher);
        if (!f.erwartet) {
            EXPECT_EQ(sicht.error().text(), kopie.error().text());
            EXPECT_EQ(sicht.error().kind, StoreError::Kind::Db);
            continue;
        }
        EXPECT_EQ(*sicht, *f.erwartet);
        EXPECT_EQ(*kopie, *f.erwartet);
        EXPECT_EQ(z.text(f.spalte).has_value(), f.erwartet->has_value());
        if (*f.erwartet) {
            EXPECT_EQ(z.roh(f.spalte), **f.erwartet);
        }
    }
    EXPECT_EQ(z.i64(6).value_or(0), 42);
    EXPECT_EQ(z.i64(9).value_or(0), 5);
    EXPECT_EQ(z.f64(7).value_or(0), 1.5);
}

TEST(SqliteSchicht, FalscheParameterzahlScheitertVorDemLauf) {
    auto v = speicher();
    ASSERT_TRUE(v.stapel("CREATE TABLE t (a, b)"));
    auto zu_wenig = v.ausfuehren("INSERT INTO t VALUES (?1, ?2)", 1);
    ASSERT_FALSE(zu_wenig);
    EXPECT_NE(zu_wenig.error().text().find("1 gebunden, 2 erwartet"), std::string::npos);
    EXPECT_FALSE(v.ausfuehren("INSERT INTO t VALUES (?1, ?2)", 1, 2, 3));
    auto n = v.vorbereiten("SELECT count(*) FROM t");
    EXPECT_EQ(**n->erste([](const Zeile& z) { return z.i64(0); }), 0);
}

TEST(SqliteSchicht, ListenBindenJeEinenParameter) {
    auto v = speicher();
    ASSERT_TRUE(
        v.stapel("CREATE TABLE t (k, w); INSERT INTO t VALUES ('k','a'),('k','b'),"
                 "('k','c'),('x','a')"));
    std::vector<std::string> ids{"a", "c"};
    auto a = v.vorbereiten_einmalig("SELECT w FROM t WHERE k = ?1 AND w IN (?2, ?3) ORDER BY w");
    ASSERT_TRUE(a);
    auto werte = a->binden("k", ids).alle([](const Zeile& z) { return z.text(0); });
    ASSERT_TRUE(werte);
    EXPECT_EQ(*werte, (std::vector<std::string>{"a", "c"}));
}

TEST(SqliteSchicht, GelieheneBytesWerdenBeimLaufGelesenUndNichtBehalten) {
    auto v = speicher();
    ASSERT_TRUE(v.stapel("CREATE TABLE t (n INTEGER, b BLOB)"));
    const char* sql = "INSERT INTO t VALUES (?1, ?2)";
    for (int n = 0; n < 2; ++n) {
        // Freed right after the run: the statement back in the cache must not point at them.
        auto puffer = std::make_unique<std::vector<char>>(70'000, static_cast<char>('a' + n));
        ASSERT_TRUE(v.ausfuehren(sql, n, GelieheneBytes{puffer->data(), puffer->size()}));
        std::fill(puffer->begin(), puffer->end(), 'z');
        puffer.reset();
    }
    auto a = v.vorbereiten("SELECT n, b FROM t ORDER BY n");
    ASSERT_TRUE(a);
    auto zeilen = a->alle([](const Zeile& z) -> std::expected<std::string, StoreError> {
        auto b = z.bytes(1);
        if (!b) return std::unexpected(std::move(b.error()));
        return std::string(reinterpret_cast<const char*>(b->data()), b->size());
    });
    ASSERT_TRUE(zeilen);
    ASSERT_EQ(zeilen->size(), 2u);
    EXPECT_EQ((*zeilen)[0], std::string(70'000, 'a'));
    EXPECT_EQ((*zeilen)[1], std::string(70'000, 'b'));
}

TEST(SqliteSchicht, ZwischenspeicherGibtGleicheAnweisungZweimalGleichzeitig) {
    auto v = speicher();
    ASSERT_TRUE(v.stapel("CREATE TABLE t (a); INSERT INTO t VALUES (1),(2)"));
    const char* sql = "SELECT a FROM t ORDER BY a";
    auto a = v.vorbereiten(sql);
    auto b = v.vorbereiten(sql);  // the first is in use: a second one is made
    ASSERT_TRUE(a && b);
    ASSERT_TRUE(*a->schritt());
    ASSERT_TRUE(*b->schritt());
    ASSERT_TRUE(*b->schritt());
    EXPECT_EQ(*a->zeile().i64(0), 1);
    EXPECT_EQ(*b->zeile().i64(0), 2);
    // More distinct statements than the cache holds stay correct.
    for (int runde = 0; runde < 2; ++runde)
        for (int i = 0; i < 40; ++i) {
            auto s = v.vorbereiten("SELECT " + std::to_string(i));
            ASSERT_TRUE(s);
            EXPECT_EQ(**s->erste([](const Zeile& z) { return z.i64(0); }), i);
        }
}

TEST(SqliteSchicht, TransaktionRolltOhneCommitZurueck) {
    auto v = speicher();
    ASSERT_TRUE(v.stapel("CREATE TABLE t (a)"));
    {
        auto t = Transaktion::beginnen(v);
        ASSERT_TRUE(t);
        ASSERT_TRUE(v.ausfuehren("INSERT INTO t VALUES (1)"));
        EXPECT_TRUE(v.in_transaktion());
    }
    EXPECT_FALSE(v.in_transaktion());
    {
        auto t = Transaktion::beginnen(v, Transaktion::Art::Immediate);
        ASSERT_TRUE(v.ausfuehren("INSERT INTO t VALUES (2)"));
        // An operation with its own transaction inside the caller's: a savepoint.
        {
            auto innen = Transaktion::beginnen(v);
            ASSERT_TRUE(innen);
            ASSERT_TRUE(v.ausfuehren("INSERT INTO t VALUES (3)"));
        }
        {
            auto innen = Transaktion::beginnen(v);
            ASSERT_TRUE(v.ausfuehren("INSERT INTO t VALUES (4)"));
            ASSERT_TRUE(innen->commit());
        }
        ASSERT_TRUE(t->commit());
    }
    auto a = v.vorbereiten("SELECT group_concat(a) FROM t");
    EXPECT_EQ(**a->erste([](const Zeile& z) { return z.text(0); }), "2,4");
}

// A fully synced transaction runs with synchronous FULL (2) and leaves the
// connection at its own level after commit and rollback; inside a caller's
// transaction the caller's level stays.
TEST(SqliteSchicht, VollGesicherteTransaktion) {
    auto v = speicher();
    ASSERT_TRUE(v.stapel("CREATE TABLE t (a); PRAGMA synchronous = NORMAL"));
    const auto stufe = [&] { return synchronstufe(v); };
    using S = Transaktion::Sicherung;
    for (const bool bestaetigen : {true, false}) {
        auto t = Transaktion::beginnen(v, Transaktion::Art::Immediate, S::Voll);
        ASSERT_TRUE(t);
        ASSERT_TRUE(v.ausfuehren("INSERT INTO t VALUES (1)"));
        EXPECT_EQ(stufe(), 2);
        if (bestaetigen)
            ASSERT_TRUE(t->commit());
        else
            t->rollback();
        EXPECT_EQ(stufe(), 1) << bestaetigen;
    }
    innen_gilt_die_stufe_des_aufrufers(v, S::Voll);
    // A connection already at FULL stays there.
    ASSERT_TRUE(v.stapel("PRAGMA synchronous = FULL"));
    {
        auto t = Transaktion::beginnen(v, Transaktion::Art::Deferred, S::Voll);
        ASSERT_TRUE(t->commit());
    }
    EXPECT_EQ(stufe(), 2);
}

// A commit that need not wait for the device runs with synchronous NORMAL (1)
// and gives the connection its own level back after commit and rollback; a
// level at NORMAL or below stays, and inside a caller's transaction the
// caller's level stays.
TEST(SqliteSchicht, AufgeschobeneTransaktion) {
    auto v = speicher();
    ASSERT_TRUE(v.stapel("CREATE TABLE t (a)"));
    const auto stufe = [&] { return synchronstufe(v); };
    using S = Transaktion::Sicherung;
    struct Fall {
        int eigene;  // the connection's level
        bool bestaetigen;
        int innen;  // the level inside the transaction
    };
    for (const auto& f : {Fall{3, true, 1}, Fall{2, true, 1}, Fall{2, false, 1}, Fall{1, true, 1},
                          Fall{0, true, 0}}) {
        ASSERT_TRUE(v.stapel("PRAGMA synchronous = " + std::to_string(f.eigene)));
        auto t = Transaktion::beginnen(v, Transaktion::Art::Immediate, S::Aufgeschoben);
        ASSERT_TRUE(t);
        ASSERT_TRUE(v.ausfuehren("INSERT INTO t VALUES (1)"));
        EXPECT_EQ(stufe(), f.innen) << f.eigene;
        if (f.bestaetigen)
            ASSERT_TRUE(t->commit());
        else
            t->rollback();
        EXPECT_EQ(stufe(), f.eigene) << f.eigene << " " << f.bestaetigen;
    }
    ASSERT_TRUE(v.stapel("PRAGMA synchronous = FULL"));
    innen_gilt_die_stufe_des_aufrufers(v, S::Aufgeschoben);
    EXPECT_EQ(stufe(), 2);
    // Dropped without a commit: rolled back, the level restored.
    {
        auto t = Transaktion::beginnen(v, Transaktion::Art::Deferred, S::Aufgeschoben);
        ASSERT_TRUE(v.ausfuehren("INSERT INTO t VALUES (2)"));
    }
    EXPECT_EQ(stufe(), 2);
    auto a = v.vorbereiten("SELECT count(*) FROM t WHERE a = 2");
    EXPECT_EQ(**a->erste([](const Zeile& z) { return z.i64(0); }), 0);
}

// A transaction gives back the level the connection had at its start, however it was changed
// since the last one: in a batch, by a statement in any case, or by one prepared before that
// transaction and run after it. Each change follows a transaction, so that a level the
// connection remembered from it would show.
TEST(SqliteSchicht, TransaktionSiehtJedeNeueStufe) {
    auto v = speicher();
    ASSERT_TRUE(v.stapel("CREATE TABLE t (a)"));
    using S = Transaktion::Sicherung;
    const auto einmal = [&](S sicherung) {
        auto t = Transaktion::beginnen(v, Transaktion::Art::Immediate, sicherung);
        ASSERT_TRUE(t);
        ASSERT_TRUE(v.ausfuehren("INSERT INTO t VALUES (1)"));
        ASSERT_TRUE(t->commit());
    };
    einmal(S::Voll);
    ASSERT_TRUE(v.stapel("PRAGMA synchronous = OFF"));
    einmal(S::Voll);
    EXPECT_EQ(synchronstufe(v), 0);
    einmal(S::Voll);
    ASSERT_TRUE(v.ausfuehren("pragma Synchronous = 3"));
    einmal(S::Voll);
    EXPECT_EQ(synchronstufe(v), 3);
    {
        einmal(S::Voll);
        auto spaeter = v.vorbereiten("PRAGMA synchronous = NORMAL");
        ASSERT_TRUE(spaeter);
        einmal(S::Aufgeschoben);
        ASSERT_TRUE(spaeter->ausfuehren());
        einmal(S::Aufgeschoben);
    }
    EXPECT_EQ(synchronstufe(v), 1);
}

TEST(SqliteSchicht, BeschaedigteDateiGibtFehlerStattAbbruch) {
    platform::test::Testordner ordner;
    const auto pfad = ordner / "kaputt.db";
    {
        std::ofstream f(pfad, std::ios::binary);
        f << std::string(8192, 'x');
    }
    auto v = Verbindung::oeffnen(pfad);
    ASSERT_TRUE(v);  // SQLite reads the header lazily
    auto r = v->stapel("SELECT * FROM sqlite_master");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().grund, "file is not a database");
    EXPECT_EQ(r.error().text(), kDateiBeschaedigt);
}

// Damage in the main file of a connection, alone or with a whole file attached beside it (the
// index beside tarvex.db, whose own check then runs on the same handle): the main file is the
// one marked, and the error keeps the engine's words for the statement that failed.
TEST(SqliteSchicht, SchadenDerHauptdateiBehaeltDenGrund) {
    for (const bool mit_beigabe : {false, true}) {
        SCOPED_TRACE(mit_beigabe ? "mit Beigabe" : "allein");
        platform::test::Testordner ordner;
        const auto haupt = ordner / "haupt.db";
        const auto beigabe = ordner / "beigabe.db";
        for (const auto& datei : {haupt, beigabe}) {
            auto v = Verbindung::oeffnen(datei);
            ASSERT_TRUE(v);
            ASSERT_TRUE(v->stapel(
                "CREATE TABLE t (x TEXT); WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 "
                "FROM n WHERE i < 40) INSERT INTO t SELECT hex(randomblob(400)) FROM n"));
        }
        test::tabellenseite_nullen(haupt, "t");
        auto v = Verbindung::oeffnen(haupt);
        ASSERT_TRUE(v);
        if (mit_beigabe) {
            ASSERT_TRUE(v->stapel("ATTACH DATABASE '" + beigabe.string() + "' AS beigabe"));
        }
        auto a = v->vorbereiten("SELECT x FROM main.t");
        ASSERT_TRUE(a);
        auto r = a->alle([](const Zeile& z) { return z.text(0); });
        ASSERT_FALSE(r);
        EXPECT_TRUE(r.error().datei_beschaedigt());
        EXPECT_EQ(r.error().grund, "database disk image is malformed");
        EXPECT_TRUE(ablageschaden_bekannt(haupt));
        EXPECT_FALSE(ablageschaden_bekannt(beigabe));
        ablageschaden_vergessen();
    }
}

TEST(SqliteSchicht, PfadMitNullzeichenWirdAbgelehnt) {
    auto v = Verbindung::oeffnen(std::filesystem::path(std::string("a\0b", 3)));
    ASSERT_FALSE(v);
    EXPECT_EQ(v.error().text(), "Datenbankfehler: Nullzeichen im Dateipfad");
}

TEST(SqliteSchicht, NurLesendOeffnetNichtsNeuUndSchreibtNicht) {
    platform::test::Testordner ordner;
    const auto datei = ordner / "a.db";
    // A missing file is not created.
    EXPECT_FALSE(Verbindung::oeffnen(datei, Oeffnungsart{.nur_lesen = true}));
    EXPECT_FALSE(std::filesystem::exists(datei));
    {
        auto schreiber = Verbindung::oeffnen(datei);
        ASSERT_TRUE(schreiber);
        ASSERT_TRUE(
            schreiber->stapel("PRAGMA journal_mode=WAL; CREATE TABLE t (a INTEGER); "
                              "INSERT INTO t VALUES (1)"));
    }
    auto leser = Verbindung::oeffnen(
        datei, Oeffnungsart{.nur_lesen = true, .warten = std::chrono::milliseconds(50)});
    ASSERT_TRUE(leser) << leser.error().text();
    EXPECT_FALSE(leser->ausfuehren("INSERT INTO t VALUES (2)"));
    auto a = leser->vorbereiten("SELECT count(*) FROM t");
    ASSERT_TRUE(a);
    auto n = a->erste([](const Zeile& z) { return z.i64(0); });
    ASSERT_TRUE(n && *n);
    EXPECT_EQ(**n, 1);

    // The busy timeout bounds the wait for the write lock held elsewhere.
    auto halter = Verbindung::oeffnen(datei);
    ASSERT_TRUE(halter);
    ASSERT_TRUE(halter->stapel("BEGIN IMMEDIATE"));
    auto kurz = Verbindung::oeffnen(datei, Oeffnungsart{.warten = std::chrono::milliseconds(50)});
    ASSERT_TRUE(kurz);
    auto belegt = kurz->stapel("BEGIN IMMEDIATE");
    ASSERT_FALSE(belegt);
    EXPECT_NE(belegt.error().text().find("locked"), std::string::npos) << belegt.error().text();
    ASSERT_TRUE(halter->stapel("ROLLBACK"));
}

// Another thread sets the database aside while this one opens it: the file SQLite just opened
// is renamed and a fresh one put at its path, as Kel's thread does with a damaged
// mitarbeiter.db. A VFS that does so once, right after the open.
sqlite3_vfs g_umlegend{};
sqlite3_vfs* g_echt = nullptr;
bool g_umlegen = false;

int umlegend_oeffnen(sqlite3_vfs*, const char* name, sqlite3_file* f, int flags, int* aus) {
    const int rc = g_echt->xOpen(g_echt, name, f, flags, aus);
    if (rc == SQLITE_OK && (flags & SQLITE_OPEN_MAIN_DB) && std::exchange(g_umlegen, false)) {
        const std::string pfad(name);
        std::filesystem::rename(pfad, pfad + ".alt");
        std::filesystem::copy_file(pfad + ".neu", pfad);
    }
    return rc;
}

Dateikennung kennung_von(const std::filesystem::path& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

// The connection reads the file it is named by: a mark of the file set aside never reaches
// it, a mark of the fresh one does (before, it read the old file and carried the fresh one's
// identity, so the old one was unprotected and read through the fresh one's log).
TEST(SqliteSchicht, EineBeimOeffnenBeiseitegelegteDateiLeihtIhreKennungNicht) {
    platform::test::Testordner ordner;
    const auto datei = ordner / "a.db";
    for (const auto& [pfad, wert] :
         {std::pair{datei, "alt"}, std::pair{ordner / "a.db.neu", "neu"}}) {
        auto v = Verbindung::oeffnen(pfad);
        ASSERT_TRUE(v);
        ASSERT_TRUE(v->stapel(std::string("CREATE TABLE t (v TEXT); INSERT INTO t VALUES ('") +
                              wert + "')"));
    }
    g_echt = sqlite3_vfs_find(nullptr);
    g_umlegend = *g_echt;
    g_umlegend.zName = "umlegend";
    g_umlegend.pNext = nullptr;
    g_umlegend.xOpen = &umlegend_oeffnen;
    ASSERT_EQ(sqlite3_vfs_register(&g_umlegend, 0), SQLITE_OK);
    g_umlegen = true;
    {
        auto v = Verbindung::oeffnen("file:" + datei.string() + "?vfs=umlegend");
        ASSERT_TRUE(v) << v.error().text();
        EXPECT_FALSE(g_umlegen);
        auto a = v->vorbereiten("SELECT v FROM t");
        ASSERT_TRUE(a);
        EXPECT_EQ(**a->erste([](const Zeile& z) { return z.text(0); }), "neu");
        ablageschaden_melden(ordner / "a.db.alt", kennung_von(ordner / "a.db.alt"));
        EXPECT_FALSE(v->beschaedigt());
        ablageschaden_melden(datei, kennung_von(datei));
        EXPECT_TRUE(v->beschaedigt());
    }
    ablageschaden_vergessen();
    sqlite3_vfs_unregister(&g_umlegend);
}

// A file in WAL with three rows, its log copied into it after every commit (SQLite's
// automatic checkpoint at one page).
Verbindung mit_log(const std::filesystem::path& datei) {
    auto v = Verbindung::oeffnen(datei);
    EXPECT_TRUE(v) << v.error().text();
    EXPECT_TRUE(
        v->stapel("PRAGMA journal_mode = WAL; PRAGMA wal_autocheckpoint = 1; CREATE TABLE t (x); "
                  "INSERT INTO t VALUES (1), (2), (3)"));
    return std::move(*v);
}

constexpr const char* kLesung = "SELECT x FROM t ORDER BY x";

#ifndef NDEBUG
// A statement left on its row keeps the connection's read open: a commit then skips the log's
// checkpoint, and a write lock taken from that read gets no busy wait. Builds with checks stop
// at every way the program commits or takes the write lock, naming the statement.
TEST(SqliteSchicht, AnweisungAufIhrerZeileHaeltJedesFestschreibenAn) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Fall {
        const char* name;
        std::function<void(Verbindung&)> schreiben;
        const char* wo;
    };
    const Fall faelle[] = {
        {"Transaktion",
         [](Verbindung& v) {
             auto t = Transaktion::beginnen(v);
             (void)v.ausfuehren("INSERT INTO t VALUES (4)");
             (void)t->commit();
         },
         "COMMIT"},
        {"einzelne Schreibung",
         [](Verbindung& v) { (void)v.ausfuehren("INSERT INTO t VALUES (4)"); }, "COMMIT"},
        {"Stapel mit Sicherungspunkt",
         [](Verbindung& v) { (void)v.stapel("SAVEPOINT s; INSERT INTO t VALUES (4); RELEASE s"); },
         "COMMIT"},
        {"Schreibsperre",
         [](Verbindung& v) { (void)Transaktion::beginnen(v, Transaktion::Art::Immediate); },
         "BEGIN"},
    };
    for (const auto& f : faelle) {
        platform::test::Testordner ordner;
        auto v = mit_log(ordner / "a.db");
        auto a = v.vorbereiten(kLesung);
        ASSERT_TRUE(a);
        ASSERT_TRUE(*a->schritt());
        EXPECT_DEATH(f.schreiben(v),
                     std::string("bei ") + f.wo + " noch auf einer Zeile: " + kLesung)
            << f.name;
        // Once the read is reset the same write goes through.
        ASSERT_TRUE(a->binden().ausfuehren());
        f.schreiben(v);
        EXPECT_EQ(**a->erste([](const Zeile& z) { return z.i64(0); }), 1) << f.name;
    }
}
#endif

// The first row read, the statement stands reset while its caller still holds it: a commit
// meanwhile copies the log into the file. Left on its row, the read kept the checkpoint out
// (a log of 1.25 GB beside an index file of 36 KB after a first sync).
TEST(SqliteSchicht, ErsteZeileLaesstDenLogInDieDatei) {
    platform::test::Testordner ordner;
    const auto datei = ordner / "a.db";
    auto v = mit_log(datei);
    const auto vorher = std::filesystem::file_size(datei);
    auto a = v.vorbereiten(kLesung);
    ASSERT_TRUE(a);
    EXPECT_EQ(**a->erste([](const Zeile& z) { return z.i64(0); }), 1);
    {
        auto t = Transaktion::beginnen(v);
        ASSERT_TRUE(t);
        ASSERT_TRUE(v.ausfuehren("INSERT INTO t SELECT randomblob(4000) FROM t, t AS b, t AS c"));
        ASSERT_TRUE(t->commit());
    }
    EXPECT_GT(std::filesystem::file_size(datei), vorher + 20 * 4096);
    EXPECT_EQ(**a->erste([](const Zeile& z) { return z.i64(0); }), 1);
}

}  // namespace
}  // namespace kelvo::store
