/*
 * Checks the number parsing with a table, the early exits of the revocation with an in-memory
 * store, and one complete revocation against the fixture's server. The early-exit cases return
 * before a request is built, so they need no server.
 */
#include "auth/voska.hpp"

#include <gtest/gtest.h>

#include "auth/formular.hpp"
#include "auth/testdata/kel_anmeldung.hpp"

namespace kelvo::auth {
namespace {

TEST(Voska, VersucheLesen) {
    // "+-0" is refused for its form although its value would be harmless, and the last two rows
    // sit on either side of the 64-bit limit.
    const struct {
        std::optional<std::string_view> text;
        std::optional<std::int64_t> zahl;
    } faelle[] = {{std::nullopt, std::nullopt},
                  {"", std::nullopt},
                  {"3", 3},
                  {"+4", 4},
                  {"-3", -3},
                  {"abc", std::nullopt},
                  {"3 ", std::nullopt},
                  {"+-3", std::nullopt},
                  {"+-0", std::nullopt},
                  {"++3", std::nullopt},
                  {"9223372036854775807", INT64_MAX},
                  {"9223372036854775808", std::nullopt}};
    for (const auto& f : faelle) EXPECT_EQ(versuche_lesen(f.text), f.zahl) << f.text.value_or("-");
}

TEST(Voska, OhneEintragNichtsUndKeinAnfrageversuch) {
    platform::SchluesselbundImSpeicher speicher;
    // An address that would refuse: nothing is sent without an entry.
    EXPECT_EQ(*voska_widerrufen(speicher, "http://127.0.0.1:1", false),
              VoskaAusgang::NichtsGespeichert);
    // A failing store must not look like an empty one, because "nothing" would end the clean-up
    // with the entry still there.
    speicher.stoerung_setzen(platform::SchluesselbundFehler::Art::nicht_verfuegbar);
    EXPECT_EQ(voska_widerrufen(speicher, "http://127.0.0.1:1", false).error(),
              "Der Anmeldespeicher ist nicht verfügbar.");
}

TEST(Voska, DasTokenGehtNieUngeschuetztHinaus) {
    platform::SchluesselbundImSpeicher speicher;
    ASSERT_TRUE(speicher.schreiben(kVoskaDienst, kVoskaBenutzer, "geheim"));
    // The last attempt is the strict case: an unreachable server would now cost the entry, but the
    // address check returns earlier and keeps it.
    EXPECT_EQ(voska_widerrufen(speicher, "http://voska.example.com", true).error(),
              kWiderrufNichtVorbereitet);
    EXPECT_EQ(*speicher.lesen(kVoskaDienst, kVoskaBenutzer), "geheim");
}

using VoskaWiderruf = test::KelAnmeldung;

// The stored sign-in goes back to a real OAuth server; afterwards the server
// refuses a refresh with it.
TEST_F(VoskaWiderruf, WiderrufenEntferntDenEintragUndDasTokenGiltNichtMehr) {
    (void)anmelden();
    const auto token = gespeichert();
    ASSERT_TRUE(token.has_value());
    // The fixture's token is stored under the VOSKA names, where the revocation looks for it; the
    // local copy is needed for the refresh below.
    ASSERT_TRUE(speicher_->schreiben(kVoskaDienst, kVoskaBenutzer, *token));
    auto ausgang = voska_widerrufen(*speicher_, server_.basis(), false);
    ASSERT_TRUE(ausgang) << ausgang.error();
    EXPECT_EQ(*ausgang, VoskaAusgang::Widerrufen);
    // The outer dereference needs a successful read, so nullopt here means the entry is gone.
    EXPECT_EQ(*speicher_->lesen(kVoskaDienst, kVoskaBenutzer), std::nullopt);

    // Widerrufen alone proves only a status below 500; a refresh with the same token shows whether
    // the server dropped it.
    platform::HttpAnfrage erneuern;
    erneuern.methode = "POST";
    erneuern.url = server_.basis() + "/token";
    erneuern.kopfzeilen = {{"Content-Type", "application/x-www-form-urlencoded"}};
    erneuern.body = formular_kodieren({{"grant_type", "refresh_token"},
                                       {"refresh_token", *token},
                                       {"client_id", std::string(kVoskaClientId)}});
    const auto antwort = platform::HttpKlient().senden(erneuern);
    ASSERT_TRUE(antwort) << antwort.error().text();
    EXPECT_EQ(antwort->status, 400) << antwort->body;
    // The error code tells a refused token from other causes of a 400.
    EXPECT_NE(antwort->body.find("invalid_grant"), std::string::npos);
}

}  // namespace
}  // namespace kelvo::auth
