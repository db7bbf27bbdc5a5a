// A session at rest longer than its rest time, within the longer time, serves once it answered a
// NOOP: against Dovecot the next sync then neither signs in nor selects the folder again, and
// still brings what changed meanwhile (flags, a new mail); one the server dropped meanwhile, or
// one past the longer time too, gives way to a new sign-in with the same answer.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <variant>

#include "standards/mail/adapter.hpp"
#include "standards/mail/betrieb.hpp"
#include "standards/mail/testdata/postfach.hpp"

namespace kelvo::mail {
namespace {

using test::testnachricht;
using test::zaehlen;

class LangeRuhe : public test::Postfach {};

TEST_F(LangeRuhe, DieNachgefragteSitzungTraegtDenNaechstenAbgleich) {
    struct Fall {
        const char* name;
        std::chrono::milliseconds nachgefragt;
        bool getrennt;  // the server dropped every session of the user meanwhile
        std::size_t anmeldungen;
        std::size_t auswahlen;
    };
    // The rest time is none: every session at rest has rested longer.
    const Fall faelle[] = {
        {"nachgefragt", std::chrono::minutes(10), false, 0, 0},
        {"vom Server getrennt", std::chrono::minutes(10), true, 1, 1},
        {"auch zu lange für die Nachfrage", std::chrono::milliseconds(0), false, 1, 1},
    };
    std::vector<std::string> mails;
    for (int i = 1; i <= 10; ++i)
        mails.push_back(testnachricht("R " + std::to_string(i), "r" + std::to_string(i) + "@k"));
    dovecot.einlegen(benutzer, mails);
    const std::string V = dovecot.doveadm("mailbox status -u " + benutzer + " uidvalidity INBOX");
    const auto validity = static_cast<std::uint32_t>(std::stoul(V.substr(V.find('=') + 1)));
    bool markiert = false;
    int neu = 0;
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        Grenzen g = test::grosszuegige_grenzen();
        g.sitzung_ruhe = std::chrono::milliseconds(0);
        g.sitzung_ruhe_nachgefragt = f.nachgefragt;
        auto a = adapter(einstellungen(), g);
        std::string token = bis_zum_ende(*a, std::nullopt);
        markiert = !markiert;
        dovecot.doveadm(std::string("flags ") + (markiert ? "add" : "remove") + " -u " + benutzer +
                        " '\\Flagged' mailbox INBOX uid 1:3");
        ablegen("INBOX", testnachricht("Neu", "neu" + std::to_string(++neu) + "@k"));
        if (f.getrennt) dovecot.rauswerfen(benutzer);
        const auto uids = server_uids();
        const auto vorher = dovecot.befehle(benutzer);
        const auto angemeldet = anmeldungen();

        std::set<std::string> geflaggt;
        std::set<std::string> neue;
        for (bool weiter = true; weiter;) {
            auto b = a->sync_folder("INBOX", {std::nullopt, token});
            ASSERT_TRUE(b) << b.error().text();
            for (const auto& c : b->changes) {
                if (const auto* fl = std::get_if<core::change::Flags>(&c);
                    fl && fl->is_flagged == markiert)
                    geflaggt.insert(fl->id);
                if (const auto* u = std::get_if<core::change::Upsert>(&c)) neue.insert(u->id);
            }
            token = b->new_state;
            weiter = b->has_more;
        }
        const auto nachher = dovecot.befehle(benutzer);
        EXPECT_EQ(anmeldungen() - angemeldet, f.anmeldungen);
        EXPECT_EQ(zaehlen(nachher, " SELECT ") - zaehlen(vorher, " SELECT "), f.auswahlen);
        // A new session lists every mail again; on the one kept, the changes alone.
        const auto id = [&](std::uint32_t uid) { return kennung_fuer(*a, "INBOX", validity, uid); };
        EXPECT_TRUE(neue.contains(id(uids.back())));
        if (f.anmeldungen == 0) {
            EXPECT_EQ(neue.size(), 1u);
            EXPECT_EQ(geflaggt, (std::set<std::string>{id(uids[0]), id(uids[1]), id(uids[2])}));
        }
    }
}

}  // namespace
}  // namespace kelvo::mail
