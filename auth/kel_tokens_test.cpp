/*
 * Checks the token half of the Kel-Server sign-in at two levels. The `KelTokenantwort` tests pass
 * made-up status codes and bodies straight to `kel_oauth_tokenantwort_verarbeiten` with an
 * in-memory store, then look at the result, the cached state and the stored refresh token
 * together. The `KelTokens` tests run sign-in, renewal and revocation against a test server, where
 * links share one store but each has its own cached access token. The last test covers where the
 * lock file is placed.
 */
#include "auth/kel_tokens.hpp"

#include <gtest/gtest.h>

#include <future>

#include "auth/testdata/kel_anmeldung.hpp"
#include "auth/testdata/oidc_server.hpp"
#include "platform/testdata/schluesselbund_sitzung.hpp"
#include "platform/testdata/testordner.hpp"

namespace kelvo::auth {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// Shared by the cases in which a 200 answer breaks a format rule, so the wording is pinned in one
// place.
constexpr std::string_view kUnlesbar =
    "Der Kel-Server hat die Anmeldung mit einer unlesbaren Antwort bestätigt.";

// The explicit `nullopt` replaces the default argument, which would look up the real lock file of
// the machine. Each call makes its own store, so no case sees the tokens of another.
std::shared_ptr<OAuthZugang> zugang_im_speicher() {
    return *kel_oauth_zugang_bauen("https://kel.example.com",
                                   std::make_shared<platform::SchluesselbundImSpeicher>(),
                                   std::nullopt);
}

// `update` replaces members of the same name and adds new ones. A `nullptr` value therefore sends
// the member as JSON null; it does not remove it.
json tokens(json mehr = json::object()) {
    json t{{"access_token", "zugriff"}, {"token_type", "Bearer"}, {"refresh_token", "erneuern"}};
    t.update(mehr);
    return t;
}

// How long an access token is used, from the stated lifetime.
TEST(KelTokenantwort, Nutzungsdauer) {
    // The expected seconds follow a margin of a quarter of the lifetime, rounded down and at most
    // 30: 60 - 15 = 45, 119 - 29 = 90, 120 - 30 = 90. Very short lifetimes still expect 8 seconds.
    // The largest row expects 2,678,400 - 30, so a lifetime one second over 31 days counts as 31
    // days.
    const struct {
        json expires_in;
        long sekunden;
    } faelle[] = {{3600, 3570},  {60, 45}, {119, 90},      {120, 90},
                  {0, 8},        {5, 8},   {nullptr, 270}, {2'678'401, 2'678'370},
                  {"fehlt", 270}};
    for (const auto& f : faelle) {
        auto z = zugang_im_speicher();
        auto body = tokens();
        // "fehlt" is a marker for leaving the member out, while the `nullptr` row sends an
        // explicit null. Both expect the same 270 seconds.
        if (f.expires_in != "fehlt") body["expires_in"] = f.expires_in;
        const auto vorher = Uhr::now();
        const auto r = kel_oauth_tokenantwort_verarbeiten(*z, z->zustand, 200, body, false);
        const auto nachher = Uhr::now();
        ASSERT_TRUE(r.has_value()) << f.expires_in;
        EXPECT_EQ(*r, "zugriff");
        // The call reads the clock somewhere between `vorher` and `nachher`, so the deadline
        // cannot be compared exactly. The two bounds leave only the duration of the call as slack,
        // which is tight enough to notice a margin that is off by a second.
        EXPECT_GE(z->zustand.gueltig_bis, vorher + std::chrono::seconds(f.sekunden))
            << f.expires_in;
        EXPECT_LE(z->zustand.gueltig_bis, nachher + std::chrono::seconds(f.sekunden))
            << f.expires_in;
        EXPECT_EQ(kel_server_oauth_lesen(*z->speicher, z->server).value(), "erneuern");
    }
}

TEST(KelTokenantwort, AntwortenUndFehler) {
    // One byte over the longest access token that is accepted; the row with 8,192 bytes holds the
    // other side of the limit.
    const std::string lang(8193, 'a');
    // `erneuerung` matters in the rows without a refresh token: a code exchange fails there, while
    // a renewal succeeds. The error rows show a fallback chain: a usable description is shown
    // alone, else the error code, else "ohne Angabe". Trimming comes before the check for line
    // ends, so a trailing one is accepted and an inner one is not.
    const struct {
        const char* name;
        long status;
        json body;
        bool erneuerung;
        std::string ergebnis;  // the token, or the error text
    } faelle[] = {
        {"BEARER gross", 200, tokens({{"token_type", "BEARER"}}), false, "zugriff"},
        {"bearer klein", 200, tokens({{"token_type", "bearer"}}), false, "zugriff"},
        {"Bearer mit Leerzeichen", 200, tokens({{"token_type", "Bearer "}}), false,
         std::string(kUnlesbar)},
        {"Typ fehlt", 200, json{{"access_token", "a"}}, false, std::string(kUnlesbar)},
        {"8.192 Bytes", 200, tokens({{"access_token", std::string(8192, 'a')}}), false,
         std::string(8192, 'a')},
        {"8.193 Bytes", 200, tokens({{"access_token", lang}}), false, std::string(kUnlesbar)},
        {"Token mit Leerzeichen", 200, tokens({{"access_token", "a b"}}), false,
         std::string(kUnlesbar)},
        {"Refresh 1.025 Bytes", 200, tokens({{"refresh_token", std::string(1025, 'r')}}), false,
         std::string(kUnlesbar)},
        {"Refresh leer", 200, tokens({{"refresh_token", ""}}), false, std::string(kUnlesbar)},
        {"negative Lebensdauer", 200, tokens({{"expires_in", -1}}), false, std::string(kUnlesbar)},
        {"gebrochene Lebensdauer", 200, tokens({{"expires_in", 1.5}}), false,
         std::string(kUnlesbar)},
        {"kein JSON", 200, nullptr, false, std::string(kUnlesbar)},
        {"kurzlebig beim Einloesen", 200, tokens({{"refresh_token", nullptr}}), false,
         "Der Kel-Server hat nur eine kurzlebige Anmeldung ausgestellt, die sich nicht erneuern "
         "lässt. Kelvo bräuchte damit alle paar Minuten eine neue Anmeldung."},
        {"ohne Refresh bei Erneuerung", 200, tokens({{"refresh_token", nullptr}}), true, "zugriff"},
        {"201 mit Tokens", 201, tokens(), false,
         "Der Kel-Server hat die Anmeldung abgelehnt (ohne Angabe)."},
        {"503", 503, tokens(), true, "Der Kel-Server antwortet nicht."},
        {"429", 429, json{}, true, "Der Kel-Server antwortet nicht."},
        {"408", 408, json{}, true, "Der Kel-Server antwortet nicht."},
        {"400 ohne JSON", 400, nullptr, false,
         "Der Kel-Server hat die Anmeldung abgelehnt (ohne Angabe)."},
        {"Beschreibung getrimmt", 400,
         json{{"error", "x"}, {"error_description", "  zwei  Worte \n"}}, false, "zwei  Worte"},
        {"Beschreibung 301 Zeichen", 400,
         json{{"error", "x"}, {"error_description", std::string(301, 'd')}}, false,
         "Der Kel-Server hat die Anmeldung abgelehnt (x)."},
        {"Beschreibung mit Zeilenende", 400, json{{"error", "x"}, {"error_description", "a\nb"}},
         false, "Der Kel-Server hat die Anmeldung abgelehnt (x)."},
        {"Code 61 Zeichen", 400, json{{"error", std::string(61, 'e')}}, false,
         "Der Kel-Server hat die Anmeldung abgelehnt (ohne Angabe)."},
        {"INVALID_GRANT ist ein anderer Code", 400, json{{"error", "INVALID_GRANT"}}, true,
         "Der Kel-Server hat die Anmeldung abgelehnt (INVALID_GRANT)."},
    };
    for (const auto& f : faelle) {
        auto z = zugang_im_speicher();
        const auto r =
            kel_oauth_tokenantwort_verarbeiten(*z, z->zustand, f.status, f.body, f.erneuerung);
        EXPECT_EQ(r ? *r : r.error().text(), f.ergebnis) << f.name;
        // A refused answer must leave nothing half done. With a 1,025-byte refresh token, for
        // example, the access token beside it is fine, yet it must not be cached.
        if (!r) {
            EXPECT_EQ(z->zustand.zugriffstoken, std::nullopt) << f.name;
            EXPECT_EQ(kel_server_oauth_lesen(*z->speicher, z->server).value(), std::nullopt)
                << f.name;
        }
    }
}

// invalid_grant ends the stored sign-in only when it answers a renewal.
TEST(KelTokenantwort, InvalidGrant) {
    for (const bool erneuerung : {false, true}) {
        auto z = zugang_im_speicher();
        // Both places are filled first, so the test can tell a token that was removed from one
        // that was never there.
        ASSERT_TRUE(kel_server_oauth_ablegen(*z->speicher, z->server, "alt").has_value());
        z->zustand.zugriffstoken = "alt";
        const auto r = kel_oauth_tokenantwort_verarbeiten(
            *z, z->zustand, 400, json{{"error", "invalid_grant"}}, erneuerung);
        EXPECT_EQ(r.error(), KelServerFehler::schluessel_abgelehnt());
        // The cached access token goes in both cases; only the stored refresh token depends on
        // `erneuerung`.
        EXPECT_EQ(z->zustand.zugriffstoken, std::nullopt);
        EXPECT_EQ(kel_server_oauth_lesen(*z->speicher, z->server).value().has_value(), !erneuerung);
    }
}

TEST(KelTokenantwort, SpeicherFehlerTexte) {
    auto speicher = std::make_shared<platform::SchluesselbundImSpeicher>();
    auto z = *kel_oauth_zugang_bauen("https://kel.example.com", speicher, std::nullopt);
    // Set after the link is built, so the fault hits only the store calls that follow.
    speicher->stoerung_setzen(platform::SchluesselbundFehler::Art::nicht_verfuegbar);
    EXPECT_EQ(kel_server_oauth_lesen(*speicher, z->server).error().text(),
              "Der Anmeldespeicher ist nicht verfügbar.");
    EXPECT_EQ(kel_server_oauth_entfernen(*speicher, z->server).error().text(),
              "Die Anmeldung konnte nicht aus dem Anmeldespeicher entfernt werden.");
    const auto r = kel_oauth_tokenantwort_verarbeiten(*z, z->zustand, 200, tokens(), false);
    EXPECT_EQ(r.error().text(), "Die Anmeldung konnte nicht im Anmeldespeicher abgelegt werden.");
    // The access token is not kept when its refresh token could not be stored, so a sign-in is
    // never half in place.
    EXPECT_EQ(z->zustand.zugriffstoken, std::nullopt);
}

using KelTokens = test::KelAnmeldung;

TEST_F(KelTokens, EinloesenErneuernWiderrufen) {
    auto z = anmelden();
    const auto erster = gespeichert();
    ASSERT_TRUE(erster.has_value());
    // Pins the service name and the user under which the store keeps the entry; changing either
    // would lose existing sign-ins.
    EXPECT_EQ(speicher_->lesen("Fenra Kelvo Kel-Server OAuth", server_.basis()).value(), erster);
    ASSERT_TRUE(z->zustand.zugriffstoken.has_value());
    EXPECT_EQ(userinfo(*z->zustand.zugriffstoken), 200);

    // A cached token is used as it is; an expired one is renewed and rotated.
    const auto t1 = kel_server_zugriffstoken(*z);
    ASSERT_TRUE(t1.has_value());
    EXPECT_EQ(*t1, *z->zustand.zugriffstoken);
    // The steady clock never runs backwards, so this deadline has been reached by the time of the
    // next call.
    z->zustand.gueltig_bis = Uhr::now();
    const auto t2 = kel_server_zugriffstoken(*z);
    ASSERT_TRUE(t2.has_value()) << t2.error().text();
    EXPECT_NE(*t2, *t1);
    EXPECT_NE(gespeichert(), erster);
    EXPECT_EQ(userinfo(*t2), 200);

    // A fresh link without metadata fetches it for its refresh.
    auto neu = zugang();
    EXPECT_TRUE(kel_server_zugriffstoken(*neu).has_value());

    EXPECT_EQ(kel_server_oauth_widerrufen(*neu), true);
    EXPECT_EQ(gespeichert(), std::nullopt);
    EXPECT_EQ(neu->zustand.zugriffstoken, std::nullopt);
    // Nothing is stored any more, so there is nothing to confirm, and the result is false, not an
    // error.
    EXPECT_EQ(kel_server_oauth_widerrufen(*neu), false);
    // The revocation went through `neu` and cleared only that link's cache. `z` must drop its own
    // token before it has to turn to the store, which is now empty.
    z->zustand.zugriffstoken.reset();
    EXPECT_EQ(kel_server_zugriffstoken(*z).error(), KelServerFehler::schluessel_abgelehnt());
}

// Two links of one process refresh at once: the lock file puts one after the
// other, and the second sends the token the first stored.
TEST_F(KelTokens, ZweiVerbindungenErneuernZugleich) {
    (void)anmelden();
    // New links start without an access token, so both have to renew. Each has its own mutex,
    // which therefore cannot order the two.
    auto a = zugang(), b = zugang();
    auto fa = std::async(std::launch::async, [&] { return kel_server_zugriffstoken(*a); });
    auto fb = std::async(std::launch::async, [&] { return kel_server_zugriffstoken(*b); });
    const auto ta = fa.get(), tb = fb.get();
    ASSERT_TRUE(ta.has_value()) << ta.error().text();
    ASSERT_TRUE(tb.has_value()) << tb.error().text();
    EXPECT_EQ(userinfo(*ta), 200);
    EXPECT_EQ(userinfo(*tb), 200);
    EXPECT_TRUE(gespeichert().has_value());
}

TEST_F(KelTokens, GewaehlteAntwortenDesServers) {
    auto z = anmelden();
    const auto erster = gespeichert();
    server_.naechste_antwort(201, tokens().dump());
    // One reset is enough for the whole test: no failed answer caches a token, so each later call
    // asks the server again.
    z->zustand.zugriffstoken.reset();
    EXPECT_EQ(kel_server_zugriffstoken(*z).error().text(),
              "Der Kel-Server hat die Anmeldung abgelehnt (ohne Angabe).");
    server_.naechste_antwort(200, tokens({{"access_token", std::string(8193, 'a')}}).dump());
    EXPECT_EQ(kel_server_zugriffstoken(*z).error().text(), kUnlesbar);
    server_.naechste_antwort(503, "{}");
    EXPECT_EQ(kel_server_zugriffstoken(*z).error(), KelServerFehler::keine_antwort());
    // Three different failures have passed and the refresh token is still the first one; only the
    // `invalid_grant` below ends the sign-in.
    EXPECT_EQ(gespeichert(), erster);
    server_.naechste_antwort(400, R"({"error":"invalid_grant"})");
    EXPECT_EQ(kel_server_zugriffstoken(*z).error(), KelServerFehler::schluessel_abgelehnt());
    EXPECT_EQ(gespeichert(), std::nullopt);
}

TEST(KelSperrdatei, LaufzeitordnerOderEigenerOrdner) {
    platform::test::Umgebung u;
    platform::test::Testordner ordner;
    u.setzen("XDG_RUNTIME_DIR", ordner.pfad().string());
    EXPECT_EQ(kel_server_sperrdatei(), ordner / "fenra-kelvo-kel-server-sign-in.lock");
    u.setzen("XDG_RUNTIME_DIR", std::nullopt);
    const auto pfad = kel_server_sperrdatei();
    ASSERT_TRUE(pfad.has_value());
    EXPECT_EQ(pfad->filename(), "fenra-kelvo-kel-server-sign-in.lock");
    struct stat st {};
    // `lstat` does not follow a symbolic link, so the mode is that of the entry itself. 0700
    // leaves the folder to its owner alone.
    ASSERT_EQ(::lstat(pfad->parent_path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

}  // namespace
}  // namespace kelvo::auth
