/*
 * Checks which sign-in and mailbox a planning connection uses, how a calendar gets its name, and
 * which text appears when a part is missing. The first test works with a fake EWS server and its
 * log; the second needs no answers, as its connections fail before a request is sent.
 */
#include "app/planung/postfach.hpp"

#include <gtest/gtest.h>

#include "app/planung/test_planung.hpp"
#include "ews/backend/event_drag.hpp"
#include "ews/testdata/ews_fake.hpp"

namespace kelvo::app {
namespace {

using Planungspostfach = test::Planungsablage;

constexpr const char* kAufloesung =
    "<m:ResolveNamesResponse xmlns:m=\"m\" xmlns:t=\"t\"><m:ResponseMessages>"
    "<m:ResolveNamesResponseMessage ResponseClass=\"Success\"><m:ResponseCode>NoError"
    "</m:ResponseCode><m:ResolutionSet TotalItemsInView=\"1\" IncludesLastItemInRange=\"true\">"
    "<t:Resolution><t:Mailbox><t:Name>Team, Das</t:Name><t:EmailAddress>"
    "TEAM@example.test</t:EmailAddress></t:Mailbox></t:Resolution></m:ResolutionSet>"
    "</m:ResolveNamesResponseMessage></m:ResponseMessages></m:ResolveNamesResponse>";

// Both mailboxes have a stored sign-in, with different secrets, so the request reveals which one
// was taken.
TEST_F(Planungspostfach, GeteilterKalenderMitDerAnmeldungDesEigenenKontos) {
    ews::test::EwsFake fake;
    ews_konto("max@example.test", fake.endpunkt());
    ews_geteilt("team@example.test", "max@example.test", fake.endpunkt());
    anmeldung("max@example.test");
    anmeldung("team@example.test", "falsch");  // the shared mailbox's own sign-in is not used
    fake.antwort("ResolveNames", kAufloesung);

    auto adapter = planning_kalender_finden(umgebung(), "max@example.test", "team@example.test");
    ASSERT_TRUE(adapter) << adapter.error();
    EXPECT_EQ((*adapter)->postfach(), "team@example.test");
    ASSERT_TRUE(ews::planung_kalender_pruefen(**adapter, (*adapter)->postfach()));
    const auto anfrage = fake.protokoll().at(0);
    // The header belongs to the parent account, while the body names the shared mailbox: sign-in
    // and target are separate.
    EXPECT_EQ(anfrage.authorization, "Basic bWF4OmdlaGVpbQ==");  // max:geheim
    EXPECT_NE(anfrage.body.find("<t:EmailAddress>team@example.test"), std::string::npos);

    // A usable own name asks nothing; else Exchange's name, cleaned.
    fake.leeren();
    EXPECT_EQ(
        planning_postfach_aufloesen("max@example.test", "team@example.test", " Team ", umgebung()),
        "Team");
    EXPECT_TRUE(fake.protokoll().empty());
    // "Team, Das" arrives from the fake and becomes "Das Team".
    EXPECT_EQ(planning_postfach_aufloesen("max@example.test", "team@example.test", "", umgebung()),
              "Das Team");
    EXPECT_EQ(fake.operationen(), std::vector<std::string>{"ResolveNames"});
    EXPECT_EQ(planning_postfach_aufloesen("max@example.test", "chef@example.test", "", umgebung()),
              kKalenderOhneNamen);
}

TEST_F(Planungspostfach, OhneKontoAnmeldungOderServer) {
    ews_konto("max@example.test", "https://ews.example.test");
    ews_konto("ohne@example.test", "https://ews.example.test");
    ews_konto("http@example.test", " http://ews.example.test ");
    konto("imap@example.test", "", {{"protokoll", "imap"}});
    anmeldung("max@example.test");
    anmeldung("http@example.test");
    // In order: different case, an account that is not EWS, an unknown account, an account without
    // a sign-in, and a server without https. The last text shows the address with its outer blanks
    // removed.
    const std::pair<const char*, std::string> faelle[] = {
        {"Max@example.test", std::string(kEwsKontoFehlt)},
        {"imap@example.test", std::string(kEwsKontoFehlt)},
        {"fehlt@example.test", std::string(kEwsKontoFehlt)},
        {"ohne@example.test", "Die EWS-Anmeldung fehlt. Bitte das eigene Konto neu verbinden."},
        {"http@example.test", "Keine https-Adresse: http://ews.example.test"},
    };
    for (const auto& [konto, text] : faelle) {
        auto a = planning_kalender_finden(umgebung(), konto, "x@example.test");
        ASSERT_FALSE(a) << konto;
        EXPECT_EQ(a.error(), text);
    }
    // The account does not exist, yet the name is found: a usable own name, here without its
    // quotes, needs no connection.
    EXPECT_EQ(
        planning_postfach_aufloesen("fehlt@example.test", "x@example.test", "\"Chef\"", umgebung()),
        "Chef");
    // "x@y" is not accepted as a name, and without an account nobody can be asked.
    EXPECT_EQ(
        planning_postfach_aufloesen("fehlt@example.test", "x@example.test", "x@y", umgebung()),
        kKalenderOhneNamen);
    speicher->stoerung_setzen(platform::SchluesselbundFehler::Art::nicht_verfuegbar);
    EXPECT_FALSE(planning_kalender_finden(umgebung(), "max@example.test", "x@example.test"));
}

}  // namespace
}  // namespace kelvo::app
