// The watcher's look after a signal of the change watch, on a real Dovecot:
// it goes on the watch's session instead of signing in, and the next watch
// of the folder goes on there.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/testdata/abwarten.hpp"
#include "standards/mail/mailkennung.hpp"

#include "standards/mail/testdata/postfach.hpp"

namespace kelvo::mail {
namespace {

using test::testnachricht;

class BlickAufDerWache : public test::Postfach {
  protected:
    std::shared_ptr<ImapAdapter> mit_idle() {
        // Only a hang should reach them, also on a loaded machine.
        Grenzen g = test::grosszuegige_grenzen();
        g.idle_ruhe = std::chrono::seconds(60);
        g.idle_gesamt = std::chrono::seconds(90);
        return adapter(einstellungen(), g);
    }

    void neustarts_unter_der_wache(std::chrono::milliseconds ruhe);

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
// signs in anew, and that session rests; the next watch goes on there instead of signing in for
// itself. So while it waits in a quiet folder the server sees the watch's session alone, after
// each of three restarts (signed in for itself, the watch left the resting one beside it until
// the next watch, in a quiet folder the whole IDLE time, unless its rest ran out at once).
void BlickAufDerWache::neustarts_unter_der_wache(std::chrono::milliseconds ruhe) {
    const auto verbindungen = [&] {
        std::istringstream ein(dovecot.doveadm("who -1 " + benutzer));
        std::size_t n = 0;
        for (std::string zeile; std::getline(ein, zeile);) n += zeile.starts_with(benutzer + " ");
        return n;
    };
    // The server notices a LOGOUT's close in its own time.
    const auto bis_hoechstens = [&](std::size_t n) {
        core::test::abwarten_bis([&] { return verbindungen() <= n; },
                                 "die geschlossenen Verbindungen beim Server");
        return verbindungen();
    };
    Grenzen g = test::grosszuegige_grenzen();
    // The watch waits in IDLE until a mail ends it.
    g.idle_ruhe = std::chrono::seconds(300);
    g.idle_gesamt = std::chrono::seconds(300);
    g.sitzung_ruhe = ruhe;
    g.sitzung_ruhe_nachgefragt = ruhe;
    auto a = adapter(einstellungen(), g);
    std::string token = bis_zum_ende(*a, std::nullopt);
    for (int runde = 0; runde < 3; ++runde) {
        SCOPED_TRACE(runde);
        const std::string n = std::to_string(runde);
        ein_signal(*a, "vorher" + n + "@k");
        // Its sessions end with it, as a restart of a whole server ends them.
        dovecot.doveadm("kick " + benutzer);
        dovecot.anhalten();
        dovecot.fortsetzen();
        const auto vorher = anmeldungen();
        auto b = a->sync_folder("INBOX", {std::nullopt, token});
        ASSERT_TRUE(b) << b.error().text();
        EXPECT_FALSE(b->changes.empty());
        token = bis_zum_ende(*a, b->new_state);

        auto strom = a->watch_changes("INBOX");
        ASSERT_TRUE(strom) << strom.error().text();
        auto signal = std::async(std::launch::async, [&] { return (*strom)->next({}); });
        EXPECT_EQ(bis_hoechstens(1), 1u);
        // A session that may rest serves the look's further pages and then the watch.
        if (ruhe.count() > 0) {
            EXPECT_EQ(anmeldungen() - vorher, 1u) << "die Wache meldete sich an";
        }
        ablegen("INBOX", testnachricht("neu", "nachher" + n + "@k"));
        auto r = signal.get();
        ASSERT_TRUE(r) << r.error().text();
        ASSERT_TRUE(r->has_value());
        ASSERT_TRUE((*strom)->next({}));
        auto c = a->sync_folder("INBOX", {std::nullopt, token});
        ASSERT_TRUE(c) << c.error().text();
        token = bis_zum_ende(*a, c->new_state);
    }
}

// The watcher's provider and the pass's each have their own, and a look's pages of one listing
// of flag changes go on the one, then the other (the look's first page fetched beside the core
// on the watch's session, the rest on the pass's), as do the page's pass after a look and the
// next look after it. A page asked with a token the other provider returned goes on the
// session that has the folder selected, with no LIST and no SELECT (at 100,000 mails each
// SELECT cost 40-300 ms, twice a look), and no sign-in; each changed mail is handed out once.
TEST_F(BlickAufDerWache, SeitenDerAnderenOhneNeueAuswahl) {
    constexpr int kMails = 350;
    std::vector<std::string> mails;
    for (int i = 1; i <= kMails; ++i)
        mails.push_back(testnachricht("Nr " + std::to_string(i), "w" + std::to_string(i) + "@k"));
    dovecot.einlegen(benutzer, mails);
    struct Fall {
        const char* name;
        std::string reihe;  // who asks each page: 'w' the watcher's provider, 'a' the pass's
        const char* art;    // doveadm's flags "add" or "remove"
    };
    const Fall faelle[] = {
        {"abwechselnd", "wawa", "add"},
        {"der Abgleich nach der ersten Seite", "waaa", "remove"},
        {"der Blick nach zwei Seiten des Abgleichs", "waaw", "add"},
    };
    auto a = mit_idle();
    std::string token = bis_zum_ende(*a, std::nullopt);
    auto w = mit_idle();
    for (const Fall& fall : faelle) {
        SCOPED_TRACE(fall.name);
        // The watch hears the change; its session rests with INBOX selected for the look.
        auto strom = w->watch_changes("INBOX");
        ASSERT_TRUE(strom) << strom.error().text();
        auto signal = std::async(std::launch::async, [&] { return (*strom)->next({}); });
        dovecot.doveadm(std::string("flags ") + fall.art + " -u " + benutzer +
                        " '\\Flagged' mailbox INBOX uid 1:" + std::to_string(kMails));
        auto r = signal.get();
        ASSERT_TRUE(r) << r.error().text();
        ASSERT_TRUE(r->has_value());
        ASSERT_TRUE((*strom)->next({}));

        const auto vorher = dovecot.befehle(benutzer);
        const auto angemeldet = anmeldungen();
        std::vector<std::uint32_t> uids;
        bool weiter = true;
        for (std::size_t i = 0; i < fall.reihe.size(); ++i) {
            SCOPED_TRACE(i);
            ASSERT_TRUE(weiter) << "zu früh am Ende";
            auto& wer = fall.reihe[i] == 'w' ? *w : *a;
            auto b = wer.sync_folder("INBOX", {std::nullopt, token});
            ASSERT_TRUE(b) << b.error().text();
            for (const auto& c : b->changes) {
                const auto* f = std::get_if<core::change::Flags>(&c);
                ASSERT_NE(f, nullptr);
                auto id = mailkennung_lesen(f->id);
                ASSERT_TRUE(id) << f->id;
                uids.push_back(id->uid);
            }
            token = b->new_state;
            weiter = b->has_more;
        }
        EXPECT_FALSE(weiter);
        std::ranges::sort(uids);
        std::vector<std::uint32_t> alle(kMails);
        for (int i = 0; i < kMails; ++i) alle[static_cast<std::size_t>(i)] = i + 1;
        EXPECT_EQ(uids, alle);
        const auto nachher = dovecot.befehle(benutzer);
        EXPECT_EQ(test::zaehlen(nachher, " SELECT "), test::zaehlen(vorher, " SELECT "));
        EXPECT_EQ(test::zaehlen(nachher, " LIST "), test::zaehlen(vorher, " LIST "));
        EXPECT_EQ(anmeldungen(), angemeldet);
    }
}

TEST_F(BlickAufDerWache, NachJedemNeustartBleibtNurDieWache) {
    neustarts_unter_der_wache(std::chrono::minutes(10));
}

TEST_F(BlickAufDerWache, NachJedemNeustartBleibtNurDieWacheOhneRuhezeit) {
    neustarts_unter_der_wache(std::chrono::milliseconds(0));
}

}  // namespace
}  // namespace kelvo::mail
