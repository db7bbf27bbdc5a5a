/*
 * Runs token sources against a local authorization server, a real keyring session and a script in
 * place of the desktop's browser opener. The fixture builds one shared configuration and a storage
 * handle on the same keyring, so a test can read back what a source has written there. Tests that
 * need a working account first complete a browser sign-in through the helper and store its result.
 * Renewal is then observed from outside, by comparing the stored refresh token before and after a
 * call.
 */
#include "auth/ms_tokenquelle.hpp"

#include <gtest/gtest.h>

#include <future>

#include "auth/ms_flow.hpp"
#include "auth/testdata/oidc_server.hpp"
#include "platform/oeffnen.hpp"
#include "platform/testdata/schluesselbund_sitzung.hpp"
#include "platform/testdata/standardprogramm.hpp"

namespace kelvo::auth {
namespace {

using namespace std::chrono_literals;

// Also the key under which the keyring holds the sign-in, so the sources and the storage calls
// must use the same text.
constexpr std::string_view kKonto = "max@example.com";

// Token sources against the Microsoft shape of a real authorization server
// and a real keyring.
class Tokenquelle : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(platform::test::gemeinsame_sitzung().bereit());
        ASSERT_TRUE(server_.bereit());
        MsAnmeldung ms;
        // The settings are completed before the object moves into a pointer to const; after that
        // no test can change them in place.
        ms.einstellungen =
            ms_konfiguration_neu("11112222-bbbb-3333-cccc-4444dddd5555", MandantOrganisationen{});
        ms.einstellungen.anmelde_basis = server_.basis();
        ms.anmeldespeicher = platform::schluesselbund_secret_service();
        ms_ = std::make_shared<const MsAnmeldung>(std::move(ms));
        // Uses the same store object as the sources, so gespeichert() sees their writes.
        ablage_ = {std::string(kAnmeldeDienst), ms_->anmeldespeicher};
        const char* quelle = std::getenv("KELVO_SOURCE_DIR");
        browser_.setzen({std::string(quelle ? quelle : "..") + "/auth/testdata/browser.sh"});
    }

    // A browser sign-in, stored as the account connection stores it.
    void verbinden() {
        auto v = microsoft_anmeldung_vorbereiten(ms_->einstellungen, std::string(kKonto));
        ASSERT_TRUE(v.has_value());
        // The wait must already be running when the address opens, because the script follows the
        // redirect at once. If a later assertion leaves early, the future's destructor still waits
        // for the thread, so v outlives its use there.
        auto warten =
            std::async(std::launch::async, [&] { return microsoft_code_abwarten(*v, 60s); });
        ASSERT_TRUE(platform::url_im_standardprogramm_oeffnen(v->adresse).has_value());
        const auto code = warten.get();
        ASSERT_TRUE(code.has_value()) << code.error().text();
        const auto a = microsoft_code_einloesen(*ms_, *v, *code);
        ASSERT_TRUE(a.has_value()) << a.error().text();
        ASSERT_TRUE(anmeldung_ablegen(ablage_, *a).has_value());
    }

    // Returns an empty string when nothing is stored; a failed read throws from value() and so
    // fails the test.
    std::string gespeichert() {
        return abgelegte_anmeldung_laden(ablage_, kKonto)
            .value()
            .value_or(Anmeldung{})
            .refresh_token;
    }

    test::OidcServer server_{"ms"};
    std::shared_ptr<const MsAnmeldung> ms_;
    Anmeldeablage ablage_;
    platform::test::Standardprogramm browser_{{"xdg-open"}};
};

// The first call renews whatever the stored sign-in says; later calls use the cache.
TEST_F(Tokenquelle, ErsterAufrufErneuertDannZwischenspeicher) {
    verbinden();
    // Taken before the source exists, as the reference for whether its first call replaced the
    // refresh token.
    const auto vorher = gespeichert();
    MsTokenquelle q(std::string(kKonto), ms_);
    const auto t1 = ms_zugriffstoken(q);
    ASSERT_TRUE(t1.has_value()) << t1.error();
    const auto nachher = gespeichert();
    EXPECT_NE(nachher, vorher);
    // An equal access token together with an unchanged stored refresh token shows that no second
    // renewal took place.
    EXPECT_EQ(ms_zugriffstoken(q), t1);
    EXPECT_EQ(gespeichert(), nachher);
}

// Two sources of one account renew one after the other: both get a token and
// the keyring keeps the refresh token issued last, which still works.
TEST_F(Tokenquelle, ZweiQuellenZugleich) {
    verbinden();
    MsTokenquelle a(std::string(kKonto), ms_), b(std::string(kKonto), ms_);
    auto fa = std::async(std::launch::async, [&] { return ms_zugriffstoken(a); });
    auto fb = std::async(std::launch::async, [&] { return ms_zugriffstoken(b); });
    const auto ta = fa.get(), tb = fb.get();
    ASSERT_TRUE(ta.has_value()) << ta.error();
    ASSERT_TRUE(tb.has_value()) << tb.error();
    // Different tokens show that each source renewed for itself and did not share a cached token.
    EXPECT_NE(*ta, *tb);
    // A new source has nothing cached, so it depends on the refresh token the two others left in
    // the keyring.
    MsTokenquelle dritte(std::string(kKonto), ms_);
    const auto tc = ms_zugriffstoken(dritte);
    EXPECT_TRUE(tc.has_value()) << tc.error();
}

TEST_F(Tokenquelle, Fehlertexte) {
    MsTokenquelle q(std::string(kKonto), ms_);
    // Makes sure of the empty state, since the keyring session is shared.
    ASSERT_TRUE(abgelegte_anmeldung_entfernen(ablage_, kKonto).has_value());
    EXPECT_EQ(ms_zugriffstoken(q).error(),
              "Für max@example.com liegt keine Anmeldung vor. Bitte das Postfach neu verbinden.");

    // The third value is the refresh token, the one gespeichert() returns further down.
    ASSERT_TRUE(anmeldung_ablegen(ablage_, {std::string(kKonto), "", "irgendeins", 0}).has_value());
    // The \n stays a JSON escape inside the raw string. The expected message ends before "Zeile
    // 2", so only the first line of the description is passed on.
    server_.naechste_antwort(
        400,
        R"({"error":"invalid_grant","error_description":"AADSTS65001: consent missing.\nZeile 2"})");
    EXPECT_EQ(
        ms_zugriffstoken(q).error(),
        "Für max@example.com fehlt die Zustimmung zu den Rechten, die Fenra Kelvo inzwischen "
        "braucht (Kalender, Kontakte, Aufgaben, Notizen und Postfacheinstellungen). Bitte das "
        "Postfach unter Einstellungen → Konten neu verbinden; in grösseren Häusern muss ein "
        "Administrator einmalig zustimmen. Der Anmeldedienst meldet: Anmeldung abgelehnt "
        "(invalid_grant): AADSTS65001: consent missing.");
    // The refused token stays; the next call tries again.
    EXPECT_EQ(gespeichert(), "irgendeins");
    // Now the server judges the made-up token itself. It is still invalid_grant, but without the
    // consent code the message starts with the plain refusal; rfind with position 0 tests for a
    // prefix.
    EXPECT_EQ(ms_zugriffstoken(q).error().rfind("Anmeldung abgelehnt (invalid_grant)", 0), 0u);

    // A copy is needed because the shared configuration is const; it differs only in the empty
    // client ID.
    auto ohne_id = std::make_shared<MsAnmeldung>(*ms_);
    ohne_id->einstellungen.client_id = "";
    MsTokenquelle leer(std::string(kKonto), ohne_id);
    EXPECT_EQ(ms_zugriffstoken(leer).error(),
              "TARVEX_MS_CLIENT_ID ist nicht gesetzt. Ohne Anwendungs-ID kann Fenra Kelvo kein "
              "Postfach abrufen.");
}

}  // namespace
}  // namespace kelvo::auth
