#include "app/abgleich/fts_nachtragen.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "platform/testdata/testordner.hpp"
#include "store/mail/fts_suche.hpp"
#include "store/mail/nachrichten.hpp"
#include "store/mail/test_volltext.hpp"
#include "store/test_synczaehler.hpp"

namespace kelvo::app {
namespace {

using namespace std::chrono_literals;

std::int64_t test_zahl(store::Store& s, const char* sql) {
    auto a = s.db().vorbereiten(sql);
    EXPECT_TRUE(a);
    auto n = a->erste([](const store::Zeile& z) { return z.i64(0); });
    EXPECT_TRUE(n && *n);
    return n && *n ? **n : -1;
}

NachtragTakt schnell() {
    NachtragTakt t;
    t.ruhe = 0ms;
    t.nach_fehler = 0ms;
    return t;
}

class Nachtrag : public ::testing::Test {
  protected:
    void SetUp() override {
        auto s = store::store_open_in_memory();
        ASSERT_TRUE(s);
        leser = std::make_unique<core::Gesperrt<store::Store>>(std::in_place, std::move(*s));
    }
    // Runs the task with a scripted sequence of step results; once it is used up the task
    // is stopped, as the program's end stops it.
    int laufen(std::vector<std::expected<std::int64_t, std::string>> folge) {
        int schritte = 0;
        std::stop_source stop;
        fts_nachtragen_aufgabe(stop.get_token(), *leser, hinweis, schnell(),
                               [&](store::Store&) -> std::expected<std::int64_t, std::string> {
                                   if (schritte >= static_cast<int>(folge.size())) {
                                       stop.request_stop();
                                       return 0;
                                   }
                                   return folge[schritte++];
                               });
        return schritte;
    }
    std::unique_ptr<core::Gesperrt<store::Store>> leser;
    Hinweisfach hinweis;
};

// With nothing to do the task keeps looking, and a note written meanwhile is applied.
TEST_F(Nachtrag, WartetAufNotizenBisZumEnde) {
    // A file: in memory a note is applied as it is written.
    platform::test::Testordner ordner;
    auto datei = store::store_open_in_data_dir(ordner.pfad());
    ASSERT_TRUE(datei);
    leser = std::make_unique<core::Gesperrt<store::Store>>(std::in_place, std::move(*datei));
    std::stop_source stop;
    int leer = 0;
    const auto echt = fts_schritt(100);
    fts_nachtragen_aufgabe(stop.get_token(), *leser, hinweis, schnell(),
                           [&](store::Store& s) -> std::expected<std::int64_t, std::string> {
                               auto rest = echt(s);
                               if (rest && *rest == 0 && ++leer == 2) {
                                   EXPECT_TRUE(s.db().stapel(
                                       "INSERT INTO accounts VALUES ('a', 'A', 'a@x', 'g');"
                                       "INSERT INTO messages (id, account, folder, thread, "
                                       "from_email, subject, received_at) VALUES ('m', 'a', "
                                       "'inbox', 't', 'x@y', 'Quittung', 1)"));
                                   EXPECT_EQ(*store::store_count_fts_rueckstand(s), 1);
                               }
                               if (leer == 3) stop.request_stop();
                               return rest;
                           });
    EXPECT_EQ(leer, 3);
    auto s = leser->sperren();
    EXPECT_EQ(*store::store_count_fts_rueckstand(**s), 0);
    EXPECT_EQ(test_zahl(**s, "SELECT count(*) FROM mail_fts WHERE mail_fts MATCH 'quittung'"), 1);
    EXPECT_EQ(*hinweis_lesen(hinweis), std::nullopt);
}

// Asleep with nothing to do, the thread is woken by another connection's commit, not by a
// look after a time: with a look only every hour, each kind of write is still applied, and the
// program's end stops the sleep.
TEST_F(Nachtrag, EinCommitWecktDenFaden) {
    platform::test::Testordner ordner;
    auto eigene = store::store_open_in_data_dir(ordner.pfad());
    auto schreiber = store::store_open_in_data_dir(ordner.pfad());
    ASSERT_TRUE(eigene && schreiber);
    leser = std::make_unique<core::Gesperrt<store::Store>>(std::in_place, std::move(*eigene));
    ASSERT_TRUE(schreiber->db().stapel("INSERT INTO accounts VALUES ('a', 'A', 'a@x', 'g')"));
    NachtragTakt takt;
    takt.ruhe = std::chrono::hours(1);
    std::jthread faden(
        [&](std::stop_token stop) { fts_nachtragen_aufgabe(stop, *leser, hinweis, takt); });
    struct Fall {
        const char* name;
        const char* sql;
        const char* suche;
        std::int64_t treffer;
    };
    const Fall faelle[] = {
        {"eine Mail in einer Transaktion",
         "BEGIN IMMEDIATE; INSERT INTO messages (id, account, folder, thread, from_email, subject, "
         "received_at) VALUES ('m1', 'a', 'inbox', 't', 'x@y', 'Quittung', 1); COMMIT",
         "quittung", 1},
        {"ein neuer Betreff ohne Transaktion",
         "UPDATE messages SET subject = 'Mahnung' WHERE id = 'm1'", "mahnung", 1},
        {"der alte Betreff ist fort", "SELECT 1", "quittung", 0},
        {"eine Mail geloescht", "DELETE FROM messages WHERE id = 'm1'", "mahnung", 0},
    };
    const auto zaehlen = [&](const char* wort) -> std::int64_t {
        auto a =
            schreiber->db().vorbereiten("SELECT count(*) FROM mail_fts WHERE mail_fts MATCH ?1");
        if (!a) return -1;
        auto n = a->binden(std::string(wort)).erste([](const store::Zeile& z) { return z.i64(0); });
        return n && *n ? **n : -1;
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        ASSERT_TRUE(schreiber->db().stapel(f.sql));
        // Until the thread applied it: nothing else applies notes here.
        const auto ende = std::chrono::steady_clock::now() + 60s;
        while (*store::store_count_fts_rueckstand(*schreiber) != 0 &&
               std::chrono::steady_clock::now() < ende)
            std::this_thread::sleep_for(1ms);
        ASSERT_EQ(*store::store_count_fts_rueckstand(*schreiber), 0);
        EXPECT_EQ(zaehlen(f.suche), f.treffer);
    }
    faden.request_stop();
    faden.join();
    EXPECT_EQ(*hinweis_lesen(hinweis), std::nullopt);
}

TEST_F(Nachtrag, NeunzehnFehlerUndEinErfolgSetzenZurueck) {
    std::vector<std::expected<std::int64_t, std::string>> folge(19,
                                                                std::unexpected(std::string("x")));
    folge.push_back(5);
    for (int i = 0; i < 19; ++i) folge.push_back(std::unexpected(std::string("x")));
    folge.push_back(0);
    EXPECT_EQ(laufen(folge), 40);
    EXPECT_EQ(*hinweis_lesen(hinweis), std::nullopt);
}

TEST_F(Nachtrag, ZwanzigFehlerInFolgeHinterlassenHinweis) {
    hinweis_setzen(hinweis, "alt");
    std::vector<std::expected<std::int64_t, std::string>> folge(
        25, std::unexpected(std::string("Speicher: Datenbankfehler: voll")));
    EXPECT_EQ(laufen(folge), 20);
    EXPECT_EQ(
        *hinweis_lesen(hinweis),
        "Der Volltextindex liess sich nicht aufbauen: Speicher: Datenbankfehler: voll | Ältere "
        "Nachrichten bleiben so lange unauffindbar.");
}

TEST_F(Nachtrag, VergifteterLeserBeendetStill) {
    leser->sperren()->vergiften();
    EXPECT_EQ(laufen({5, 5}), 0);
    EXPECT_EQ(*hinweis_lesen(hinweis), std::nullopt);
}

std::uintmax_t groesse(const std::filesystem::path& datei) {
    std::error_code f;
    const auto n = std::filesystem::file_size(datei, f);
    return f ? 0 : n;
}

// The index thread as the program runs it, over a store a first sync filled (every note
// waiting, past the 1,000 pages of SQLite's own checkpoint): it copies nothing of the index
// file's log into the file itself (a checkpoint syncs the log and the file, on the thread whose
// batches the search waits for), the copy thread beside it does; and a power cut while the
// thread works, or once the notes it applied left tarvex.db, loses no row from the search.
TEST(Indexfaden, KopiertSeinLogNichtSelbstUndVerliertBeimStromausfallNichts) {
    namespace fs = std::filesystem;
    store::test::synczaehler_einschalten();
    constexpr int kMails = 2400, kJe = 400;
    // The copy thread's start: SQLite's own 1,000 pages of log (of 16 KiB).
    constexpr std::uintmax_t kKopieAb = 1000 * (16384 + 24);
    for (const bool mitten : {true, false}) {
        SCOPED_TRACE(mitten ? "nach einer Kopie, mitten im Rückstand"
                            : "nachdem die Notizen gegangen sind");
        platform::test::Testordner ordner;
        const auto nach = ordner.pfad() / "nach";
        store::test::stromausfall_verfolgen();
        auto schreiber = store::store_open_in_data_dir(ordner.pfad());
        auto eigene = store::store_open_in_data_dir(ordner.pfad());
        ASSERT_TRUE(schreiber && eigene);
        ASSERT_TRUE(schreiber->db().stapel("INSERT INTO accounts VALUES ('a', 'A', 'a@x', 'g')"));
        for (int b = 0; b < kMails / kJe; ++b) {
            std::vector<core::Message> stapel;
            for (int i = 0; i < kJe; ++i) {
                const auto nr = std::to_string(b * kJe + i);
                auto m = store::test::nachricht("m" + nr, b * kJe + i);
                m.body_text = "Rechnung Nummer" + nr;
                for (int w = 0; w < 2000; ++w) *m.body_text += " Absatz";
                stapel.push_back(std::move(m));
            }
            // The last one synced, as any durable write after the pass syncs tarvex.db's log.
            auto t = store::Transaktion::beginnen(
                schreiber->db(), store::Transaktion::Art::Immediate,
                b + 1 == kMails / kJe ? store::Transaktion::Sicherung::Voll
                                      : store::Transaktion::Sicherung::Normal);
            ASSERT_TRUE(t);
            ASSERT_TRUE(store::store_upsert_messages_im_ganzen(*schreiber, stapel));
            ASSERT_TRUE(t->commit());
        }
        core::Gesperrt<store::Store> index(std::in_place, std::move(*eigene));
        Hinweisfach hinweis;
        std::stop_source stop;
        bool geschnitten = false;
        std::uint64_t dateisyncs = 0;
        const auto echt = fts_schritt(100);
        std::thread faden([&] {
            fts_nachtragen_aufgabe(
                stop.get_token(), index, hinweis, schnell(),
                [&](store::Store& s) -> std::expected<std::int64_t, std::string> {
                    const auto vorher = store::test::dateisyncs_des_fadens();
                    auto rest = echt(s);
                    dateisyncs += store::test::dateisyncs_des_fadens() - vorher;
                    if (!rest) return rest;
                    const auto kopiert = [&] {
                        return groesse(ordner.pfad() / "volltext.db") >= kKopieAb / 2;
                    };
                    if (mitten && *rest > 0 &&
                        (kopiert() || groesse(ordner.pfad() / "volltext.db-wal") > kKopieAb)) {
                        // Until the copy thread copied the log's first pages into the file.
                        while (!kopiert()) std::this_thread::yield();
                        store::test::stromausfall_abbild(nach);
                        geschnitten = true;
                        stop.request_stop();
                    } else if (*rest == 0 &&
                               store::test::zahl(s, "SELECT count(*) FROM volltext_notizen") == 0) {
                        stop.request_stop();
                    }
                    return rest;
                });
        });
        faden.join();
        EXPECT_EQ(dateisyncs, 0U);
        EXPECT_EQ(geschnitten, mitten);
        if (!mitten) {
            EXPECT_GT(groesse(ordner.pfad() / "volltext.db"), kKopieAb);
            store::test::stromausfall_abbild(nach);
        }
        auto danach = store::store_open_in_data_dir(nach);
        ASSERT_TRUE(danach);
        store::test::nachziehen(*danach);
        EXPECT_EQ(store::test::gefunden(*danach, "rechnung"), kMails);
        EXPECT_EQ(store::test::gefunden(*danach, "nummer2399"), 1);
        EXPECT_TRUE(store::test::fts_stimmt(*danach));
    }
}

}  // namespace
}  // namespace kelvo::app
