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
// and the draft land in the mailbox.
TEST_F(Versand, AusDemEditorZumServer) {
    const char* programm = std::getenv("KELVO_PROGRAMM");
    const char* ui = std::getenv("KELVO_UI");
    const char* node = std::getenv("KELVO_NODE");
    ASSERT_TRUE(programm && ui && node);
    umgebung.setzen("KELVO_VERBINDEN", verbinden_argumente());
    umgebung.setzen("KELVO_AN", std::string(kAn));
    umgebung.setzen("KELVO_BCC", std::string(kBcc));
    const std::string befehl = std::string("cd '") + ui + "' && '" + node + "' e2e/versand.e2e.mjs '" +
                               programm + "' '" + (ordner / "bilder").string() + "'";
    ASSERT_EQ(std::system(befehl.c_str()), 0);

    nlohmann::json gesendet;
    ASSERT_TRUE(warten(
        [&] {
            for (const auto& e : senke.eintraege("data")) gesendet = e;
            return !gesendet.is_null();
        },
        std::chrono::seconds(30)))
        << "nichts an der SMTP-Senke";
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
