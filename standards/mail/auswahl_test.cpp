// The session at rest with a folder selected, told a listing's counts: what it tells after it
// selected that folder again.
#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "standards/mail/adapter.hpp"
#include "standards/mail/betrieb.hpp"
#include "standards/mail/testdata/postfach.hpp"

namespace kelvo::mail {
namespace {

using test::testnachricht;

class RuhendeAuswahl : public test::Postfach {
  protected:
    using test::Postfach::Postfach;
};

// A listing's counts describe INBOX as it was then. Once the session at rest has left INBOX and
// selected it again (a mail opened after another folder's sync), a mail deleted meanwhile was
// never announced to it; the next sync of INBOX must still tell it gone.
TEST_F(RuhendeAuswahl, NachNeuerAuswahlGiltDieAlteListeNicht) {
    dovecot.einlegen(benutzer, {testnachricht("Eins", "e1@k"), testnachricht("Zwei", "e2@k"),
                                testnachricht("Drei", "e3@k")});
    dovecot.doveadm("mailbox create -u " + benutzer + " Archiv");
    ablegen("Archiv", testnachricht("Alt", "a1@k"));
    auto a = adapter();
    auto erste = a->sync_folder("INBOX", {});
    ASSERT_TRUE(erste) << erste.error().text();
    ASSERT_TRUE(a->list_folders());
    auto zweite = a->sync_folder("INBOX", {std::nullopt, erste->new_state});
    ASSERT_TRUE(zweite) << zweite.error().text();
    ASSERT_TRUE(a->sync_folder("Archiv", {}));

    const auto uids = server_uids();
    ASSERT_EQ(uids.size(), 3u);
    const std::string V = dovecot.doveadm("mailbox status -u " + benutzer + " uidvalidity INBOX");
    const auto validity = static_cast<std::uint32_t>(std::stoul(V.substr(V.find('=') + 1)));
    dovecot.doveadm("expunge -u " + benutzer + " mailbox INBOX uid " + std::to_string(uids[1]));
    // Opening a mail selects INBOX on the session at rest again.
    ASSERT_TRUE(a->fetch_message({kennung_fuer(*a, "INBOX", validity, uids[0])}));

    auto dritte = a->sync_folder("INBOX", {std::nullopt, zweite->new_state});
    ASSERT_TRUE(dritte) << dritte.error().text();
    bool weg = false;
    for (const auto& c : dritte->changes)
        if (const auto* d = std::get_if<core::change::Delete>(&c))
            weg = weg || d->id == kennung_fuer(*a, "INBOX", validity, uids[1]);
    EXPECT_TRUE(weg) << "die gelöschte Mail fehlt in den Änderungen";
}

}  // namespace
}  // namespace kelvo::mail
