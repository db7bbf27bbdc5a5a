#include "store/mail/volltext.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/testdata/abwarten.hpp"
#include "platform/testdata/testordner.hpp"
#include "store/ablageschaden.hpp"
#include "store/leser.hpp"
#include "store/mail/fts_suche.hpp"
#include "store/mail/nachrichten.hpp"
#include "store/test_speicher.hpp"
#include "store/testdata/beschaedigung.hpp"

namespace kelvo::store {
namespace {

namespace fs = std::filesystem;
using test::fts_stimmt;
using test::sql;
using test::zahl;

constexpr int kMails = 60;

Store oeffnen(const fs::path& ordner) {
    auto s = store_open_in_data_dir(ordner);
    EXPECT_TRUE(s) << s.error().text();
    return std::move(*s);
}

void fuellen(Store& s, const std::string& wort) {
    sql(s, "INSERT OR IGNORE INTO accounts VALUES ('a', 'A', 'a@x.de', 'graph')");
    for (int i = 0; i < kMails; ++i) {
        auto m = test::nachricht("m" + std::to_string(i), 1000 + i);
        // Long enough that the index's copy of the columns fills pages of its own.
        m.body_text = wort + " Nummer" + std::to_string(i) + " " + std::string(500, 'x');
        ASSERT_TRUE(store_upsert_message(s, m));
    }
}

void nachziehen(Store& s) {
    for (;;) {
        auto rest = store_volltext_anwenden(s, 1000, true);
        ASSERT_TRUE(rest) << rest.error().text();
        if (*rest == 0) return;
    }
}

std::uint64_t knoten(const fs::path& datei) {
    struct stat st {};
    EXPECT_EQ(::stat(datei.c_str(), &st), 0) << datei;
    return st.st_ino;
}

// The database files set aside (each with its log beside it).
std::vector<fs::path> beiseite(const fs::path& ordner) {
    std::vector<fs::path> dateien;
    std::error_code f;
    for (const auto& e : fs::directory_iterator(ordner / "beschaedigt", f))
        if (e.path().extension() == ".db") dateien.push_back(e.path().filename());
    return dateien;
}

// What meets the damage: a search on the reader, or the index thread applying changed rows.
using Treffen =
    std::function<std::expected<std::int64_t, StoreError>(Store& leser, Store& schreiber)>;

std::expected<std::int64_t, StoreError> suchen(Store& leser, Store&) {
    auto t = store_search_mail(leser, "rechnung", Suchbereich::alles(), {}, 100, false);
    if (!t) return std::unexpected(std::move(t.error()));
    return static_cast<std::int64_t>(t->size());
}

struct Indexschaden {
    const char* name;
    // Done to volltext.db while every connection stays open.
    std::function<void(const fs::path& index)> beschaedigen;
    Treffen treffen;
};

void PrintTo(const Indexschaden& f, std::ostream* aus) { *aus << f.name; }

class VolltextSchaden : public ::testing::TestWithParam<Indexschaden> {
  protected:
    void TearDown() override {
        ablageschaden_beobachten(nullptr);
        ablageschaden_vergessen();
    }
};

// Damage inside volltext.db met while the store runs is the index's own: SQLite's error names
// no file, yet neither is tarvex.db marked (its mail would be fetched again) nor its writes
// refused; the index file goes aside, every row is noted again and the next search finds all.
TEST_P(VolltextSchaden, NurDerIndexGehtBeiseiteUndEntstehtNeu) {
    const auto& fall = GetParam();
    platform::test::Testordner ordner;
    const fs::path ablage = ordner / "tarvex.db";
    const fs::path index = ordner / "volltext.db";
    std::vector<fs::path> gemeldet;
    ablageschaden_beobachten([&](const fs::path& p) { gemeldet.push_back(p); });
    auto schreiber = oeffnen(ordner.pfad());
    fuellen(schreiber, "Rechnung");
    nachziehen(schreiber);
    auto leser = store_leser_oeffnen(ordner.pfad(), Leserort::datenordner);
    ASSERT_TRUE(leser);
    ASSERT_EQ(*suchen(*leser, schreiber), kMails);
    // The pages in the file itself, where the damage is done.
    sql(schreiber, "PRAGMA volltext.wal_checkpoint(TRUNCATE)");
    const auto ablage_knoten = knoten(ablage);

    fall.beschaedigen(index);
    const std::string kaputt = test::dateiinhalt(index);
    // Pages read before the damage are read again from the file.
    sql(*leser, "PRAGMA shrink_memory");
    sql(schreiber, "PRAGMA shrink_memory");

    auto r = fall.treffen(*leser, schreiber);
    EXPECT_FALSE(ablageschaden_bekannt(ablage));
    EXPECT_FALSE(schreiber.db().beschaedigt());
    ASSERT_TRUE(r) << r.error().text();
    EXPECT_EQ(knoten(ablage), ablage_knoten);
    for (const auto& p : gemeldet) EXPECT_NE(p.filename(), "tarvex.db");
    ASSERT_EQ(beiseite(ordner.pfad()).size(), 1u);
    const auto weg = ordner / "beschaedigt" / beiseite(ordner.pfad()).front();
    EXPECT_TRUE(weg.filename().string().starts_with("volltext-")) << weg;
    EXPECT_EQ(test::dateiinhalt(weg), kaputt);
    EXPECT_NE(knoten(index), knoten(weg));

    // tarvex.db takes writes as before; both connections search the new index.
    EXPECT_TRUE(store_set_meta(schreiber, "nach_dem_schaden", "1"));
    nachziehen(schreiber);
    EXPECT_EQ(*suchen(schreiber, schreiber), kMails);
    EXPECT_EQ(*suchen(*leser, schreiber), kMails);
    EXPECT_EQ(*store_count_fts_rueckstand(*leser), 0);
    EXPECT_TRUE(fts_stimmt(schreiber));
    EXPECT_EQ(beiseite(ordner.pfad()).size(), 1u);
}

// A store whose index holds the mails, and the index file marked damaged and made anew on a
// connection as a search or the index thread that meets the damage does it.
class VolltextErneuertImStapel : public ::testing::Test {
  protected:
    void SetUp() override {
        ablageschaden_vergessen();
        fuellen(schreiber, "Rechnung");
        nachziehen(schreiber);
    }
    void TearDown() override { ablageschaden_vergessen(); }

    void erneuern(Store& erneuerer) {
        struct stat st {};
        ASSERT_EQ(::stat(index.c_str(), &st), 0);
        ablageschaden_melden(
            index, {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)});
        auto neu = store_volltext_erneuern(erneuerer);
        ASSERT_TRUE(neu) << neu.error().text();
        EXPECT_TRUE(*neu);
    }

    platform::test::Testordner ordner;
    const fs::path index = ordner / "volltext.db";
    Store schreiber = oeffnen(ordner.pfad());
};

// A batch already past its look for a moved file waits for the index file's lock while another
// connection sets the file aside and notes every row anew for the new one: those notes are the
// new file's. Applied to the file set aside, they left tarvex.db with it, and the new index
// stayed empty with nothing waiting.
TEST_F(VolltextErneuertImStapel, DieNeuenNotizenBleibenFuerDenNeuenIndex) {
    auto halter = oeffnen(ordner.pfad());
    auto erneuerer = oeffnen(ordner.pfad());
    // Something waits, so that the batch begins its transaction.
    sql(schreiber, "UPDATE messages SET subject = 'neu' WHERE rowid = 1");
    auto r = test::gegen_gehaltene_sperre(
        halter, "UPDATE volltext.stand SET value = value WHERE key = 'bis'",
        [&] { return store_volltext_anwenden(schreiber, 1000, true); },
        [&] { erneuern(erneuerer); });
    EXPECT_FALSE(r.has_value());
    nachziehen(schreiber);
    EXPECT_EQ(*suchen(erneuerer, schreiber), kMails);
    EXPECT_EQ(*suchen(schreiber, schreiber), kMails);
    EXPECT_EQ(zahl(schreiber, "SELECT count(*) FROM volltext_notizen"), 0);
    EXPECT_TRUE(fts_stimmt(schreiber));
}

// The copy of the index file's log beside the index thread follows the file attached now: once
// the damaged file went aside and a new one took its path on the same connection, the copy went
// on with the file set aside, and the new file's log was left to grow to the thread's own
// 128 MB before anything copied it.
TEST_F(VolltextErneuertImStapel, DieKopieDesLogsFolgtDemNeuenIndex) {
    Volltextlog log;
    log.nachfuehren(schreiber);
    ASSERT_NO_FATAL_FAILURE(erneuern(schreiber));
    log.nachfuehren(schreiber);
    sql(schreiber, "CREATE TABLE volltext.ballast (b BLOB)");
    sql(schreiber, "PRAGMA volltext.wal_checkpoint(TRUNCATE)");
    const auto vorher = fs::file_size(index);
    const auto seite = zahl(schreiber, "PRAGMA volltext.page_size");
    // Some 2,000 pages of log: past the 1,000 from which the copy goes on, far below the count
    // at which the thread copies itself.
    for (int i = 0; i < 250; ++i)
        sql(schreiber,
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 16) INSERT "
            "INTO volltext.ballast SELECT randomblob(" +
                std::to_string(seite / 2) + ") FROM n");
    // The copy runs on its own thread: until it copied into the new file.
    core::test::abwarten_bis([&] { return fs::file_size(index) > vorher; },
                             "die Kopie des Logs in den neuen Index");
    EXPECT_GT(fs::file_size(index), vorher) << "das Log des neuen Index blieb ungesichert";
    log.beenden(schreiber);
    EXPECT_EQ(zahl(schreiber, "SELECT count(*) FROM volltext.ballast"), 250 * 16);
}

// Two connections build the index file set aside anew at once (in the program: the search that
// met the damage and the index thread, each following to the new file): the second notes every
// row between the first's two transactions, the first builds the file, and the index thread
// applies those notes and removes them. Where the second then emptied the file again, the index
// stayed empty with nothing waiting, and no search found a mail any more.
TEST_F(VolltextErneuertImStapel, ZweiNeubauerLassenDenIndexVoll) {
    auto erster = oeffnen(ordner.pfad());
    auto zweiter = oeffnen(ordner.pfad());
    bool einmal = false;
    detail::volltext_zwischen_den_aufbauschritten([&] {
        if (std::exchange(einmal, true)) return;
        // On a thread of its own, as in the program.
        std::thread([&] {
            auto neu = store_volltext_erneuern(erster);
            ASSERT_TRUE(neu) << neu.error().text();
            nachziehen(schreiber);
        }).join();
    });
    erneuern(zweiter);
    detail::volltext_zwischen_den_aufbauschritten(nullptr);
    ASSERT_TRUE(einmal);
    nachziehen(schreiber);
    for (Store* s : {&zweiter, &erster, &schreiber}) EXPECT_EQ(*suchen(*s, schreiber), kMails);
    EXPECT_EQ(zahl(schreiber, "SELECT count(*) FROM volltext_notizen"), 0);
    EXPECT_TRUE(fts_stimmt(schreiber));
    EXPECT_EQ(beiseite(ordner.pfad()).size(), 1u);
}

// A leaf page of one of the index file's tables overwritten with zeros.
std::function<void(const fs::path&)> seite_nullen(const char* tabelle) {
    return [tabelle](const fs::path& index) { test::tabellenseite_nullen(index, tabelle); };
}

INSTANTIATE_TEST_SUITE_P(
    Faelle, VolltextSchaden,
    ::testing::Values(
        Indexschaden{"Spaltenkopie_Suche", seite_nullen("inhalt"), suchen},
        Indexschaden{"Indexsegment_Suche", seite_nullen("mail_fts_data"), suchen},
        // The b-tree intact, the full-text structure record garbled: FTS5's own error.
        Indexschaden{"Indexstruktur_Suche",
                     [](const fs::path& index) {
                         auto v = Verbindung::oeffnen(index);
                         ASSERT_TRUE(v);
                         ASSERT_TRUE(
                             v->stapel("UPDATE mail_fts_data SET block = substr(block, 1, 7) "
                                       "WHERE id = 10"));
                     },
                     suchen},
        // The thread's delete of a changed row's old terms reads the damaged copy.
        Indexschaden{"Spaltenkopie_Indexfaden", seite_nullen("inhalt"),
                     [](Store& leser, Store& schreiber) -> std::expected<std::int64_t, StoreError> {
                         sql(schreiber, "UPDATE messages SET subject = 'neu'");
                         for (int runde = 0; runde < 3; ++runde)
                             if (auto r = store_volltext_anwenden(schreiber, 1000, true); r) break;
                         return suchen(leser, schreiber);
                     }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kelvo::store
