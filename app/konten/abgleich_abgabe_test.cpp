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
#include "app/laufzeit/testdata/test_kern.hpp"
#include "standards/mail/mailkennung.hpp"
#include "standards/mail/testdata/postfach.hpp"
#include "store/store.hpp"
#include "store/test_speicher.hpp"

namespace kelvo::app {
namespace {

constexpr int kMails = 3'000;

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

class GrosserOrdner : public mail::test::Postfach {
  protected:
    void SetUp() override {
        std::vector<std::string> mails;
        mails.reserve(kMails);
        for (int i = 1; i <= kMails; ++i)
            mails.push_back(mail::test::testnachricht("Nr " + std::to_string(i),
                                                      "g" + std::to_string(i) + "@k"));
        dovecot.einlegen(benutzer, mails);
    }

    std::shared_ptr<mail::ImapAdapter> imap() {
        mail::Grenzen g;
        g.imap = std::chrono::seconds(60);
        return adapter(einstellungen(), g, "a");
    }

    // The server's UIDs of INBOX, ascending.
    std::vector<std::uint32_t> server_uids() const {
        std::istringstream ein(dovecot.doveadm("fetch -u " + benutzer + " uid mailbox INBOX"));
        std::vector<std::uint32_t> aus;
        for (std::string zeile; std::getline(ein, zeile);)
            if (zeile.starts_with("uid: ")) aus.push_back(std::stoul(zeile.substr(5)));
        std::ranges::sort(aus);
        return aus;
    }

    // The UIDs of the stored INBOX mail, ascending, one per stored row.
    static std::vector<std::uint32_t> gespeicherte_uids(store::Store& s) {
        auto a = s.db().vorbereiten_einmalig("SELECT id FROM messages WHERE folder='INBOX'");
        EXPECT_TRUE(a);
        auto ids = a->alle([](const store::Zeile& z) { return z.text(0); });
        EXPECT_TRUE(ids);
        std::vector<std::uint32_t> aus;
        for (const auto& id : *ids) {
            auto m = mail::mailkennung_lesen(id);
            EXPECT_TRUE(m) << id;
            if (m) aus.push_back(m->uid);
        }
        std::ranges::sort(aus);
        return aus;
    }

    Kern kern_auf(const std::filesystem::path& datei) {
        auto s = store::store_oeffnen(datei);
        EXPECT_TRUE(s) << s.error().text();
        return Kern{"a", Kontozugang{std::move(*s), imap()}, {}, test::index_im_speicher(), nullptr,
                    true};
    }
};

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
