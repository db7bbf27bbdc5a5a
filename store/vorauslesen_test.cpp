#include "store/vorauslesen.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <set>
#include <thread>

#include "core/testdata/abwarten.hpp"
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

// A list's table as the page indexes see it: rows of three accounts in folders of several
// sizes, times with ties down to the id, 171-byte ids (so few entries a page and three levels
// of interior pages above the leaves), stored in a shuffled order as a sync's arrivals split
// the pages; both indexes of the list's shape.
Verbindung liste(const std::filesystem::path& pfad) {
    auto v = Verbindung::oeffnen(pfad);
    EXPECT_TRUE(v) << v.error().text();
    EXPECT_TRUE(v->stapel(
        "PRAGMA journal_mode=WAL; CREATE TABLE m (account TEXT, folder TEXT, r INTEGER, k "
        "INTEGER, u INTEGER, id TEXT, x TEXT); CREATE INDEX io ON m(account, folder, r DESC, k "
        "DESC, u DESC, id DESC); CREATE INDEX ik ON m(account, r DESC, k DESC, u DESC, id DESC, "
        "folder)"));
    EXPECT_TRUE(v->ausfuehren(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 24000) "
        "INSERT INTO m SELECT CASE WHEN i % 10 < 7 THEN 'a' WHEN i % 10 < 9 THEN 'b' ELSE 'c' "
        "END, CASE WHEN i % 7 < 5 THEN 'INBOX' WHEN i % 7 < 6 THEN 'Archiv' WHEN i % 97 = 0 "
        "THEN 'Sent' ELSE 'Papierkorb' END, (i * 7919) % 4000 * 1000, CASE WHEN i % 5 = 0 THEN "
        "-9223372036854775808 ELSE i % 3 END, (i * 31) % 2000, printf('%0171d', i * 104729 % "
        "1000003), '' FROM n ORDER BY (i * 48271) % 24007"));
    EXPECT_TRUE(v->stapel("PRAGMA wal_checkpoint(TRUNCATE)"));
    return std::move(*v);
}

// SQLite's own word on an index's leaves in the tree's order: `blatt[k]` is the leaf that
// holds the k-th entry of the index's order, 0 for an entry on an interior page (one between
// every two neighbouring leaves), `davor[k]` the leaf last before it.
struct Indexkarte {
    std::vector<std::uint32_t> blatt, davor;
    int tiefe = 0;
};

Indexkarte indexkarte(Verbindung& v, const char* index) {
    auto b = v.vorbereiten_einmalig(
        std::string("SELECT pageno, ncell, path FROM dbstat WHERE name = '") + index +
        "' AND pagetype = 'leaf' ORDER BY path");
    EXPECT_TRUE(b);
    Indexkarte karte;
    std::uint32_t letztes = 0;
    for (;;) {
        auto da = b->schritt();
        EXPECT_TRUE(da);
        if (!da || !*da) break;
        if (letztes != 0) {
            karte.blatt.push_back(0);
            karte.davor.push_back(letztes);
        }
        letztes = static_cast<std::uint32_t>(*b->zeile().i64(0));
        for (std::int64_t i = 0; i < *b->zeile().i64(1); ++i) {
            karte.blatt.push_back(letztes);
            karte.davor.push_back(letztes);
        }
        karte.tiefe = static_cast<int>(std::ranges::count(*b->zeile().text(2), '/')) - 1;
    }
    return karte;
}

// The rowids of `sql`'s answer, in its order.
std::vector<std::int64_t> zeilen(Verbindung& v, const std::string& sql) {
    auto a = v.vorbereiten_einmalig(sql);
    EXPECT_TRUE(a) << sql;
    auto r = a->alle([](const Zeile& z) { return z.i64(0); });
    EXPECT_TRUE(r) << sql;
    return r ? *r : std::vector<std::int64_t>{};
}

// The leaves the index scans of a list's page read are those SQLite reads the entries from:
// the leaf its seek lands on, then each leaf until the page's count or the end of its folder
// or account, for starts at a folder's first entry, after a key (inside a leaf, on a key of an
// interior page, right after one, within a tie down to the id), past a folder's end, in a
// folder that is not there and past the last entry, for both shapes of index.
TEST(Vorauslesen, IndexblaetterSindDieAusDenenSqliteDieSeiteLiest) {
    platform::test::Testordner ordner;
    auto v = liste(ordner / "a.db");
    const auto seitengroesse = static_cast<std::uint32_t>(zahl(v, "PRAGMA page_size"));
    const Datei d(ordner / "a.db");
    ASSERT_GE(d.fd, 0);
    struct Index {
        const char* name;
        const char* ordnung;
        bool mit_ordner;
    };
    for (const auto& ix :
         {Index{"io", "account, folder, r DESC, k DESC, u DESC, id DESC", true},
          Index{"ik", "account, r DESC, k DESC, u DESC, id DESC, folder", false}}) {
        SCOPED_TRACE(ix.name);
        const auto karte = indexkarte(v, ix.name);
        ASSERT_GE(karte.tiefe, 3) << "three levels of interior pages above the leaves";
        const auto alle = zeilen(v, std::string("SELECT rowid FROM m INDEXED BY ") + ix.name +
                                        " ORDER BY " + ix.ordnung);
        ASSERT_EQ(alle.size(), karte.blatt.size());
        std::map<std::int64_t, std::size_t> stelle;
        for (std::size_t i = 0; i < alle.size(); ++i) stelle[alle[i]] = i;
        const auto wurzel = static_cast<std::uint32_t>(zahl(
            v, std::string("SELECT rootpage FROM sqlite_schema WHERE name = '") + ix.name + "'"));
        // The rowid of the folder's (or account's) n-th entry, by SQLite.
        const auto rang = [&](const std::string& konto, const std::string& ordner_, int n) {
            return zeilen(v, "SELECT rowid FROM m INDEXED BY " + std::string(ix.name) +
                                 " WHERE account = '" + konto + "'" +
                                 (ix.mit_ordner ? " AND folder = '" + ordner_ + "'" : "") +
                                 " ORDER BY " + ix.ordnung)
                .at(static_cast<std::size_t>(n));
        };
        // An entry of the folder that lies on an interior page.
        std::size_t trenner = stelle.at(rang("a", "INBOX", 0)) + 1;
        while (karte.blatt.at(trenner) != 0) ++trenner;
        struct Fall {
            const char* name;
            std::string konto, ordner;
            std::optional<std::int64_t> nach;  // the rowid of the entry the page starts after
            std::size_t eintraege;
            bool andere_id = false;  // the times of `nach`'s entry beside another id
        };
        const std::vector<Fall> faelle{
            {"von vorn", "a", "INBOX", {}, 1000},
            {"viele", "a", "INBOX", {}, 10000},
            {"eine", "a", "INBOX", {}, 1},
            {"nach einem Schluessel", "a", "INBOX", rang("a", "INBOX", 2000), 1000},
            {"auf einem Trenner", "a", "INBOX", alle.at(trenner - 1), 500},
            {"nach einem Trenner", "a", "INBOX", alle.at(trenner), 500},
            {"bis der Ordner endet", "b", "Archiv", rang("b", "Archiv", 10), 20000},
            {"kleiner Ordner", "c", "Sent", {}, 10000},
            {"kein solcher Ordner", "a", "Entwuerfe", {}, 1000},
            {"kein solches Konto", "z", "INBOX", {}, 1000},
            {"vor allen", "0", "INBOX", {}, 5},
            {"im Gleichstand bis zur Kennung", "a", "INBOX", rang("a", "INBOX", 300), 700, true}};
        for (const auto& f : faelle) {
            SCOPED_TRACE(f.name);
            std::string nach_id;
            std::vector<Indexwert> gleich{std::string_view(f.konto)};
            if (ix.mit_ordner) gleich.emplace_back(std::string_view(f.ordner));
            std::string bedingung = " WHERE account = '" + f.konto + "'" +
                                    (ix.mit_ordner ? " AND folder = '" + f.ordner + "'" : "");
            std::vector<Indexwert> nach;
            if (f.nach) {
                struct Schluessel {
                    std::int64_t r, k, u;
                    std::string id;
                };
                auto a = v.vorbereiten_einmalig("SELECT r, k, u, id FROM m WHERE rowid = ?1");
                ASSERT_TRUE(a);
                auto schluessel = a->binden(*f.nach).erste(
                    [](const Zeile& z) -> std::expected<Schluessel, StoreError> {
                        return Schluessel{*z.i64(0), *z.i64(1), *z.i64(2), *z.text(3)};
                    });
                ASSERT_TRUE(schluessel && *schluessel);
                const auto& [r, k, u, id] = **schluessel;
                nach_id = id;
                // Another id beside the same times: the compare goes down to the id.
                if (f.andere_id) nach_id.back() = nach_id.back() == '9' ? '0' : '9';
                nach = {r, k, u, std::string_view(nach_id)};
                bedingung += " AND (r, k, u, id) < (" + std::to_string(r) + ", " +
                             std::to_string(k) + ", " + std::to_string(u) + ", '" + nach_id + "')";
            }
            const auto seite =
                zeilen(v, "SELECT rowid FROM m INDEXED BY " + std::string(ix.name) + bedingung +
                              " ORDER BY " + ix.ordnung + " LIMIT " + std::to_string(f.eintraege));
            // Where the folder's entries end, and where the page starts.
            const auto ende = static_cast<std::size_t>(zahl(
                v, "SELECT count(*) FROM m WHERE account < '" + f.konto + "'" +
                       (ix.mit_ordner
                            ? " OR (account = '" + f.konto + "' AND folder <= '" + f.ordner + "')"
                            : " OR account = '" + f.konto + "'")));
            const auto ab = seite.empty() ? ende : stelle.at(seite.front());
            ASSERT_EQ(seite.size(), std::min(f.eintraege, ende - ab));
            // The scan reads the entry after the page's last to see the folder end.
            const auto bis = std::min({ab + f.eintraege, ende + 1, alle.size()});
            std::vector<std::uint32_t> erwartet{ab >= karte.blatt.size() ? karte.davor.back()
                                                : karte.blatt[ab]        ? karte.blatt[ab]
                                                                         : karte.davor[ab]};
            for (auto k = ab; k < bis; ++k)
                if (karte.blatt[k] && karte.blatt[k] != erwartet.back())
                    erwartet.push_back(karte.blatt[k]);
            EXPECT_EQ(indexblaetter(d.fd, seitengroesse, wurzel, {gleich, nach}, f.eintraege),
                      erwartet);
            // The rows of the same walk are the page's, in its order.
            std::vector<std::int64_t> gefunden{-1};
            EXPECT_EQ(
                indexblaetter(d.fd, seitengroesse, wurzel, {gleich, nach}, f.eintraege, &gefunden),
                erwartet);
            EXPECT_EQ(gefunden, seite);
        }
    }
}

// Pages that are no index where the index should be give nothing; a table's pages, a page past
// the end, no page, no entries asked for.
TEST(Vorauslesen, IndexblaetterFremderSeiten) {
    platform::test::Testordner ordner;
    auto v = liste(ordner / "a.db");
    const auto seitengroesse = static_cast<std::uint32_t>(zahl(v, "PRAGMA page_size"));
    const auto seiten = static_cast<std::uint32_t>(zahl(v, "PRAGMA page_count"));
    const auto wurzel = [&](const char* name) {
        return static_cast<std::uint32_t>(
            zahl(v, std::string("SELECT rootpage FROM sqlite_schema WHERE name = '") + name + "'"));
    };
    const std::string_view konto = "a";
    const std::vector<Indexwert> gleich{konto};
    struct Fall {
        const char* name;
        std::uint32_t wurzel;
        std::size_t eintraege;
    };
    const Fall faelle[] = {{"Tabelle statt Index", wurzel("m"), 10},
                           {"Schema auf Seite 1", 1, 10},
                           {"hinter dem Ende", seiten + 1, 10},
                           {"keine Seite", 0, 10},
                           {"nichts verlangt", wurzel("ik"), 0}};
    const Datei d(ordner / "a.db");
    for (const auto& f : faelle) {
        std::vector<std::int64_t> gefunden{-1};
        EXPECT_EQ(
            indexblaetter(d.fd, seitengroesse, f.wurzel, {gleich, {}}, f.eintraege, &gefunden),
            std::vector<std::uint32_t>{})
            << f.name;
        EXPECT_EQ(gefunden, std::vector<std::int64_t>{}) << f.name;
    }
}

// Entries too long for their page keep their row on an overflow page, which the walk does not
// read: it finds the leaves and answers no rows, whether such an entry is among the first of the
// scan, on an interior page or among the last.
TEST(Vorauslesen, IndexzeilenNurWennJedeAufIhrerSeiteSteht) {
    struct Fall {
        const char* name;
        const char* lang;  // which entries have a long id
        bool zeilen;
    };
    const Fall faelle[] = {{"keine lang", "0", true},
                           {"die neueste", "i = 600", false},
                           {"jede dreissigste", "i % 30 = 0", false},
                           {"die aelteste", "i = 1", false}};
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        platform::test::Testordner ordner;
        auto v = Verbindung::oeffnen(ordner / "a.db");
        ASSERT_TRUE(v) << v.error().text();
        ASSERT_TRUE(v->stapel(
            "CREATE TABLE m (account TEXT, folder TEXT, r INTEGER, id TEXT); CREATE INDEX io ON "
            "m(account, folder, r DESC, id DESC)"));
        ASSERT_TRUE(v->stapel(
            std::string("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < "
                        "600) INSERT INTO m SELECT 'a', 'INBOX', i, CASE WHEN ") +
            f.lang + " THEN printf('%03000d', i) ELSE printf('%0171d', i) END FROM n"));
        const auto seitengroesse = static_cast<std::uint32_t>(zahl(*v, "PRAGMA page_size"));
        const auto wurzel = static_cast<std::uint32_t>(
            zahl(*v, "SELECT rootpage FROM sqlite_schema WHERE name = 'io'"));
        const auto seite =
            zeilen(*v,
                   "SELECT rowid FROM m INDEXED BY io WHERE account = 'a' AND folder = "
                   "'INBOX' ORDER BY r DESC, id DESC LIMIT 1000");
        ASSERT_EQ(seite.size(), 600u);
        const Datei d(ordner / "a.db");
        const std::vector<Indexwert> gleich{std::string_view("a"), std::string_view("INBOX")};
        std::vector<std::int64_t> gefunden;
        EXPECT_FALSE(
            indexblaetter(d.fd, seitengroesse, wurzel, {gleich, {}}, 1000, &gefunden).empty());
        EXPECT_EQ(gefunden, f.zeilen ? seite : std::vector<std::int64_t>{});
    }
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
    core::test::abwarten_bis([&] { return im_cache(d, groesse, seitengroesse, blaetter); },
                             "die Blätter der Tabelle im Cache");
}

// On a file the system has not cached, the leaves of the index entries a page scans come into
// its cache, the index found by its name.
TEST(Vorauslesen, DieIndexblaetterKommenInDenCache) {
    platform::test::Testordner ordner;
    auto v = liste(ordner / "a.db");
    const auto seitengroesse = static_cast<std::uint32_t>(zahl(v, "PRAGMA page_size"));
    const auto groesse = static_cast<std::size_t>(zahl(v, "PRAGMA page_count")) * seitengroesse;
    const auto wurzel =
        static_cast<std::uint32_t>(zahl(v, "SELECT rootpage FROM sqlite_schema WHERE name = 'io'"));
    const std::vector<Indexwert> gleich{std::string_view("a"), std::string_view("Archiv")};
    const Datei d(ordner / "a.db");
    const auto blaetter = indexblaetter(d.fd, seitengroesse, wurzel, {gleich, {}}, 1000);
    ASSERT_GT(blaetter.size(), 50u);
    ASSERT_EQ(::fsync(d.fd), 0);
    ASSERT_EQ(::posix_fadvise(d.fd, 0, 0, POSIX_FADV_DONTNEED), 0);
    if (im_cache(d, groesse, seitengroesse, {blaetter.back()}))
        GTEST_SKIP() << "the system keeps the file's pages (a file system in memory)";
    (void)index_vorauslesen(v, "io", {gleich, {}}, 1000);
    core::test::abwarten_bis([&] { return im_cache(d, groesse, seitengroesse, blaetter); },
                             "die Blätter des Index im Cache");
}

// A list's read-ahead taken from its connection and run on another thread brings into the
// cache the index leaves and the table leaves of the very rows SQLite's scan reads, every
// piece's, and counts the rows it asked for; it is taken only from a connection to a file, for
// a table and index that are there.
TEST(Vorauslesen, ListenvorlaufBringtDieZeilenDerSeiteInDenCache) {
    platform::test::Testordner ordner;
    auto v = liste(ordner / "a.db");
    auto speicher = Verbindung::oeffnen(":memory:");
    ASSERT_TRUE(speicher);
    ASSERT_TRUE(speicher->stapel("CREATE TABLE m (x); CREATE INDEX io ON m(x)"));
    EXPECT_FALSE(Listenvorlauf::vorbereiten(*speicher, "m", "io"));
    EXPECT_FALSE(Listenvorlauf::vorbereiten(v, "m", "fehlt"));
    EXPECT_FALSE(Listenvorlauf::vorbereiten(v, "fehlt", "io"));
    const auto vorlauf = Listenvorlauf::vorbereiten(v, "m", "io");
    ASSERT_TRUE(vorlauf);

    const auto seitengroesse = static_cast<std::uint32_t>(zahl(v, "PRAGMA page_size"));
    const auto groesse = static_cast<std::size_t>(zahl(v, "PRAGMA page_count")) * seitengroesse;
    const auto wurzel = [&](std::string_view name) {
        return static_cast<std::uint32_t>(
            zahl(v, "SELECT rootpage FROM sqlite_schema WHERE name = '" + std::string(name) + "'"));
    };
    auto scan = v.vorbereiten_einmalig(
        "SELECT rowid FROM m INDEXED BY io WHERE account = 'a' AND folder = 'INBOX' ORDER BY r "
        "DESC, k DESC, u DESC, id DESC LIMIT 3000");
    ASSERT_TRUE(scan);
    auto zeilen = scan->alle([](const Zeile& z) { return z.i64(0); });
    ASSERT_TRUE(zeilen);
    ASSERT_EQ(zeilen->size(), 3000u);
    std::ranges::sort(*zeilen);
    const std::vector<Indexwert> gleich{std::string_view("a"), std::string_view("INBOX")};
    const Datei d(ordner / "a.db");
    auto blaetter = tabellenblaetter(d.fd, seitengroesse, wurzel("m"), *zeilen);
    const auto indexseiten = indexblaetter(d.fd, seitengroesse, wurzel("io"), {gleich, {}}, 3000);
    ASSERT_GT(indexseiten.size(), 50u);
    blaetter.insert(blaetter.end(), indexseiten.begin(), indexseiten.end());
    ASSERT_EQ(::fsync(d.fd), 0);
    ASSERT_EQ(::posix_fadvise(d.fd, 0, 0, POSIX_FADV_DONTNEED), 0);
    if (im_cache(d, groesse, seitengroesse, {blaetter.back()}))
        GTEST_SKIP() << "the system keeps the file's pages (a file system in memory)";
    std::atomic<std::size_t> gefragt{0};
    std::thread([&] { vorlauf->laufen({gleich, {}}, 3000, 1000, &gefragt); }).join();
    EXPECT_EQ(gefragt.load(), 3000u);
    // A folder with fewer entries than asked: the count says how many were asked for.
    const std::vector<Indexwert> klein{std::string_view("a"), std::string_view("Sent")};
    std::atomic<std::size_t> wenige{0};
    vorlauf->laufen({klein, {}}, 5000, 1000, &wenige);
    EXPECT_EQ(static_cast<std::int64_t>(wenige.load()),
              zahl(v, "SELECT count(*) FROM m WHERE account = 'a' AND folder = 'Sent'"));
    core::test::abwarten_bis([&] { return im_cache(d, groesse, seitengroesse, blaetter); },
                             "die Blätter der Seite im Cache");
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
