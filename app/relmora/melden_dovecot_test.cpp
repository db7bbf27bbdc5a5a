// The preview of a spam report for a mail that lies in a real Dovecot: the relay is asked with
// the provider's fresh copy, its Message-ID and envelope sender included.
#include <gtest/gtest.h>

#include <chrono>

#include "app/abgleich/abgleich.hpp"
#include "app/laufzeit/testdata/test_kern.hpp"
#include "app/relmora/melden.hpp"
#include "app/relmora/quarantaene.hpp"
#include "app/relmora/testdata/relmora_fake.hpp"
#include "core/zeit/zeit.hpp"
#include "standards/mail/testdata/postfach.hpp"
#include "store/test_speicher.hpp"

namespace kelvo::app {
namespace {

using nlohmann::json;

// Return-Path and From differ on purpose: bounce@ must arrive as the envelope sender and angebot@
// as the sender, so mixing them up would show.
constexpr std::string_view kWerbung =
    "Return-Path: <bounce@werbung.test>\r\nFrom: Werbung <angebot@werbung.test>\r\n"
    "To: empfaenger@kelvo.test\r\nSubject: Gewinn\r\nMessage-ID: <spam1@werbung.test>\r\n"
    "Date: Fri, 01 Mar 2024 10:00:00 +0000\r\nMIME-Version: 1.0\r\n"
    "Content-Type: text/plain; charset=utf-8\r\n\r\nSie haben gewonnen.\r\n";

class MeldenAusDovecot : public mail::test::Postfach {};

// Runs the whole way from mailbox to relay: the mail is placed, synced, looked up, fetched again
// and described in the preview request.
TEST_F(MeldenAusDovecot, VorschauMitDerKopieDesPostfachs) {
    test::RelmoraFake fake(zertifikat);
    ASSERT_TRUE(fake.bereit());
    Relmorabetrieb r{std::make_shared<platform::SchluesselbundImSpeicher>()};
    ASSERT_TRUE(quarantaene_werkzeug_ausfuehren(
        r, Quarantaeneaktion::Verbinden,
        {{"server", fake.basis()}, {"token", test::kFakeSchluessel}}));

    // Must come before the sync, which gives the mail the id used below.
    dovecot.ablegen(benutzer, "INBOX", std::string(kWerbung));
    mail::Grenzen g;
    g.imap = std::chrono::seconds(10);
    // The account is called "a" here, and the report further down has to name the same one.
    auto kern = test::kern_mit(this->adapter(einstellungen(), g, "a"));
    auto abgleich = postfaecher_abgleichen(kern, {}, core::jetzt_ms());
    ASSERT_TRUE(abgleich) << abgleich.error().text();
    // Read now, because the core is moved into its lock later and must not be used through this
    // variable afterwards.
    const auto id =
        store::test::text(kern.haupt.speicher, "SELECT id FROM messages WHERE subject='Gewinn'");
    ASSERT_FALSE(id.empty());

    // The reader's row only proves that the mail is stored; the relay hears the provider's copy.
    Betrieb b;
    // A second store, separate from the one the sync filled. It gets a row with the same id;
    // without it the report would end with "Nachricht nicht gefunden."
    auto leser = store::test::speicher_mit_konten();
    test::nachricht_speichern(leser, store::test::nachricht(id, 5));
    b.leser = std::make_shared<core::Gesperrt<store::Store>>(std::in_place, std::move(leser));
    b.kern = std::make_shared<core::Gesperrt<Kernzustand>>(
        std::in_place, Kernzustand{std::move(kern), nullptr, std::nullopt, nullptr});
    core::Laufzeit laufzeit{2};

    // Uses the default limit of 30 seconds for the fetch.
    auto v = relmora_mail_melden(b, r, laufzeit, Meldeweg::Vorschau, "main", id, "report-spam",
                                 std::string("a"));
    ASSERT_TRUE(v) << v.error();
    EXPECT_EQ((*v)["vorschau"]["target"]["value"], "angebot@werbung.test");
    // The request as the fake received it. Its Message-ID has lost the angle brackets.
    const auto body = fake.anfragen("/api/mailbox/v1/messages/preview").back()["body"];
    EXPECT_EQ(body["message_id"], "spam1@werbung.test");
    EXPECT_EQ(body["envelope_sender"], "bounce@werbung.test");
    EXPECT_EQ(body["sender"], "angebot@werbung.test");
    EXPECT_EQ(body["subject"], "Gewinn");
    EXPECT_EQ(body["mailbox"], "a");
}

}  // namespace
}  // namespace kelvo::app
