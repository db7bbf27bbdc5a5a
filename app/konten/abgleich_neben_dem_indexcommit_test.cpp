// The user's pass beside the drain's index commit, over the real standard-account provider
// and a real Dovecot: the drain prepares a commit under the core and carries it out once it
// let go (holding the index's lock for as long as the engine writes, 100–260 ms at 20,000
// mails); a pass that takes the core meanwhile answers without waiting for that commit.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <thread>

#include "app/konten/konten.hpp"
#include "app/laufzeit/testdata/test_kern.hpp"
#include "core/laufzeit.hpp"
#include "core/testdata/abwarten.hpp"
#include "search/suchindex.hpp"
#include "standards/mail/testdata/postfach.hpp"
#include "store/konten.hpp"
#include "store/store.hpp"
#include "store/test_speicher.hpp"

namespace kelvo::app {
namespace {

constexpr int kMails = 6;

class NebenDemIndexcommit : public mail::test::Postfach {
  public:
    void markieren(const std::string& uids) {
        dovecot.doveadm("flags add -u " + benutzer + " '\\Flagged' mailbox INBOX uid " + uids);
    }
    void neue_ablegen() { ablegen("INBOX", mail::test::testnachricht("Neu", "neu@k")); }

  protected:
    void SetUp() override {
        for (int i = 1; i <= kMails; ++i)
            ablegen("INBOX", mail::test::testnachricht("Nr " + std::to_string(i),
                                                       "n" + std::to_string(i) + "@k"));
    }

    // The program's core: the store and the full-text index in the data folder.
    Betrieb betrieb() {
        const auto daten = ordner.pfad() / "daten";
        {
            auto db = store::store_open_in_data_dir(daten);
            EXPECT_TRUE(db) << db.error().text();
            if (db) {
                EXPECT_TRUE(store::store_add_account(*db, "a", "A", "a@x.de", "imap"));
            }
        }
        auto s = store::store_oeffnen(daten / "tarvex.db");
        EXPECT_TRUE(s) << s.error().text();
        search::Vektoreinstellungen e;
        e.breite = 64;
        auto index = search::suchindex_am_ordner_oeffnen(daten / "index", e);
        EXPECT_TRUE(index) << index.error().text();
        const auto g = mail::test::grosszuegige_grenzen();
        Betrieb b =
            test::betrieb_mit(Kern{"a",
                                   Kontozugang{std::move(*s), adapter(einstellungen(), g, "a")},
                                   {},
                                   std::move(*index),
                                   nullptr,
                                   true});
        if (auto z = b.kern->sperren()) (**z).datenordner = daten;
        return b;
    }

    std::int64_t zahl(Betrieb& b, const std::string& sql) {
        auto z = b.kern->sperren();
        return z ? store::test::zahl((**z).api.haupt.speicher, sql) : -1;
    }
};

struct Aenderung {
    const char* name;
    std::function<void(NebenDemIndexcommit&)> am_server;
    const char* zaehlen;  // the store's rows that show it
    std::int64_t erwartet;
};

void PrintTo(const Aenderung& a, std::ostream* aus) { *aus << a.name; }

class Indexcommit : public NebenDemIndexcommit, public ::testing::WithParamInterface<Aenderung> {};

TEST_P(Indexcommit, DerAbgleichWartetNichtAufDenCommitDesNachlaufs) {
    const auto& fall = GetParam();
    Betrieb b = betrieb();
    core::Laufzeit laufzeit(2);
    auto erster = sync_now(b, &laufzeit);
    ASSERT_TRUE(erster) << erster.error();
    // The drain of the first sync through: its keys left the queue.
    core::test::abwarten_bis([&] { return zahl(b, "SELECT count(*) FROM indexwarte") == 0; },
                             "der Abfluss des ersten Abgleichs");
    // The commit held below stands for the drain's own: the first pass's drain goes, or a step
    // of it would take the core and wait for the held commit, and the pass behind it.
    laufzeit.anhalten();
    core::Laufzeit zweite(2);

    fall.am_server(*this);
    // The drain's commit, prepared under the core and carried out after it let go, as its
    // step leaves it: the index's lock is held until it runs.
    search::Indexschreibung commit;
    {
        auto z = b.kern->sperren();
        ASSERT_TRUE(z);
        commit = search::suchindex_commit_vorbereiten((**z).api.index);
    }
    std::mutex m;
    std::condition_variable cv;
    std::optional<std::expected<SyncErgebnisDto, std::string>> antwort;
    std::jthread pass([&] {
        auto r = sync_now(b, &zweite);
        std::lock_guard l(m);
        antwort = std::move(r);
        cv.notify_all();
    });
    bool vor_dem_commit = false;
    {
        std::unique_lock l(m);
        // A bound only against a pass that waits for the commit; a pass of six mails on
        // loopback answers in milliseconds.
        vor_dem_commit =
            cv.wait_for(l, std::chrono::seconds(60), [&] { return antwort.has_value(); });
    }
    ASSERT_TRUE(commit.ausfuehren());
    pass.join();
    EXPECT_TRUE(vor_dem_commit) << "der Abgleich wartete auf den Commit des Index";
    ASSERT_TRUE(antwort && *antwort) << (antwort ? antwort->error() : "");
    EXPECT_GT((*antwort)->upserted, 0u);
    EXPECT_EQ(zahl(b, fall.zaehlen), fall.erwartet);
    zweite.anhalten();
}

INSTANTIATE_TEST_SUITE_P(
    Aenderungen, Indexcommit,
    ::testing::Values(Aenderung{"Markierungen", [](NebenDemIndexcommit& t) { t.markieren("2,5"); },
                                "SELECT count(*) FROM messages WHERE is_flagged = 1", 2},
                      // The new mail's key goes to the drain's queue again beside the commit.
                      Aenderung{"NeuePost", [](NebenDemIndexcommit& t) { t.neue_ablegen(); },
                                "SELECT count(*) FROM messages WHERE folder = 'INBOX'",
                                kMails + 1}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kelvo::app
