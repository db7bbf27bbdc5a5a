#include "app/abgleich/fts_nachtragen.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <optional>
#include <thread>
#include <vector>

#include "core/testdata/abwarten.hpp"
#include "platform/testdata/testordner.hpp"
#include "store/ablageschaden.hpp"
#include "store/mail/fts_suche.hpp"
#include "store/mail/nachrichten.hpp"
#include "store/mail/test_volltext.hpp"
#include "store/sqlite.hpp"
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
    t.vor_dem_mergen = 0ms;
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
    // The thread's connection to a file in `ordner` (as `leser`) and a further one beside it.
    std::optional<store::Store> mit_datei(const platform::test::Testordner& ordner) {
        auto eigene = store::store_open_in_data_dir(ordner.pfad());
        auto weitere = store::store_open_in_data_dir(ordner.pfad());
        EXPECT_TRUE(eigene && weitere);
        if (!eigene || !weitere) return std::nullopt;
        leser = std::make_unique<core::Gesperrt<store::Store>>(std::in_place, std::move(*eigene));
        return std::move(*weitere);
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
    auto schreiber = mit_datei(ordner);
    ASSERT_TRUE(schreiber);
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
        core::test::abwarten_bis(
            [&] { return *store::store_count_fts_rueckstand(*schreiber) == 0; },
            "der Faden wendet die Notiz an", 1ms);
        EXPECT_EQ(zaehlen(f.suche), f.treffer);
    }
    faden.request_stop();
    faden.join();
    EXPECT_EQ(*hinweis_lesen(hinweis), std::nullopt);
}

// A backlog the thread applies in many batches is merged once nothing waits (the batches only
// add segments), and the merged index finds every mail it found before.
TEST_F(Nachtrag, MergtDieSegmenteDerStapelWennNichtsMehrWartet) {
    platform::test::Testordner ordner;
    auto schreiber = mit_datei(ordner);
    ASSERT_TRUE(schreiber);
    ASSERT_TRUE(schreiber->db().stapel(
        "INSERT INTO accounts VALUES ('a', 'A', 'a@x', 'g'); WITH RECURSIVE n(i) AS (SELECT 0 "
        "UNION ALL SELECT i + 1 FROM n WHERE i < 399) INSERT INTO messages (id, account, folder, "
        "thread, from_email, subject, received_at) SELECT 'm' || i, 'a', 'inbox', 't', 'x@y', "
        "'Quittung Nummer' || i || ' Rechnung' || (i % 7), i FROM n"));
    const auto zahl = [&](const char* sql) -> std::int64_t {
        auto a = schreiber->db().vorbereiten(sql);
        if (!a) return -1;
        auto n = a->erste([](const store::Zeile& z) { return z.i64(0); });
        return n && *n ? **n : -1;
    };
    NachtragTakt takt;
    takt.stapel = 10;
    takt.ruhe = std::chrono::hours(1);
    std::vector<std::int64_t> segmente;
    {
        std::jthread faden(
            [&](std::stop_token stop) { fts_nachtragen_aufgabe(stop, *leser, hinweis, takt); });
        core::test::abwarten_bis(
            [&] {
                const auto n = zahl("SELECT count(DISTINCT segid) FROM volltext.mail_fts_idx");
                if (segmente.empty() || segmente.back() != n) segmente.push_back(n);
                return *store::store_count_fts_rueckstand(*schreiber) == 0 && n < 16;
            },
            "der Rückstand angewandt und die Segmente gemergt", 1ms);
    }
    ASSERT_EQ(*store::store_count_fts_rueckstand(*schreiber), 0);
    EXPECT_LT(segmente.back(), 16) << testing::PrintToString(segmente);
    EXPECT_EQ(zahl("SELECT count(*) FROM mail_fts WHERE mail_fts MATCH 'quittung'"), 400);
    EXPECT_EQ(zahl("SELECT count(*) FROM mail_fts WHERE mail_fts MATCH 'rechnung3'"), 57);
    EXPECT_EQ(zahl("SELECT count(*) FROM mail_fts WHERE mail_fts MATCH 'nummer399'"), 1);
    EXPECT_TRUE(store::test::fts_stimmt(*schreiber));
    EXPECT_EQ(*hinweis_lesen(hinweis), std::nullopt);
}

// While the thread's steps succeed, a search on another connection leaves what waits to it: the
// search (on the interface's thread, for the search command) answers from the index as it
// stands instead of applying the notes itself, and the thread's batch makes the mail found.
TEST_F(Nachtrag, SucheUeberlaesstDemLaufendenFadenDieNotizen) {
    platform::test::Testordner ordner;
    auto suchende = mit_datei(ordner);
    ASSERT_TRUE(suchende);
    const auto gefunden = [&](const char* wort) {
        auto n =
            store::store_count_mail_search_hits(*suchende, wort, store::Suchbereich::alles(), {});
        EXPECT_TRUE(n) << n.error().text();
        return n ? *n : -1;
    };
    std::stop_source stop;
    std::int64_t vorher = -1, offen = -1;
    int schritte = 0;
    const auto echt = fts_schritt(100);
    fts_nachtragen_aufgabe(stop.get_token(), *leser, hinweis, schnell(),
                           [&](store::Store& s) -> std::expected<std::int64_t, std::string> {
                               // The mail and the search come after the thread's first step,
                               // before its next batch.
                               if (++schritte == 2) {
                                   EXPECT_TRUE(suchende->db().stapel(
                                       "INSERT INTO accounts VALUES ('a', 'A', 'a@x', 'g'); "
                                       "INSERT INTO messages (id, account, folder, thread, "
                                       "from_email, subject, received_at) VALUES ('m', 'a', "
                                       "'inbox', 't', 'x@y', 'Quittung', 1)"));
                                   vorher = gefunden("quittung");
                                   offen = *store::store_count_fts_rueckstand(*suchende);
                               }
                               auto rest = echt(s);
                               if (schritte >= 2 && rest && *rest == 0) stop.request_stop();
                               return rest;
                           });
    EXPECT_EQ(vorher, 0);
    EXPECT_EQ(offen, 1);
    EXPECT_EQ(gefunden("quittung"), 1);
    // Once the thread ended, a search catches up itself again.
    ASSERT_TRUE(suchende->db().stapel("UPDATE messages SET subject = 'Mahnung' WHERE id = 'm'"));
    EXPECT_EQ(gefunden("mahnung"), 1);
}

// Damage of the index file while the thread runs, met by a search: the search sets the file
// aside, builds a new one from the rows and finds every mail in it at once, whether the thread
// met the damage first (its step failed, and it waits before the next) or sleeps before a step
// on the file set aside. Left to that thread, the new index stayed empty until its next step
// that succeeded, long after the search.
TEST_F(Nachtrag, SucheNachSchadenFindetImNeuenIndexAlles) {
    constexpr std::int64_t kMails = 40;
    for (const bool faden_zuerst : {true, false}) {
        SCOPED_TRACE(faden_zuerst ? "der Faden traf den Schaden zuerst" : "die Suche zuerst");
        store::ablageschaden_vergessen();
        platform::test::Testordner ordner;
        auto suchende = mit_datei(ordner);
        ASSERT_TRUE(suchende);
        ASSERT_TRUE(suchende->db().stapel("INSERT INTO accounts VALUES ('a', 'A', 'a@x', 'g')"));
        for (std::int64_t i = 0; i < kMails; ++i)
            ASSERT_TRUE(suchende->db().ausfuehren(
                "INSERT INTO messages (id, account, folder, thread, from_email, subject, "
                "received_at) VALUES (?1, 'a', 'inbox', 't', 'x@y', 'Rechnung', 1)",
                "m" + std::to_string(i)));
        const auto gefunden = [&] {
            auto n = store::store_count_mail_search_hits(*suchende, "rechnung",
                                                         store::Suchbereich::alles(), {});
            EXPECT_TRUE(n) << n.error().text();
            return n ? *n : -1;
        };
        // Only a commit or the end wakes the thread, and a failed step is its last here.
        NachtragTakt takt;
        takt.ruhe = std::chrono::hours(1);
        takt.nach_fehler = std::chrono::hours(1);
        std::atomic<int> fehler{0};
        std::atomic<bool> anhalten{false};
        std::atomic<bool> weiter{false};
        const auto echt = fts_schritt(100);
        std::jthread faden([&](std::stop_token stop) {
            fts_nachtragen_aufgabe(
                stop, *leser, hinweis, takt,
                [&](store::Store& s) -> std::expected<std::int64_t, std::string> {
                    while (anhalten && !weiter) std::this_thread::sleep_for(1ms);
                    auto rest = echt(s);
                    if (!rest) ++fehler;
                    return rest;
                });
        });
        core::test::abwarten_bis([&] { return *store::store_count_fts_rueckstand(*suchende) == 0; },
                                 "der Faden wendet die Mails an", 1ms);
        anhalten = !faden_zuerst;
        {
            // FTS5's structure record cut short, in a commit every connection reads anew.
            auto v = store::Verbindung::oeffnen(ordner / "volltext.db");
            ASSERT_TRUE(v);
            ASSERT_TRUE(v->stapel("PRAGMA busy_timeout = 5000"));
            ASSERT_TRUE(
                v->stapel("UPDATE mail_fts_data SET block = substr(block, 1, 7) WHERE id = 10"));
        }
        if (faden_zuerst) {
            // A changed row: the thread's batch reads the damaged record.
            ASSERT_TRUE(suchende->db().stapel(
                "UPDATE messages SET subject = 'Rechnung neu' WHERE id = 'm0'"));
            core::test::abwarten_bis([&] { return fehler > 0; }, "der Faden trifft den Schaden",
                                     1ms);
        }
        EXPECT_EQ(gefunden(), kMails);
        EXPECT_EQ(*store::store_count_fts_rueckstand(*suchende), 0);
        weiter = true;
        faden.request_stop();
        faden.join();
        EXPECT_EQ(gefunden(), kMails);
        leser.reset();
    }
    store::ablageschaden_vergessen();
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
