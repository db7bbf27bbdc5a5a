// A pass reads pages and fetches mail ahead on a thread of its own while a look it let in works
// on the pass's thread: both want the session that has the folder selected, and a listing left a
// second one at rest beside it with nothing selected. Against Dovecot: the call that finds the
// selected session out waits for it instead of selecting the folder on the other one (a LIST and
// a SELECT, tens of milliseconds in a large folder), and where it stays out the call goes on on
// the other one after a short wait, with the same answer.
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <future>
#include <sstream>
#include <string>
#include <thread>
#include <variant>

#include "standards/mail/adapter.hpp"
#include "standards/mail/betrieb.hpp"
#include "standards/mail/testdata/postfach.hpp"

namespace kelvo::mail {
namespace {

using test::testnachricht;
using test::zaehlen;

class Ausgeliehen : public test::Postfach {
  protected:
    std::uint32_t validity() const {
        const std::string s =
            dovecot.doveadm("mailbox status -u " + benutzer + " uidvalidity INBOX");
        return static_cast<std::uint32_t>(std::stoul(s.substr(s.find('=') + 1)));
    }
};

TEST_F(Ausgeliehen, WerDieAusgelieheneAuswahlBrauchtWartetAufSie) {
    struct Fall {
        const char* name;
        bool abruf;          // a fetch of a mail, else a page of the folder's changes
        bool kommt_zurueck;  // the look lets go of the session while the call waits
    };
    const Fall faelle[] = {
        {"Seite, die Sitzung kommt zurück", false, true},
        {"Seite, die Sitzung bleibt aus", false, false},
        {"Abruf, die Sitzung kommt zurück", true, true},
        {"Abruf, die Sitzung bleibt aus", true, false},
    };
    std::vector<std::string> mails;
    for (int i = 1; i <= 20; ++i)
        mails.push_back(testnachricht("A " + std::to_string(i), "a" + std::to_string(i) + "@k"));
    dovecot.einlegen(benutzer, mails);
    const auto uids = server_uids();
    ASSERT_EQ(uids.size(), 20u);
    const std::uint32_t V = validity();
    bool markiert = false;
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        auto a = adapter();
        ASSERT_TRUE(a);
        std::string token = bis_zum_ende(*a, std::nullopt);
        // The pass's listing: its new session rests beside the one with INBOX selected.
        ASSERT_TRUE(a->list_folders());
        markiert = !markiert;
        dovecot.doveadm(std::string("flags ") + (markiert ? "add" : "remove") + " -u " + benutzer +
                        " '\\Flagged' mailbox INBOX uid 1:3");

        // The look holds the selected session until the call waits for it, or until the call
        // answered without it.
        std::promise<void> genommen;
        std::atomic<bool> beantwortet{false};
        bool auf_inbox = false;
        std::thread blick([&] {
            const auto r = mit_sitzung(
                *a, Auftragsfrist::ab_jetzt(std::chrono::seconds(60)),
                [&](imap::Verbindung&, Auswahl& gewaehlt) -> core::BackendResult<void> {
                    auf_inbox = gewaehlt && gewaehlt->first == "INBOX";
                    genommen.set_value();
                    while (!beantwortet.load() &&
                           !(f.kommt_zurueck && a->vorrat().wartende_auf_auswahl() > 0))
                        std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    return {};
                },
                "INBOX");
            EXPECT_TRUE(r) << r.error().text();
        });
        genommen.get_future().wait();
        const auto vorher = dovecot.befehle(benutzer);
        const auto angemeldet = anmeldungen();
        std::size_t geaendert = 0;
        bool richtig = true;
        std::string fehler;
        if (f.abruf) {
            auto r = a->fetch_message({kennung_fuer(*a, "INBOX", V, uids[1])});
            if (!r) fehler = r.error().text();
            for (const auto& item : r.value_or(std::vector<core::Item>{})) {
                const auto* m = std::get_if<core::Message>(&item);
                richtig = richtig && m != nullptr && m->subject == "A 2";
                ++geaendert;
            }
        } else {
            auto r = a->sync_folder("INBOX", {std::nullopt, token});
            if (!r) fehler = r.error().text();
            for (const auto& c : r ? r->changes : std::vector<core::Change>{}) {
                const auto* fl = std::get_if<core::change::Flags>(&c);
                richtig = richtig && fl != nullptr && fl->is_flagged == markiert;
                ++geaendert;
            }
        }
        beantwortet.store(true);
        blick.join();
        EXPECT_EQ(fehler, "");
        const auto nachher = dovecot.befehle(benutzer);
        EXPECT_TRUE(auf_inbox) << "der Blick hatte nicht die Sitzung mit INBOX";
        EXPECT_EQ(geaendert, f.abruf ? 1u : 3u);
        EXPECT_TRUE(richtig);
        EXPECT_EQ(anmeldungen(), angemeldet);
        // Waited for: no LIST and no SELECT. Out the whole time: the other session selects.
        EXPECT_EQ(zaehlen(nachher, " SELECT ") - zaehlen(vorher, " SELECT "),
                  f.kommt_zurueck ? 0u : 1u);
        if (f.kommt_zurueck) {
            EXPECT_EQ(zaehlen(nachher, " LIST "), zaehlen(vorher, " LIST "));
        }
    }
}

// Both rested past the rest time, and the server dropped the one with INBOX selected but kept the
// listing's beside it: the next page goes on on that one after a NOOP, without signing in;
// where the server dropped both, the page signs in anew. Either way the same changes.
TEST_F(Ausgeliehen, FaelltDieRuhendeWegTraegtDieDaneben) {
    struct Fall {
        const char* name;
        bool erste_weg, zweite_weg;
        std::size_t neue_anmeldungen;
    };
    const Fall faelle[] = {
        {"beide da", false, false, 0},
        {"die mit INBOX getrennt", true, false, 0},
        {"beide getrennt", true, true, 1},
    };
    std::vector<std::string> mails;
    for (int i = 1; i <= 5; ++i)
        mails.push_back(testnachricht("B " + std::to_string(i), "b" + std::to_string(i) + "@k"));
    dovecot.einlegen(benutzer, mails);
    bool markiert = false;
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        auto g = test::grosszuegige_grenzen();
        // Every session at rest is asked with a NOOP before it serves.
        g.sitzung_ruhe = std::chrono::milliseconds(0);
        g.sitzung_ruhe_nachgefragt = std::chrono::minutes(10);
        auto a = adapter(einstellungen(), g);
        ASSERT_TRUE(a);
        const auto vorher = dovecot.sitzungen();
        const std::string token = bis_zum_ende(*a, std::nullopt);
        ASSERT_TRUE(a->list_folders());
        // The pass's session (INBOX selected) signed in first, the listing's second.
        const auto alle = dovecot.sitzungen();
        ASSERT_EQ(alle.size(), vorher.size() + 2);
        const pid_t erste = alle[vorher.size()], zweite = alle[vorher.size() + 1];
        markiert = !markiert;
        dovecot.doveadm(std::string("flags ") + (markiert ? "add" : "remove") + " -u " + benutzer +
                        " '\\Flagged' mailbox INBOX uid 1:2");
        if (f.erste_weg) dovecot.sitzungen_beenden({erste}, SIGKILL);
        if (f.zweite_weg) dovecot.sitzungen_beenden({zweite}, SIGKILL);

        const auto angemeldet = anmeldungen();
        auto r = a->sync_folder("INBOX", {std::nullopt, token});
        ASSERT_TRUE(r) << r.error().text();
        std::size_t geaendert = 0;
        for (const auto& c : r->changes) {
            const auto* fl = std::get_if<core::change::Flags>(&c);
            EXPECT_TRUE(fl != nullptr && fl->is_flagged == markiert);
            ++geaendert;
        }
        EXPECT_EQ(geaendert, 2u);
        EXPECT_EQ(anmeldungen() - angemeldet, f.neue_anmeldungen);
    }
}

}  // namespace
}  // namespace kelvo::mail
