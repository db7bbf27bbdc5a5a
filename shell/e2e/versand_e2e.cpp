// The compose editor against real peers. The page, driven in Chromium by
// ui/e2e/versand.e2e.mjs, connects an account to Dovecot and an SMTP sink,
// sends a mail with a Bcc recipient and saves a draft; this test starts the
// peers and the credential store and checks what reached the sink and the
// mailbox.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "app/komposition/base64.hpp"
#include "core/json.hpp"
#include "platform/testdata/schluesselbund_sitzung.hpp"
#include "standards/mail/testdata/postfach.hpp"

namespace kelvo::shell {
namespace {

constexpr const char* kAn = "empfaenger@kelvo.test";
constexpr const char* kBcc = "still@kelvo.test";

template <typename F>
bool warten(F bedingung, std::chrono::seconds frist) {
    const auto ende = std::chrono::steady_clock::now() + frist;
    while (std::chrono::steady_clock::now() < ende) {
        if (bedingung()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return bedingung();
}

class Versand : public mail::test::Postfach {
  protected:
    Versand() { platform::test::gemeinsame_sitzung(); }

    std::string verbinden_argumente() {
        nlohmann::json j = {
            {"adresse", benutzer},
            {"einstellungen", nlohmann::json::parse(core::json::to_json(einstellungen()))},
            {"geheimnisse", {{"imap", kennwort}, {"smtp", "smtp-geheim"}}},
            {"aufbewahrungTage", nullptr}};
        return j.dump();
    }

    std::string ordner_inhalt(const std::string& name) {
        return dovecot.doveadm("fetch -u " + benutzer + " text mailbox " + name + " all");
    }
};

// Bcc travels only in the envelope; no line passes 998 octets; the sent copy
// and the draft land in the mailbox; a forward takes the attachment along.
TEST_F(Versand, AusDemEditorZumServer) {
    const char* programm = std::getenv("KELVO_PROGRAMM");
    const char* ui = std::getenv("KELVO_UI");
    const char* node = std::getenv("KELVO_NODE");
    ASSERT_TRUE(programm && ui && node);
    // A mail with an attachment that the page forwards.
    ablegen("INBOX",
            "From: Jonas Keller <jonas@kelvo.test>\r\nTo: " + benutzer +
                "\r\nSubject: Plan zum Weiterleiten\r\nMessage-ID: <plan@kelvo.test>\r\n"
                "Date: Fri, 01 Mar 2024 10:00:00 +0000\r\nMIME-Version: 1.0\r\n"
                "Content-Type: multipart/mixed; boundary=\"g\"\r\n\r\n--g\r\n"
                "Content-Type: text/plain; charset=utf-8\r\n\r\nAnbei der Plan.\r\n--g\r\n"
                "Content-Type: text/plain; name=\"plan.txt\"\r\nContent-Disposition: attachment; "
                "filename=\"plan.txt\"\r\n\r\nPunkt eins, Punkt zwei.\r\n--g--\r\n");
    umgebung.setzen("KELVO_VERBINDEN", verbinden_argumente());
    umgebung.setzen("KELVO_AN", std::string(kAn));
    umgebung.setzen("KELVO_BCC", std::string(kBcc));
    const std::string befehl = std::string("cd '") + ui + "' && '" + node + "' e2e/versand.e2e.mjs '" +
                               programm + "' '" + (ordner / "bilder").string() + "'";
    ASSERT_EQ(std::system(befehl.c_str()), 0);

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
    std::size_t beginn = 0;
    for (std::size_t ende; (ende = daten->find("\r\n", beginn)) != std::string::npos; beginn = ende + 2) {
        EXPECT_LE(ende - beginn, 998u) << "Zeile ab Byte " << beginn;
    }
    EXPECT_TRUE(warten([&] { return ordner_inhalt("Sent").find("Mit stiller Kopie") != std::string::npos; },
                       std::chrono::seconds(30)))
        << ordner_inhalt("Sent");
    EXPECT_TRUE(warten([&] { return ordner_inhalt("Drafts").find("Noch nicht fertig") != std::string::npos; },
                       std::chrono::seconds(30)))
        << ordner_inhalt("Drafts");
}

}  // namespace
}  // namespace kelvo::shell
