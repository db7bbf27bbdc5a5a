/*
 * Checks which follow-up an opened message gets and how long an attachment claim holds. Both tests
 * call the deciding functions directly, so no runtime, store or provider is involved.
 */
#include "app/mail/nachholen.hpp"

#include <gtest/gtest.h>

namespace kelvo::app {
namespace {

// What an opened message lacks decides the one follow-up it gets.
TEST(Nachholen, WasFehlt) {
    // Builds a message that lacks nothing and lets each case change only what it is about.
    const auto mail = [](auto aendern) {
        MailDto m;
        m.zeile.id = "m1";
        aendern(m);
        return m;
    };
    const AnhangDto pdf{"a1", "plan.pdf", 3, "application/pdf"};
    struct Fall {
        const char* name;
        MailDto mail;
        Nachholung erwartet;
    };
    // A signed container asks for attachments even though it is listed, whatever the letter case
    // of its name or type. The search for "cid:" does heed case, so "CID:" asks for nothing.
    const Fall faelle[] = {
        {"nichts", mail([](MailDto&) {}), Nachholung::keine},
        {"Liste fehlt", mail([](MailDto& m) { m.zeile.hasAttachments = true; }),
         Nachholung::anhaenge},
        {"Liste da", mail([&](MailDto& m) {
             m.zeile.hasAttachments = true;
             m.anhaenge = {pdf};
         }),
         Nachholung::keine},
        {"signiert", mail([](MailDto& m) {
             m.anhaenge = {{"a", "SMIME.P7M", 1, "x/y"}};
         }),
         Nachholung::anhaenge},
        {"multipart", mail([](MailDto& m) {
             m.anhaenge = {{"a", "s", 1, "Multipart/Signed"}};
         }),
         Nachholung::anhaenge},
        {"cid", mail([](MailDto& m) { m.html = R"(<img src="cid:bild1">)"; }),
         Nachholung::nachricht},
        {"CID", mail([](MailDto& m) { m.html = R"(<img src="CID:bild1">)"; }), Nachholung::keine},
        {"Termin ohne Einladung", mail([](MailDto& m) {
             m.zeile.anlass = AnlassDto{};
             m.zeile.anlass->art = "termin";
         }),
         Nachholung::nachricht},
        {"Termin mit Einladung", mail([](MailDto& m) {
             m.zeile.anlass = AnlassDto{};
             m.zeile.anlass->art = "termin";
             m.zeile.anlass->einladung = "anfrage";
         }),
         Nachholung::keine},
    };
    for (const auto& f : faelle) EXPECT_EQ(nachholung_bestimmen(f.mail), f.erwartet) << f.name;
}

// One attachment refetch per message every 300 seconds; the account's
// letter case does not make a second claim.
TEST(Nachholen, AnspruchFuenfMinuten) {
    // Times are passed in, so nothing waits. Claims last for the whole process, so another test
    // using this account name and id could disturb the result.
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_TRUE(nachholung_beanspruchen("Konto-Anspruch", "m1", t0));
    EXPECT_FALSE(nachholung_beanspruchen("konto-anspruch", "m1", t0 + std::chrono::seconds(299)));
    EXPECT_TRUE(nachholung_beanspruchen("konto-anspruch", "m2", t0));
    // Granted at exactly 300 seconds after the first claim; the refused attempt at 299 did not
    // restart the period.
    EXPECT_TRUE(nachholung_beanspruchen("KONTO-ANSPRUCH", "m1", t0 + std::chrono::seconds(300)));
}

}  // namespace
}  // namespace kelvo::app
