// The first sync of a large folder over the real standard-account provider
// and a real Dovecot: between two transactions of the folder's step the pass
// lets a holder waiting for the core go first, and a pass killed there leaves
// a state that the next one completes.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/konten/konten.hpp"
#include "app/konten/testdata/grosser_ordner.hpp"
#include "app/laufzeit/testdata/test_kern.hpp"
#include "store/store.hpp"
#include "store/test_speicher.hpp"

namespace kelvo::app {
namespace {

constexpr int kMails = test::kGrosseOrdnerMails;

// What a holder that waited for the core found once it had it.
struct Zugriffsbild {
    std::int64_t gespeichert = -1;
    std::int64_t fertig = -1;  // INBOX marked complete
};

Zugriffsbild ansehen(Kern& kern) {
    auto& s = kern.haupt.speicher;
    return {store::test::zahl(s, "SELECT count(*) FROM messages WHERE folder='INBOX'"),
            store::test::zahl(s,
                              "SELECT count(*) FROM sync_state WHERE collection='INBOX' AND "
                              "completed_at IS NOT NULL")};
}

// Waits until a pass holds the core, then asks for it as a command does;
// `dann` runs with the core held.
template <class F>
std::jthread wartend_anfragen(core::Gesperrt<Kernzustand>& kern, F dann) {
    return std::jthread([&kern, dann] {
        for (;;) {
            auto frei = kern.versuchen();
            if (!frei) break;
            frei.reset();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        auto z = kern.versuchen_bis(std::chrono::milliseconds(2), std::chrono::minutes(5));
        ASSERT_TRUE(z && *z) << "kein Zugriff auf den Kern";
        dann((***z).api);
    });
}

using test::GrosserOrdner;

// A command that asks for the core while the first sync works through one
// large folder is served between two of its transactions, not after the
// folder; the pass then goes on and brings every mail of the server once.
TEST_F(GrosserOrdner, EinWartenderKommtMittenImOrdnerDran) {
    Betrieb b = test::betrieb_mit(test::kern_mit(imap()));
    Zugriffsbild bild;
    auto waechter = wartend_anfragen(*b.kern, [&](Kern& k) { bild = ansehen(k); });
    auto r = sync_now(b, nullptr);
    waechter.join();
    ASSERT_TRUE(r) << r.error();
    EXPECT_GT(bild.gespeichert, 0);
    EXPECT_LT(bild.gespeichert, kMails) << "erst nach dem Ordner bedient";
    EXPECT_EQ(bild.fertig, 0);

    auto z = b.kern->sperren();
    ASSERT_TRUE(z);
    auto& s = (**z).api.haupt.speicher;
    EXPECT_EQ(r->upserted, static_cast<std::uint64_t>(kMails));
    EXPECT_EQ(gespeicherte_uids(s), server_uids());
    EXPECT_EQ(ansehen((**z).api).fertig, 1);
}

// Killed while a waiting holder has the core in the middle of the folder, the
// pass leaves what it stored with its state: the next pass over the same file
// completes the folder with nothing lost or doubled.
TEST_F(GrosserOrdner, EinAbbruchMittenImOrdnerVollendetDerNaechsteAbgleich) {
    const auto datei = ordner.pfad() / "tarvex.db";
    {
        auto s = store::store_oeffnen(datei);
        ASSERT_TRUE(s) << s.error().text();
        ASSERT_TRUE(s->db().stapel("INSERT INTO accounts VALUES ('a', 'A', 'a@x.de', 'imap')"));
    }
    const pid_t kind = ::fork();
    if (kind == 0) {
        Betrieb b = test::betrieb_mit(kern_auf(datei));
        auto waechter = wartend_anfragen(*b.kern, [](Kern&) { ::kill(::getpid(), SIGKILL); });
        (void)sync_now(b, nullptr);
        std::_Exit(3);  // the pass ended without serving the waiting holder
    }
    int status = 0;
    ASSERT_EQ(::waitpid(kind, &status, 0), kind);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;

    Betrieb b = test::betrieb_mit(kern_auf(datei));
    {
        auto z = b.kern->sperren();
        ASSERT_TRUE(z);
        const auto bild = ansehen((**z).api);
        EXPECT_GT(bild.gespeichert, 0);
        EXPECT_LT(bild.gespeichert, kMails);
        EXPECT_EQ(bild.fertig, 0);
    }
    auto r = sync_now(b, nullptr);
    ASSERT_TRUE(r) << r.error();
    auto z = b.kern->sperren();
    ASSERT_TRUE(z);
    EXPECT_EQ(gespeicherte_uids((**z).api.haupt.speicher), server_uids());
    EXPECT_EQ(ansehen((**z).api).fertig, 1);
}

}  // namespace
}  // namespace kelvo::app
