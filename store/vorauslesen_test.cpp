#include "store/vorauslesen.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <set>
#include <thread>

#include "platform/testdata/befehlsausgabe.hpp"
#include "platform/testdata/testordner.hpp"
#include "store/test_speicher.hpp"

namespace kelvo::store {
namespace {

using test::zahl;

// A file of our own, closed at the end.
struct Datei {
    int fd;
    explicit Datei(const std::filesystem::path& pfad) : fd(::open(pfad.c_str(), O_RDONLY)) {}
    ~Datei() {
        if (fd >= 0) ::close(fd);
    }
};

// Table `t` with `n` rows of 150 to 450 bytes (two levels of interior pages above the leaves at
// 20,000), a gap in its rowids, the whole log copied into the file.
Verbindung tabelle(const std::filesystem::path& pfad, int n) {
    auto v = Verbindung::oeffnen(pfad);
    EXPECT_TRUE(v) << v.error().text();
    EXPECT_TRUE(v->stapel("PRAGMA journal_mode=WAL; CREATE TABLE t (x TEXT)"));
    EXPECT_TRUE(v->ausfuehren(
        "WITH RECURSIVE r(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM r WHERE i < ?1) INSERT INTO "
        "t (x) SELECT hex(randomblob(75 + i % 150)) FROM r",
        n));
    EXPECT_TRUE(
        v->stapel("DELETE FROM t WHERE rowid % 11 = 0 OR rowid BETWEEN 5000 AND 5400; "
                  "PRAGMA wal_checkpoint(TRUNCATE)"));
    return std::move(*v);
}

// SQLite's own word on which leaf holds a row: dbstat's leaves in the tree's order, each with
// the next `ncell` rows in rowid order.
std::map<std::int64_t, std::uint32_t> blatt_je_zeile(Verbindung& v, int& tiefe) {
    auto b = v.vorbereiten_einmalig(
        "SELECT pageno, ncell, path FROM dbstat WHERE name = 't' AND pagetype = 'leaf' ORDER BY "
        "path");
    auto z = v.vorbereiten_einmalig("SELECT rowid FROM t ORDER BY rowid");
    EXPECT_TRUE(b && z);
    auto zeilen = z->alle([](const Zeile& r) { return r.i64(0); });
    EXPECT_TRUE(zeilen);
    std::map<std::int64_t, std::uint32_t> karte;
    std::size_t naechste = 0;
    for (;;) {
        auto da = b->schritt();
        EXPECT_TRUE(da);
        if (!da || !*da) break;
        const auto seite = static_cast<std::uint32_t>(*b->zeile().i64(0));
        const auto zellen = *b->zeile().i64(1);
        tiefe = static_cast<int>(std::ranges::count(*b->zeile().text(2), '/')) - 1;
        for (std::int64_t i = 0; i < zellen && naechste < zeilen->size(); ++i)
            karte[(*zeilen)[naechste++]] = seite;
    }
    EXPECT_EQ(naechste, zeilen->size());
    return karte;
}

// The leaves the read-ahead names are those SQLite reads the rows from, for rows spread over
// the table, a run of the newest, single rows, and rows past the last.
TEST(Vorauslesen, BlaetterSindDieAusDenenSqliteDieZeilenLiest) {
    platform::test::Testordner ordner;
    auto v = tabelle(ordner / "a.db", 20'000);
    int tiefe = 0;
    const auto karte = blatt_je_zeile(v, tiefe);
    ASSERT_GE(tiefe, 2) << "the table should have two levels above its leaves";
    const auto seitengroesse = static_cast<std::uint32_t>(zahl(v, "PRAGMA page_size"));
    const auto wurzel =
        static_cast<std::uint32_t>(zahl(v, "SELECT rootpage FROM sqlite_schema WHERE name = 't'"));
    std::vector<std::int64_t> alle;
    for (const auto& [zeile, _] : karte) alle.push_back(zeile);
    const auto letzte = alle.back();
    struct Fall {
        const char* name;
        std::vector<std::int64_t> zeilen;
        std::optional<std::uint32_t> dazu;  // a leaf a missing row would be in
    };
    std::vector<Fall> faelle{
        {"alle", alle, {}},
        {"jede hundertste", {}, {}},
        {"Rand jedes fuenften Blatts", {}, {}},
        {"die neuesten tausend", {alle.end() - 1000, alle.end()}, {}},
        {"eine", {alle[alle.size() / 2]}, {}},
        {"erste und letzte", {alle.front(), letzte}, {}},
        {"hinter der letzten", {letzte, letzte + 1, letzte + 1'000'000}, karte.at(letzte)}};
    for (std::size_t i = 0; i < alle.size(); i += 100) faelle[1].zeilen.push_back(alle[i]);
    // The last and first row of every fifth leaf: the bounds the interior pages name.
    std::map<std::uint32_t, std::pair<std::int64_t, std::int64_t>> raender;
    for (const auto& [zeile, blatt] : karte) {
        auto [it, neu] = raender.try_emplace(blatt, zeile, zeile);
        it->second.second = zeile;
    }
    int nr = 0;
    for (const auto& [blatt, rand] : raender)
        if (nr++ % 5 == 0)
            faelle[2].zeilen.insert(faelle[2].zeilen.end(), {rand.first, rand.second});
    std::ranges::sort(faelle[2].zeilen);
    const Datei d(ordner / "a.db");
    ASSERT_GE(d.fd, 0);
    for (const auto& f : faelle) {
        std::set<std::uint32_t> erwartet;
        for (const auto z : f.zeilen)
            if (karte.contains(z)) erwartet.insert(karte.at(z));
        if (f.dazu) erwartet.insert(*f.dazu);
        const auto blaetter = tabellenblaetter(d.fd, seitengroesse, wurzel, f.zeilen);
        EXPECT_EQ(std::vector<std::uint32_t>(erwartet.begin(), erwartet.end()), blaetter) << f.name;
    }
}

// A table that is one page, the schema's table on page 1 (its header after the file's), and
// pages that are no such table answer their leaf or nothing.
TEST(Vorauslesen, WurzelAlsBlattUndFremdeSeiten) {
    platform::test::Testordner ordner;
    auto v = tabelle(ordner / "a.db", 20'000);
    ASSERT_TRUE(
        v.stapel("CREATE TABLE klein (x); INSERT INTO klein VALUES (1), (2), (3); "
                 "CREATE INDEX ix ON t (x); PRAGMA wal_checkpoint(TRUNCATE)"));
    const auto seitengroesse = static_cast<std::uint32_t>(zahl(v, "PRAGMA page_size"));
    const auto seiten = static_cast<std::uint32_t>(zahl(v, "PRAGMA page_count"));
    const auto wurzel = [&](const char* name) {
        return static_cast<std::uint32_t>(
            zahl(v, std::string("SELECT rootpage FROM sqlite_schema WHERE name = '") + name + "'"));
    };
    const std::vector<std::int64_t> zeilen{1, 2, 3};
    struct Fall {
        const char* name;
        std::uint32_t wurzel;
        std::vector<std::uint32_t> erwartet;
    };
    const Fall faelle[] = {{"klein", wurzel("klein"), {wurzel("klein")}},
                           {"Schema auf Seite 1", 1, {1}},
                           {"Index statt Tabelle", wurzel("ix"), {}},
                           {"hinter dem Ende", seiten + 1, {}},
                           {"keine Seite", 0, {}}};
    const Datei d(ordner / "a.db");
    for (const auto& f : faelle)
        EXPECT_EQ(tabellenblaetter(d.fd, seitengroesse, f.wurzel, zeilen), f.erwartet) << f.name;
}

// Whether each page of `seiten` is in the system's file cache.
bool im_cache(const Datei& d, std::size_t groesse, std::uint32_t seitengroesse,
              const std::vector<std::uint32_t>& seiten) {
    void* karte = ::mmap(nullptr, groesse, PROT_READ, MAP_SHARED, d.fd, 0);
    if (karte == MAP_FAILED) return false;
    const auto system = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    std::vector<unsigned char> da((groesse + system - 1) / system);
    const bool gelesen = ::mincore(karte, groesse, da.data()) == 0;
    ::munmap(karte, groesse);
    if (!gelesen) return false;
    for (const auto s : seiten) {
        const auto ab = static_cast<std::size_t>(s - 1) * seitengroesse;
        for (std::size_t b = ab / system; b * system < ab + seitengroesse; ++b)
            if (!(da[b] & 1)) return false;
    }
    return true;
}

// On a file the system has not cached, the leaves of the rows asked for come into its cache
// without the caller reading them.
TEST(Vorauslesen, DieBlaetterDerZeilenKommenInDenCache) {
    platform::test::Testordner ordner;
    auto v = tabelle(ordner / "a.db", 20'000);
    const auto seitengroesse = static_cast<std::uint32_t>(zahl(v, "PRAGMA page_size"));
    const auto groesse = static_cast<std::size_t>(zahl(v, "PRAGMA page_count")) * seitengroesse;
    const auto wurzel =
        static_cast<std::uint32_t>(zahl(v, "SELECT rootpage FROM sqlite_schema WHERE name = 't'"));
    const std::vector<std::int64_t> zeilen{3, 4'000, 12'345, 19'999};
    const Datei d(ordner / "a.db");
    const auto blaetter = tabellenblaetter(d.fd, seitengroesse, wurzel, zeilen);
    ASSERT_EQ(blaetter.size(), zeilen.size());
    ASSERT_EQ(::fsync(d.fd), 0);
    ASSERT_EQ(::posix_fadvise(d.fd, 0, 0, POSIX_FADV_DONTNEED), 0);
    for (const auto b : blaetter)
        if (im_cache(d, groesse, seitengroesse, {b}))
            GTEST_SKIP() << "the system keeps the file's pages (a file system in memory)";
    zeilen_vorauslesen(v, "t", zeilen);
    // The reads run on the system's side: wait until they are done.
    const auto bis = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!im_cache(d, groesse, seitengroesse, blaetter) && std::chrono::steady_clock::now() < bis)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(im_cache(d, groesse, seitengroesse, blaetter));
}

// The count of `t`'s rows `x = 'neu'` as another process on the machine sees the file (the
// sqlite3 shell, as a backup tool or a look from outside opens and closes it).
std::string von_aussen(const std::filesystem::path& datei) {
    return platform::test::befehlsausgabe("sqlite3 '" + datei.string() +
                                          "' \"SELECT count(*) FROM t WHERE x = 'neu'\"");
}

// The read-ahead leaves the locks SQLite's connections of this process hold on the file: another
// process that opens and closes it afterwards finds it in use and leaves its log, so what the
// program writes next is seen from outside. A descriptor of the file closed here dropped them:
// that process's close took the file as unused, copied the log in and deleted it under the
// program, whose later commits went into the deleted log, lost to every other reader.
TEST(Vorauslesen, DieSperrenDerVerbindungenBleiben) {
    platform::test::Testordner ordner;
    const auto datei = ordner / "a.db";
    auto v = tabelle(datei, 2'000);
    zeilen_vorauslesen(v, "t", std::vector<std::int64_t>{1, 2, 3});
    ASSERT_EQ(von_aussen(datei), "0\n");
    EXPECT_TRUE(std::filesystem::exists(datei.string() + "-wal"))
        << "der andere Prozess nahm den Log unter der Verbindung weg";
    ASSERT_TRUE(v.ausfuehren("INSERT INTO t (x) VALUES ('neu')"));
    EXPECT_EQ(von_aussen(datei), "1\n") << "die Schreibung ging in den weggenommenen Log";
}

}  // namespace
}  // namespace kelvo::store
