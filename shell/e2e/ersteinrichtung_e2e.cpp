// The first-run dialog against real peers (the fixture in live_seite.hpp):
// the page (ui/e2e/ersteinrichtung.e2e.mjs) starts kelvo on an empty data
// folder without a Kerberos ticket, types the account in by keyboard,
// meets the servers' refusals, connects and then works in "Konten".

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "auth/testdata/oidc_server.hpp"
#include "graph/testdata/graph_fake.hpp"
#include "platform/testdata/schluesselbund_sitzung.hpp"
#include "platform/testdata/testordner.hpp"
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
        ablegen(
            "Projekte",
            "From: jonas@kelvo.test\r\nTo: " + benutzer +
                "\r\nSubject: Zeitplan\r\nDate: Fri, 01 Mar 2024 10:00:00 +0000\r\n\r\nHallo.\r\n");
    }

    // A contact and an event of today at Radicale: the page waits for them after the connect.
    void zubehoer_ablegen() {
        const auto karte = radicale.senden(
            "PUT", std::string(kAdressbuch) + "lena.vcf",
            "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:lena\r\nFN:Lena Vogt\r\nN:Vogt;Lena;;;\r\n"
            "EMAIL:lena@kelvo.test\r\nEND:VCARD\r\n",
            {{"Content-Type", "text/vcard"}});
        ASSERT_EQ(karte.status, 201) << karte.body;
        const std::time_t jetzt = std::time(nullptr);
        std::tm tag{};
        gmtime_r(&jetzt, &tag);
        char datum[9];
        std::strftime(datum, sizeof datum, "%Y%m%d", &tag);
        const std::string d(datum);
        const auto termin = radicale.senden(
            "PUT", std::string(kKalender) + "kunde.ics",
            "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Kelvo Test//DE\r\nBEGIN:VEVENT\r\n"
            "UID:kunde\r\nDTSTAMP:" +
                d + "T080000Z\r\nDTSTART:" + d + "T100000Z\r\nDTEND:" + d +
                "T110000Z\r\nSUMMARY:Kundentermin\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n",
            {{"Content-Type", "text/calendar"}});
        ASSERT_EQ(termin.status, 201) << termin.body;
    }

    // The Cyrus account for the page, in KELVO_JMAP.
    void jmap_konto_nennen(const jmap::test::Cyrus& cyrus) {
        umgebung.setzen("KELVO_JMAP", nlohmann::json{{"adresse", "max@example.org"},
                                                     {"url", cyrus.basis()},
                                                     {"benutzer", "max@example.org"},
                                                     {"kennwort", "geheim1"}}
                                          .dump());
    }
};

// Wrong SMTP and IMAP passwords first, then the right ones by Enter; CardDAV and
// CalDAV added later under "Konten" bring their contact and event at once.
TEST_F(Ersteinrichtung, ImapPerTastatur) {
    ASSERT_NO_FATAL_FAILURE(zubehoer_ablegen());
    umgebung.setzen("KELVO_FALL", "imap");
    ASSERT_NO_FATAL_FAILURE(seite("ersteinrichtung.e2e.mjs"));
}

// CardDAV and CalDAV beside the mail, an http address refused first; the contact
// and the event are there right after the connect.
TEST_F(Ersteinrichtung, MitKontakteUndKalender) {
    ASSERT_NO_FATAL_FAILURE(zubehoer_ablegen());
    umgebung.setzen("KELVO_FALL", "dav");
    ASSERT_NO_FATAL_FAILURE(seite("ersteinrichtung.e2e.mjs"));
}

// The JMAP form against Cyrus: a wrong password first, then connected.
TEST_F(Ersteinrichtung, JmapFormular) {
    jmap::test::Cyrus cyrus(ordner.pfad(), zertifikat);
    cyrus.einliefern({jmap::test::Cyrus::mail("Willkommen")});
    jmap_konto_nennen(cyrus);
    ASSERT_NO_FATAL_FAILURE(seite("ersteinrichtung_jmap.e2e.mjs"));
}

// The Dovecot account and a JMAP account at Cyrus side by side in the mail view;
// disconnecting either leaves the other with its mails, notes and tasks.
TEST_F(Ersteinrichtung, ZweiEigeneKonten) {
    jmap::test::Cyrus cyrus(ordner.pfad(), zertifikat);
    cyrus.einliefern({jmap::test::Cyrus::mail("Willkommen")});
    ablegen("INBOX", "From: jonas@kelvo.test\r\nTo: " + benutzer +
                         "\r\nSubject: Aus dem IMAP-Konto\r\nDate: Fri, 01 Mar 2024 11:00:00 "
                         "+0000\r\n\r\nHallo aus Dovecot.\r\n");
    jmap_konto_nennen(cyrus);
    ASSERT_NO_FATAL_FAILURE(seite("zwei_konten.e2e.mjs"));
    // Nothing of the removals reached the servers' mail.
    EXPECT_NE(betreffe("INBOX").find("Aus dem IMAP-Konto"), std::string::npos);
}

// A move to "Archiv" in a JMAP account taken back with Strg+Z: back in the inbox at Cyrus.
TEST_F(Ersteinrichtung, JmapVerschiebenZuruecknehmen) {
    jmap::test::Cyrus cyrus(ordner.pfad(), zertifikat);
    cyrus.einliefern({jmap::test::Cyrus::mail("Archivprobe")});
    jmap_konto_nennen(cyrus);
    // The page asks Cyrus itself.
    umgebung.setzen("NODE_EXTRA_CA_CERTS", zertifikat.zertifikat.string());
    ASSERT_NO_FATAL_FAILURE(seite("jmap_zuruecknehmen.e2e.mjs"));
}

// Microsoft 365 from the first-run dialog: the real program with the test
// build's loopback service addresses, the OAuth fixture as the identity
// platform, the Graph fake as the mailbox, and an xdg-open that follows the
// sign-in as a browser would.
TEST(MicrosoftSeite, AnmeldenUndGeteiltesPostfach) {
    ASSERT_TRUE(platform::test::gemeinsame_sitzung().bereit());
    auth::test::OidcServer oidc{"ms"};
    graph::test::GraphFake graph;
    ASSERT_TRUE(oidc.bereit() && graph.bereit());
    platform::test::Testordner ordner;
    const auto oeffner = ordner.pfad() / "bin" / "xdg-open";
    std::filesystem::create_directories(oeffner.parent_path());
    std::ofstream(oeffner) << "#!/bin/sh\nexec '" << graph::test::quelle("auth/testdata/browser.sh")
                           << "' \"$1\"\n";
    std::filesystem::permissions(oeffner, std::filesystem::perms::owner_all);
    platform::test::Umgebung umgebung;
    umgebung.setzen("TARVEX_MS_CLIENT_ID", "11112222-bbbb-3333-cccc-4444dddd5555");
    umgebung.setzen("TARVEX_MS_ANMELDEBASIS", oidc.basis());
    umgebung.setzen("TARVEX_GRAPH_WURZEL", graph.basis());
    const char* pfad = std::getenv("PATH");
    umgebung.setzen("PATH", oeffner.parent_path().string() + ":" + (pfad ? pfad : "/usr/bin:/bin"));
    const char* programm = std::getenv("KELVO_PROGRAMM");
    const char* ui = std::getenv("KELVO_UI");
    const char* node = std::getenv("KELVO_NODE");
    ASSERT_TRUE(programm && ui && node);
    const std::string befehl = std::string("cd '") + ui + "' && '" + node +
                               "' e2e/microsoft.e2e.mjs '" + programm + "' '" +
                               (ordner.pfad() / "bilder").string() + "'";
    ASSERT_EQ(std::system(befehl.c_str()), 0);
    // Every request reached the fake with a bearer token, the shared mailbox's among them.
    bool geteilt = false;
    for (const auto& e : graph.protokoll()) {
        EXPECT_TRUE(e["authorization"].is_string() &&
                    e["authorization"].get<std::string>().starts_with("Bearer "));
        geteilt =
            geteilt || e["pfad"].get<std::string>().starts_with("/v1.0/users/team%40example.org/");
    }
    EXPECT_TRUE(geteilt);
}

}  // namespace
}  // namespace kelvo::shell
