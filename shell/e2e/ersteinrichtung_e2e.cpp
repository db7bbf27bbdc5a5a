// The first-run dialog against real peers (the fixture in live_seite.hpp):
// the page (ui/e2e/ersteinrichtung.e2e.mjs) starts kelvo on an empty data
// folder without a Kerberos ticket, types the account in by keyboard,
// meets the servers' refusals, connects and then works in "Konten".

#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "shell/e2e/live_seite.hpp"
#include "standards/jmap/testdata/cyrus.hpp"

namespace kelvo::shell {
namespace {

class Ersteinrichtung : public test::LiveSeite {
  protected:
    Ersteinrichtung() {
        // No domain sign-in: the default ticket cache does not exist.
        umgebung.setzen("KRB5CCNAME", "FILE:" + (ordner / "kein-ticket").string());
        // A folder of its own shows that the first pass ran.
        dovecot.doveadm("mailbox create -u " + benutzer + " Projekte");
        ablegen("Projekte", "From: jonas@kelvo.test\r\nTo: " + benutzer +
                                "\r\nSubject: Zeitplan\r\nDate: Fri, 01 Mar 2024 10:00:00 +0000\r\n\r\nHallo.\r\n");
    }
};

// Wrong SMTP and IMAP passwords first, then the right ones by Enter.
TEST_F(Ersteinrichtung, ImapPerTastatur) {
    umgebung.setzen("KELVO_FALL", "imap");
    ASSERT_NO_FATAL_FAILURE(seite("ersteinrichtung.e2e.mjs"));
}

// CardDAV and CalDAV beside the mail, an http address refused first.
TEST_F(Ersteinrichtung, MitKontakteUndKalender) {
    umgebung.setzen("KELVO_FALL", "dav");
    ASSERT_NO_FATAL_FAILURE(seite("ersteinrichtung.e2e.mjs"));
}

// The JMAP form against Cyrus: a wrong password first, then connected.
TEST_F(Ersteinrichtung, JmapFormular) {
    jmap::test::Cyrus cyrus(ordner.pfad(), zertifikat);
    cyrus.einliefern({jmap::test::Cyrus::mail("Willkommen")});
    umgebung.setzen("KELVO_JMAP", nlohmann::json{{"adresse", "max@example.org"},
                                                 {"url", cyrus.basis()},
                                                 {"benutzer", "max@example.org"},
                                                 {"kennwort", "geheim1"}}
                                      .dump());
    ASSERT_NO_FATAL_FAILURE(seite("ersteinrichtung_jmap.e2e.mjs"));
}

}  // namespace
}  // namespace kelvo::shell
