#include "store/logpflege.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "store/pragma.hpp"

namespace kelvo::store {
namespace {

constexpr int seiten = 200;
constexpr int zeilen_je_commit = 20;  // some 25 pages of the log each

struct Datei {
    // Test programs of several build trees may run at once.
    std::filesystem::path ordner = std::filesystem::path(::testing::TempDir()) /
                                   ("kelvo_logpflege_" + std::to_string(::getpid()));
    std::filesystem::path pfad = ordner / "a.db";
    Datei() {
        std::filesystem::remove_all(ordner);
        std::filesystem::create_directories(ordner);
    }
    ~Datei() { std::filesystem::remove_all(ordner); }
    [[nodiscard]] std::uintmax_t log_bytes() const {
        std::error_code f;
        const auto n = std::filesystem::file_size(pfad.string() + "-wal", f);
        return f ? 0 : n;
    }
};

Verbindung schreiber(const Datei& d) {
    auto v = Verbindung::oeffnen(d.pfad);
    EXPECT_TRUE(v) << v.error().text();
    EXPECT_TRUE(
        v->stapel("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; "
                  "CREATE TABLE t (a INTEGER PRIMARY KEY, b BLOB)"));
    return std::move(*v);
}

void schreiben(Verbindung& v, int commits) {
    for (int c = 0; c < commits; ++c) {
        auto t = Transaktion::beginnen(v, Transaktion::Art::Immediate);
        ASSERT_TRUE(t);
        for (int i = 0; i < zeilen_je_commit; ++i)
            ASSERT_TRUE(v.ausfuehren("INSERT INTO t (b) VALUES (randomblob(4000))"));
        ASSERT_TRUE(t->commit());
    }
}

// A long run of commits keeps the log near its page count, as SQLite's own
// checkpoint does: a log that the writer never starts anew would grow by
// every page written (here some forty times the count), and every row stays.
TEST(Logpflege, LogBleibtBeiSeinerSeitenzahl) {
    Datei d;
    auto v = schreiber(d);
    const auto seite = *pragma_zahl(v, "PRAGMA page_size");
    {
        auto pflege = Logpflege::starten(v, seiten);
        ASSERT_TRUE(pflege) << pflege.error().text();
        // While it lives, SQLite's own checkpoint is off.
        EXPECT_EQ(*pragma_zahl(v, "PRAGMA wal_autocheckpoint"), 0);
        schreiben(v, 400);
    }
    // The page count with one commit's pages over it, each page with its frame header.
    const auto grenze =
        static_cast<std::uintmax_t>(seiten + 2 * zeilen_je_commit) * (seite + 24) + 32;
    EXPECT_LE(d.log_bytes(), grenze);
    auto leser = Verbindung::oeffnen(d.pfad);
    ASSERT_TRUE(leser);
    EXPECT_EQ(*pragma_zahl(*leser, "SELECT count(*) FROM t"), 400 * zeilen_je_commit);
    EXPECT_EQ(*pragma_zahl(*leser,
                           "SELECT count(*) FROM pragma_integrity_check WHERE "
                           "integrity_check != 'ok'"),
              0);
}

// A reader that holds the log (the index thread's read of a batch) keeps it from starting anew
// past the count; once the reader lets go, the log starts anew within the count again, and
// every row stays.
TEST(Logpflege, NachEinemLeserDerDasLogHieltBeginntEsWiederNeu) {
    Datei d;
    auto v = schreiber(d);
    auto pflege = Logpflege::starten(v, seiten);
    ASSERT_TRUE(pflege) << pflege.error().text();
    auto leser = Verbindung::oeffnen(d.pfad);
    ASSERT_TRUE(leser);
    schreiben(v, 2);
    {
        auto t = Transaktion::beginnen(*leser);
        ASSERT_TRUE(t);
        ASSERT_TRUE(pragma_zahl(*leser, "SELECT count(*) FROM t"));
        // Some four times the count while the reader holds what it read.
        schreiben(v, 4 * seiten / 25);
        EXPECT_GT((*pflege)->im_log(), 2 * seiten);
    }
    // Within twice the count the writer's own copy meets no reader any more.
    int hoechstens = 0;
    for (int c = 0; c < 4 * seiten / 25; ++c) {
        schreiben(v, 1);
        if (c >= 2 * seiten / 25) hoechstens = std::max(hoechstens, (*pflege)->im_log());
    }
    EXPECT_LE(hoechstens, seiten + 2 * 25);
    pflege->reset();
    EXPECT_EQ(*pragma_zahl(*leser, "SELECT count(*) FROM t"),
              (2 + 4 * seiten / 25 + 4 * seiten / 25) * zeilen_je_commit);
}

// Once it is gone, commits call nothing of it, and the setting brings back
// SQLite's own checkpoint: the log's file (which never shrinks) grows no more.
TEST(Logpflege, NachDemEndeGiltWiederDieEinstellung) {
    Datei d;
    auto v = schreiber(d);
    {
        auto pflege = Logpflege::starten(v, seiten);
        ASSERT_TRUE(pflege);
        schreiben(v, 5);
    }
    schreiben(v, 5);
    ASSERT_TRUE(v.stapel("PRAGMA wal_autocheckpoint = 100"));
    EXPECT_EQ(*pragma_zahl(v, "PRAGMA wal_autocheckpoint"), 100);
    // Its first commit still adds to what the log held.
    schreiben(v, 1);
    const auto seite = *pragma_zahl(v, "PRAGMA page_size");
    const auto vorher = std::max(
        d.log_bytes(), static_cast<std::uintmax_t>(100 + 2 * zeilen_je_commit) * (seite + 24) + 32);
    schreiben(v, 100);
    EXPECT_LE(d.log_bytes(), vorher);
}

// What the log holds after the last commit, as a checkpoint counts it: the
// pass decides by it whether its end needs one.
TEST(Logpflege, ZaehltDieSeitenImLog) {
    const struct {
        const char* fall;
        int commits;
    } faelle[] = {{"kein Commit", 0}, {"einer", 1}, {"mehrere", 3}, {"über die Seitenzahl", 12}};
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.fall);
        Datei d;
        auto v = schreiber(d);
        // The table's creation is in the log too.
        ASSERT_TRUE(v.stapel("PRAGMA wal_checkpoint(TRUNCATE)"));
        auto pflege = Logpflege::starten(v, seiten);
        ASSERT_TRUE(pflege) << pflege.error().text();
        schreiben(v, f.commits);
        const int gezaehlt = (*pflege)->im_log();
        if (f.commits == 0) {
            EXPECT_EQ(gezaehlt, 0);
            continue;
        }
        auto leser = Verbindung::oeffnen(d.pfad);
        ASSERT_TRUE(leser);
        // Its second column: the frames in the log; past the count the writer's
        // own copy has started it anew.
        auto abfrage = leser->vorbereiten("PRAGMA wal_checkpoint(PASSIVE)");
        ASSERT_TRUE(abfrage) << abfrage.error().text();
        auto im_log = abfrage->erste([](const Zeile& z) { return z.i64(1); });
        ASSERT_TRUE(im_log && *im_log);
        EXPECT_EQ(gezaehlt, **im_log);
        EXPECT_GT(gezaehlt, 0);
    }
}

// The pass's copy at its end is of its own file's log: an attached file's log that another
// connection writes (the full-text index's, over a gigabyte after a first sync of 100,000 mails)
// stays for that connection's copies instead of being written out before the pass answers.
TEST(Logpflege, DasUebertragenLaesstDasLogDerAngehaengtenDateiStehen) {
    Datei d;
    auto v = schreiber(d);
    const auto neben = d.ordner / "b.db";
    auto andere = Verbindung::oeffnen(neben);
    ASSERT_TRUE(andere);
    ASSERT_TRUE(andere->stapel("PRAGMA journal_mode=WAL; CREATE TABLE u (b BLOB)"));
    ASSERT_TRUE(andere->stapel("PRAGMA wal_checkpoint(TRUNCATE); PRAGMA wal_autocheckpoint = 0"));
    ASSERT_TRUE(v.stapel("PRAGMA wal_checkpoint(TRUNCATE); PRAGMA wal_autocheckpoint = 0"));
    ASSERT_TRUE(v.stapel("ATTACH '" + neben.string() + "' AS neben"));
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(andere->ausfuehren("INSERT INTO u VALUES (randomblob(4000))"));
    schreiben(v, 3);
    const auto groesse = [](const std::filesystem::path& p) {
        return std::filesystem::file_size(p);
    };
    const auto eigene = groesse(d.pfad);
    const auto angehaengte = groesse(neben);
    ASSERT_TRUE(log_uebertragen(v));
    EXPECT_GT(groesse(d.pfad), eigene) << "das eigene Log blieb im Log";
    EXPECT_EQ(groesse(neben), angehaengte) << "das Log der angehängten Datei wurde übertragen";
}

// For an attached file (the full-text index's on the connection that writes it): its log is
// the copy thread's and stays near the count, while the connection's other files keep SQLite's
// own checkpoint at the count they had, also across a step without waiting.
TEST(Logpflege, FuerDieAngehaengteDateiBehaltenDieAnderenIhrenPruefpunkt) {
    Datei d;
    auto v = schreiber(d);
    const auto neben = d.ordner / "b.db";
    ASSERT_TRUE(v.stapel("ATTACH '" + neben.string() +
                         "' AS neben; PRAGMA neben.journal_mode=WAL; CREATE TABLE neben.u (a "
                         "INTEGER PRIMARY KEY, b BLOB); PRAGMA wal_autocheckpoint = 100"));
    const auto log_bytes = [](const std::filesystem::path& datei) {
        std::error_code f;
        const auto n = std::filesystem::file_size(datei.string() + "-wal", f);
        return f ? 0 : n;
    };
    const auto seite = static_cast<std::uintmax_t>(*pragma_zahl(v, "PRAGMA page_size"));
    const auto bis = [&](int n) { return (n + 2 * zeilen_je_commit) * (seite + 24) + 32; };
    auto pflege = Logpflege::starten(v, seiten, "neben");
    ASSERT_TRUE(pflege) << pflege.error().text();
    const auto commit = [&]() -> std::expected<void, StoreError> {
        auto t = Transaktion::beginnen(v, Transaktion::Art::Immediate);
        if (!t) return std::unexpected(t.error());
        for (int i = 0; i < zeilen_je_commit; ++i)
            for (const char* sql : {"INSERT INTO u (b) VALUES (randomblob(4000))",
                                    "INSERT INTO main.t (b) VALUES (randomblob(4000))"})
                if (auto r = v.ausfuehren(sql); !r) return std::unexpected(r.error());
        return t->commit();
    };
    // Every tenth without waiting: that one copies no other connection's log.
    for (int c = 0; c < 200; ++c) ASSERT_TRUE(c % 10 == 0 ? v.ohne_warten(commit) : commit());
    // Some forty times the count was written into each log.
    EXPECT_LE(log_bytes(neben), bis(seiten));
    EXPECT_LE(log_bytes(d.pfad), bis(100 + 2 * zeilen_je_commit));
    pflege->reset();
    auto leser = Verbindung::oeffnen(neben);
    ASSERT_TRUE(leser);
    EXPECT_EQ(*pragma_zahl(*leser, "SELECT count(*) FROM u"), 200 * zeilen_je_commit);
}

TEST(Logpflege, DatenbankImSpeicherHatKeine) {
    auto v = Verbindung::oeffnen(":memory:");
    ASSERT_TRUE(v);
    EXPECT_FALSE(Logpflege::starten(*v, seiten));
}

}  // namespace
}  // namespace kelvo::store
