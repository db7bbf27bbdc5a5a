// The live mail pages against real peers (the fixture in live_seite.hpp),
// the page driven in Chromium by a script of ui/e2e that connects the account
// (ui/e2e/konto.mjs). Each test checks afterwards what reached the sink and
// the mailbox.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "app/komposition/base64.hpp"
#include "shell/e2e/live_seite.hpp"

namespace kelvo::shell {
namespace {

constexpr const char* kAn = "empfaenger@kelvo.test";
constexpr const char* kBcc = "still@kelvo.test";

using test::LiveSeite;
using test::warten;

using Versand = LiveSeite;

// Bcc travels only in the envelope; no line passes 998 octets; the sent copy
// and the draft land in the mailbox; a forward takes the attachment along.
TEST_F(Versand, AusDemEditorZumServer) {
    // A mail with an attachment that the page forwards.
    ablegen("INBOX",
            "From: Jonas Keller <jonas@kelvo.test>\r\nTo: " + benutzer +
                "\r\nSubject: Plan zum Weiterleiten\r\nMessage-ID: <plan@kelvo.test>\r\n"
                "Date: Fri, 01 Mar 2024 10:00:00 +0000\r\nMIME-Version: 1.0\r\n"
                "Content-Type: multipart/mixed; boundary=\"g\"\r\n\r\n--g\r\n"
                "Content-Type: text/plain; charset=utf-8\r\n\r\nAnbei der Plan.\r\n--g\r\n"
                "Content-Type: text/plain; name=\"plan.txt\"\r\nContent-Disposition: attachment; "
                "filename=\"plan.txt\"\r\n\r\nPunkt eins, Punkt zwei.\r\n--g--\r\n");
    umgebung.setzen("KELVO_AN", std::string(kAn));
    umgebung.setzen("KELVO_BCC", std::string(kBcc));
    ASSERT_NO_FATAL_FAILURE(seite("versand.e2e.mjs"));

    // The sent mail and the forward, told apart by their subjects.
    auto finden = [&](const std::string& betreff) {
        for (const auto& e : senke.eintraege("data")) {
            auto d = app::base64_dekodieren(e["daten"].get<std::string>());
            if (d && d->find("Subject: " + betreff) != std::string::npos) return e;
        }
        return nlohmann::json();
    };
    nlohmann::json gesendet;
    nlohmann::json weiter;
    ASSERT_TRUE(warten(
        [&] {
            gesendet = finden("Mit stiller Kopie");
            weiter = finden("WG: Plan zum Weiterleiten");
            return !gesendet.is_null() && !weiter.is_null();
        },
        std::chrono::seconds(30)))
        << "nicht beide an der SMTP-Senke";
    // The forward carries the reserved attachment.
    const auto weitergeleitet = app::base64_dekodieren(weiter["daten"].get<std::string>());
    ASSERT_TRUE(weitergeleitet);
    EXPECT_NE(weitergeleitet->find("plan.txt"), std::string::npos) << *weitergeleitet;
    const auto empfaenger = gesendet["an"].get<std::vector<std::string>>();
    EXPECT_EQ(empfaenger, (std::vector<std::string>{kAn, kBcc}));
    const auto daten = app::base64_dekodieren(gesendet["daten"].get<std::string>());
    ASSERT_TRUE(daten);
    const auto kopf = daten->substr(0, daten->find("\r\n\r\n"));
    EXPECT_EQ(kopf.find("\r\nBcc:"), std::string::npos) << kopf;
    EXPECT_NE(kopf.find("Subject: Mit stiller Kopie"), std::string::npos) << kopf;
    // The second paragraph begins a line of the plain-text part, not the
    // continuation of a long one.
    const auto klar_anfang = daten->find("Content-Type: text/plain");
    ASSERT_NE(klar_anfang, std::string::npos) << *daten;
    const auto klar = daten->substr(klar_anfang, daten->find("\r\n--", klar_anfang) - klar_anfang);
    const auto absatz = klar.find("Zweiter Absatz.");
    ASSERT_NE(absatz, std::string::npos) << klar;
    EXPECT_EQ(klar.substr(absatz - 2, 2), "\r\n") << klar;
    EXPECT_NE(klar[absatz - 3], '=') << klar;
    std::size_t beginn = 0;
    for (std::size_t ende; (ende = daten->find("\r\n", beginn)) != std::string::npos;
         beginn = ende + 2) {
        EXPECT_LE(ende - beginn, 998u) << "Zeile ab Byte " << beginn;
    }
    EXPECT_TRUE(
        warten([&] { return ordner_inhalt("Sent").find("Mit stiller Kopie") != std::string::npos; },
               std::chrono::seconds(30)))
        << ordner_inhalt("Sent");
    EXPECT_TRUE(warten(
        [&] { return ordner_inhalt("Drafts").find("Noch nicht fertig") != std::string::npos; },
        std::chrono::seconds(30)))
        << ordner_inhalt("Drafts");
}

// A 20 MB file dropped into the composer reaches the sink byte for byte
// (ui/e2e/grosser_anhang.e2e.mjs); another command still refuses 4.1 MiB.
TEST_F(Versand, GrosserAnhangBytegenau) {
    constexpr std::size_t groesse = 20u * 1024u * 1024u;
    umgebung.setzen("KELVO_AN", std::string(kAn));
    umgebung.setzen("KELVO_GROESSE", std::to_string(groesse));
    umgebung.setzen("KELVO_SENKE", senke.logdatei().string());
    ASSERT_NO_FATAL_FAILURE(seite("grosser_anhang.e2e.mjs"));

    std::string mail;
    ASSERT_TRUE(warten(
        [&] {
            for (const auto& e : senke.eintraege("data")) {
                auto d = app::base64_dekodieren(e["daten"].get<std::string>());
                if (d && d->find("Subject: Grosser Anhang") != std::string::npos) {
                    mail = std::move(*d);
                    return true;
                }
            }
            return false;
        },
        std::chrono::seconds(60)))
        << "nicht an der SMTP-Senke";
    // The attachment's part: its Base64 body up to the next boundary.
    const auto teil = mail.find("gross.bin");
    ASSERT_NE(teil, std::string::npos);
    const auto anfang = mail.find("\r\n\r\n", teil);
    ASSERT_NE(anfang, std::string::npos);
    const auto ende = mail.find("\r\n--", anfang);
    ASSERT_NE(ende, std::string::npos);
    std::string kodiert;
    for (char c : std::string_view(mail).substr(anfang + 4, ende - anfang - 4))
        if (c != '\r' && c != '\n') kodiert += c;
    const auto bytes = app::base64_dekodieren(kodiert);
    ASSERT_TRUE(bytes);
    ASSERT_EQ(bytes->size(), groesse);
    std::size_t abweichend = 0;
    for (std::size_t i = 0; i < groesse; ++i)
        if (static_cast<unsigned char>((*bytes)[i]) != ((i * 7 + 13) & 0xff)) ++abweichend;
    EXPECT_EQ(abweichend, 0u);
}

// A plain mail of the folder `ordner`, numbered, with some body so that a
// slow line takes its time.
std::string bestandsnachricht(const std::string& ordner, int nummer) {
    char nr[8];
    std::snprintf(nr, sizeof nr, "%04d", nummer);
    std::string text;
    for (int i = 0; i < 16; ++i)
        text += "Zeile " + std::to_string(i) + " des Berichts ueber den Stand der Dinge.\r\n";
    return "From: Absender <absender@kelvo.test>\r\nTo: empfaenger@kelvo.test\r\nSubject: " +
           ordner + " " + nr + "\r\nMessage-ID: <" + ordner + nr +
           "@kelvo.test>\r\nDate: Fri, 01 Mar 2024 10:00:00 +0000\r\n"
           "Content-Type: text/plain; charset=utf-8\r\n\r\n" +
           text;
}

std::vector<std::string> bestand(const std::string& ordner, int anzahl) {
    std::vector<std::string> aus;
    for (int i = 1; i <= anzahl; ++i) aus.push_back(bestandsnachricht(ordner, i));
    return aus;
}

// Through a slow line every answer of the page arrives while the pass runs
// (ui/e2e/abgleich.e2e.mjs): 1,100 mails in the inbox for the first pass,
// 1,500 more for "Ablage" waiting in its maildir's tmp until the page lets
// them in, and the folder "Projekte" as the target of a move.
TEST_F(LiveSeite, KeinStillstandWaehrendDesAbgleichs) {
    dovecot.einlegen(benutzer, bestand("Bestand", 1'100));
    dovecot.einlegen(benutzer, {bestandsnachricht("Ablage", 0)}, "S", "Ablage");
    dovecot.einlegen(benutzer, bestand("Ablage", 1'500), "S", "Ablage", "tmp");
    dovecot.doveadm("mailbox create -u " + benutzer + " Projekte");
    umgebung.setzen("KELVO_NACHSCHUB", dovecot.maildir(benutzer, "Ablage").string());
    ASSERT_NO_FATAL_FAILURE(seite("abgleich.e2e.mjs"));
    EXPECT_NE(betreffe("Projekte").find("Bestand 0043"), std::string::npos) << betreffe("Projekte");
}

// A pass cut while it lists new mail is finished by the program's own try, and the page takes
// its failure notice back (ui/e2e/nachgeholt.e2e.mjs): 1,100 mails in the inbox for the first
// pass, 1,500 more for "Ablage" waiting in its maildir's tmp until the page lets them in.
TEST_F(LiveSeite, EinAbgebrochenerAbgleichWirdNachgeholt) {
    dovecot.einlegen(benutzer, bestand("Bestand", 1'100));
    dovecot.einlegen(benutzer, {bestandsnachricht("Ablage", 0)}, "S", "Ablage");
    dovecot.einlegen(benutzer, bestand("Ablage", 1'500), "S", "Ablage", "tmp");
    umgebung.setzen("KELVO_NACHSCHUB", dovecot.maildir(benutzer, "Ablage").string());
    ASSERT_NO_FATAL_FAILURE(seite("nachgeholt.e2e.mjs"));
}

// Entf on two selected mails moves both into the trash at the server, one
// Strg+Z moves both back (ui/e2e/loeschen.e2e.mjs looks at the server
// between the steps).
TEST_F(LiveSeite, LoeschenUndZuruecknehmen) {
    for (const char* betreff : {"Erste Loeschprobe", "Zweite Loeschprobe", "Bleibt liegen"})
        ablegen("INBOX", mail::test::testnachricht(
                             betreff, std::string(betreff).substr(0, 5) + "@kelvo.test"));
    ASSERT_NO_FATAL_FAILURE(seite("loeschen.e2e.mjs"));
    const auto posteingang = betreffe("INBOX");
    for (const char* betreff : {"Erste Loeschprobe", "Zweite Loeschprobe", "Bleibt liegen"})
        EXPECT_NE(posteingang.find(betreff), std::string::npos) << posteingang;
    EXPECT_EQ(betreffe("Trash").find("Loeschprobe"), std::string::npos) << betreffe("Trash");
}

// The folder list begins with the special folders under German names,
// opening reads the mail, "Als ungelesen markieren" on the open mail stays,
// and the reply from the editor threads under it at the sink and in Sent
// (ui/e2e/antwort.e2e.mjs).
// A PDF attachment saved from the viewer of the reading pane and of the mail window holds the
// part's bytes; the page puts the mail in and compares the files (anhang_ablegen.e2e.mjs).
TEST_F(LiveSeite, AnhangAusDemBetrachterAblegen) {
    ASSERT_NO_FATAL_FAILURE(seite("anhang_ablegen.e2e.mjs"));
}

TEST_F(LiveSeite, AntwortFaedeltUndUngelesenBleibt) {
    ablegen(
        "INBOX",
        "From: Markus Brandt <markus@kelvo.test>\r\nTo: " + benutzer +
            "\r\nSubject: Messeplanung\r\nMessage-ID: <a@x>\r\nReferences: <r@x>\r\n"
            "Date: Fri, 01 Mar 2024 10:00:00 +0000\r\n\r\nBitte um eine kurze Rückmeldung.\r\n");
    ASSERT_NO_FATAL_FAILURE(seite("antwort.e2e.mjs"));
    std::string antwort;
    ASSERT_TRUE(warten(
        [&] {
            for (const auto& e : senke.eintraege("data")) {
                auto d = app::base64_dekodieren(e["daten"].get<std::string>());
                if (d && d->find("Messeplanung") != std::string::npos) antwort = *d;
            }
            return !antwort.empty();
        },
        std::chrono::seconds(30)))
        << "keine Antwort an der SMTP-Senke";
    const auto kopf = antwort.substr(0, antwort.find("\r\n\r\n") + 2);
    EXPECT_NE(kopf.find("\r\nIn-Reply-To: <a@x>\r\n"), std::string::npos) << kopf;
    EXPECT_NE(kopf.find("\r\nReferences: <r@x> <a@x>\r\n"), std::string::npos) << kopf;
    EXPECT_NE(antwort.find("filename=\"messeplan.txt\""), std::string::npos) << antwort;
    EXPECT_TRUE(warten(
        [&] {
            return dovecot.doveadm("fetch -u " + benutzer + " hdr.references mailbox Sent all")
                       .find("<r@x> <a@x>") != std::string::npos;
        },
        std::chrono::seconds(30)))
        << dovecot.doveadm("fetch -u " + benutzer + " hdr mailbox Sent all");
}

// The settings of an IMAP main account (ui/e2e/einstellungen_live.e2e.mjs):
// no out-of-office assistant, and an empty rule list with the core's text.
TEST_F(LiveSeite, EinstellungenImImapPostfach) {
    ASSERT_NO_FATAL_FAILURE(seite("einstellungen_live.e2e.mjs"));
}

// The co-worker's chat (ui/e2e/chat.e2e.mjs, the model served by mock-llm):
// the mail Kel prepared goes out once after "Ja, senden", to its recipient.
TEST_F(LiveSeite, KelSendetNachFreigabe) {
    ASSERT_NO_FATAL_FAILURE(seite("chat.e2e.mjs"));
    auto von_kel = [&] {
        std::vector<nlohmann::json> aus;
        for (const auto& e : senke.eintraege("data")) {
            auto d = app::base64_dekodieren(e["daten"].get<std::string>());
            if (d && d->find("Subject: Angebot von Kel") != std::string::npos) aus.push_back(e);
        }
        return aus;
    };
    ASSERT_TRUE(warten([&] { return !von_kel().empty(); }, std::chrono::seconds(30)))
        << "Kels Mail nicht an der SMTP-Senke";
    const auto gesendet = von_kel();
    ASSERT_EQ(gesendet.size(), 1u);
    EXPECT_EQ(gesendet[0]["an"].get<std::vector<std::string>>(),
              (std::vector<std::string>{"bea@kelvo.test"}));
}

// A mailbox without any trash folder: Entf asks before deleting for good,
// and cancelling keeps the mail at the server.
class OhnePapierkorb : public LiveSeite {
  protected:
    OhnePapierkorb() : LiveSeite(ohne_sonderordner()) {}
    static mail::test::DovecotOptionen ohne_sonderordner() {
        mail::test::DovecotOptionen o;
        o.sonderordner = false;
        return o;
    }
};

TEST_F(OhnePapierkorb, EntfFragtErst) {
    ablegen("INBOX", mail::test::testnachricht("Einzige Nachricht", "einzig@kelvo.test"));
    umgebung.setzen("KELVO_OHNE_PAPIERKORB", "1");
    ASSERT_NO_FATAL_FAILURE(seite("loeschen.e2e.mjs"));
    EXPECT_NE(betreffe("INBOX").find("Einzige Nachricht"), std::string::npos);
    EXPECT_EQ(dovecot.doveadm("mailbox list -u " + benutzer).find("Trash"), std::string::npos);
}

}  // namespace
}  // namespace kelvo::shell
