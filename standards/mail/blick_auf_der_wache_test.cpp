// The watcher's look after a signal of the change watch, on a real Dovecot:
// it goes on the watch's session instead of signing in, and the next watch
// of the folder goes on there.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <sstream>
#include <string>
#include <thread>

#include "standards/mail/testdata/postfach.hpp"

namespace kelvo::mail {
namespace {

using test::testnachricht;

class BlickAufDerWache : public test::Postfach {
  protected:
    std::shared_ptr<ImapAdapter> mit_idle() {
        Grenzen g;
        // Only a hang should reach them, also on a loaded machine.
        g.imap = std::chrono::seconds(60);
        g.idle_ruhe = std::chrono::seconds(60);
        g.idle_gesamt = std::chrono::seconds(90);
        return adapter(einstellungen(), g);
    }

    // The folder's token once every page is handed out, from `token` on.
    static std::string bis_zum_ende(ImapAdapter& a, std::optional<std::string> token) {
        for (;;) {
            auto b = a.sync_folder("INBOX", {std::nullopt, token});
            EXPECT_TRUE(b) << b.error().text();
            if (!b) return {};
            token = b->new_state;
            if (!b->has_more) return *token;
        }
    }

    // One watch of INBOX until its signal, with `ablegen` delivering a mail meanwhile.
    void ein_signal(ImapAdapter& a, const std::string& message_id) {
        auto strom = a.watch_changes("INBOX");
        ASSERT_TRUE(strom) << strom.error().text();
        auto signal = std::async(std::launch::async, [&] { return (*strom)->next({}); });
        ablegen("INBOX", testnachricht("neu", message_id));
        auto r = signal.get();
        ASSERT_TRUE(r) << r.error().text();
        ASSERT_TRUE(r->has_value());
        EXPECT_EQ((*r)->folder, "INBOX");
        auto ende = (*strom)->next({});
        ASSERT_TRUE(ende);
        EXPECT_FALSE(ende->has_value());
    }
};

// The look brings the mail the signal was about, or finds the folder
// unchanged (another session brought it first: the look's STATUS leaves the
// folder unselected, and the next watch selects it again); either way no
// session signs in for it, and the next watch hears the next mail there.
TEST_F(BlickAufDerWache, DerBlickMeldetSichNichtAn) {
    struct Fall {
        const char* name;
        bool schon_geholt;
    };
    int nummer = 0;
    for (const Fall& fall : {Fall{"neue Post", false}, Fall{"schon geholt", true}}) {
        SCOPED_TRACE(fall.name);
        // The watcher's provider has no session at rest: another one brought the folder.
        std::string token = bis_zum_ende(*mit_idle(), std::nullopt);
        auto a = mit_idle();
        ein_signal(*a, "signal" + std::to_string(++nummer) + "@k");
        if (fall.schon_geholt) token = bis_zum_ende(*mit_idle(), token);

        const auto vorher = anmeldungen();
        auto b = a->sync_folder("INBOX", {std::nullopt, token});
        ASSERT_TRUE(b) << b.error().text();
        EXPECT_EQ(b->changes.size(), fall.schon_geholt ? 0u : 1u);
        EXPECT_EQ(anmeldungen(), vorher) << "der Blick meldete sich an";

        ein_signal(*a, "danach" + std::to_string(nummer) + "@k");
        EXPECT_EQ(anmeldungen(), vorher) << "die nächste Wache meldete sich an";
        auto c = a->sync_folder("INBOX", {std::nullopt, b->new_state});
        ASSERT_TRUE(c) << c.error().text();
        EXPECT_EQ(c->changes.size(), 1u);
        EXPECT_EQ(anmeldungen(), vorher);
    }
}

// The server restarted under the watch: the watcher's look finds the watch's session dead and
// signs in anew, and that session rests, while the next watch signs in for itself and serves the
// looks from then on. The resting session is let go once it has rested past its time, at the
// next watch; so after each of three restarts the server sees the watch's session alone.
TEST_F(BlickAufDerWache, NachJedemNeustartBleibtNurDieWache) {
    Grenzen g;
    g.imap = std::chrono::seconds(60);
    g.idle_ruhe = std::chrono::seconds(60);
    g.idle_gesamt = std::chrono::seconds(90);
    g.sitzung_ruhe = std::chrono::milliseconds(0);  // rested too long at once
    auto a = adapter(einstellungen(), g);
    const auto verbindungen = [&] {
        std::istringstream ein(dovecot.doveadm("who -1 " + benutzer));
        std::size_t n = 0;
        for (std::string zeile; std::getline(ein, zeile);) n += zeile.starts_with(benutzer + " ");
        return n;
    };
    // The server notices a LOGOUT's close in its own time.
    const auto bis_hoechstens = [&](std::size_t n) {
        const auto ende = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (verbindungen() > n && std::chrono::steady_clock::now() < ende)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return verbindungen();
    };
    std::string token = bis_zum_ende(*a, std::nullopt);
    for (int runde = 0; runde < 3; ++runde) {
        SCOPED_TRACE(runde);
        const std::string n = std::to_string(runde);
        ein_signal(*a, "vorher" + n + "@k");
        dovecot.anhalten();
        dovecot.fortsetzen();
        auto b = a->sync_folder("INBOX", {std::nullopt, token});
        ASSERT_TRUE(b) << b.error().text();
        EXPECT_FALSE(b->changes.empty());
        token = bis_zum_ende(*a, b->new_state);
        ein_signal(*a, "nachher" + n + "@k");
        EXPECT_EQ(bis_hoechstens(1), 1u);
    }
}

}  // namespace
}  // namespace kelvo::mail
