/*
 * Checks the address rules, the bounds of the key and the transport rule of the client. The first
 * two tests run tables of inputs and compare results and messages. The last one sends real
 * requests to a local HTTP server, because the https rule takes effect when a client sends.
 */
#include "auth/kel_adresse.hpp"

#include <gtest/gtest.h>

#include "platform/netz/http_testserver.hpp"

namespace kelvo::auth {
namespace {

// These texts repeat the messages of the checking code; a reworded message has to be changed in
// both places.
constexpr std::string_view kBeispiel =
    "Bitte die Adresse des Kel-Servers eingeben, etwa https://kel.example.com.";
constexpr std::string_view kHttps =
    "Der Kel-Server muss über https:// erreichbar sein. Der Zugangsschlüssel ginge sonst "
    "unverschlüsselt über die Leitung.";
constexpr std::string_view kPfad =
    "Bitte nur die Adresse des Kel-Servers eingeben, ohne Pfad dahinter.";
constexpr std::string_view kZugangsdaten =
    "Die Adresse des Kel-Servers darf keine Zugangsdaten enthalten.";

TEST(KelAdresse, PruefenUndNormalisieren) {
    // The accepted rows also fix the normal form: lower case, host in punycode, no default port
    // (443 for https, 80 for http), IPv6 brackets kept.
    const struct {
        const char* eingabe;
        std::string_view ergebnis;  // the address, or the message
    } faelle[] = {
        {" HTTPS://Kel.Example.COM:443/ ", "https://kel.example.com"},
        {"kel.example.com", "https://kel.example.com"},
        {"https://kel.example.com:8443", "https://kel.example.com:8443"},
        {"https://bücher.example", "https://xn--bcher-kva.example"},
        {"http://localhost:8080/", "http://localhost:8080"},
        {"http://LOCALHOST", "http://localhost"},
        {"http://127.3.4.5:80", "http://127.3.4.5"},
        {"http://[::1]:9000", "http://[::1]:9000"},
        {"http://kel.example.com", kHttps},
        {"http://10.0.0.1", kHttps},
        {"ftp://kel.example.com", kHttps},
        {"https://kel.example.com/?", kPfad},
        {"https://kel.example.com/#", kPfad},
        {"https://kel.example.com/api", kPfad},
        {"https://kel.example.com?x=1", kPfad},
        {"https://max@kel.example.com", kZugangsdaten},
        {"https://:geheim@kel.example.com", kZugangsdaten},
        {"", kBeispiel},
        {"   ", kBeispiel},
        {"https://kel example.com", kBeispiel},
    };
    for (const auto& f : faelle) {
        const auto r = kel_server_adresse_pruefen(f.eingabe);
        EXPECT_EQ(r ? *r : r.error().text(), f.ergebnis) << f.eingabe;
        if (!r) {
            EXPECT_EQ(r.error().art, KelServerFehler::Art::Vorbereitung);
        }
    }
}

TEST(KelAdresse, Zugangsschluessel) {
    const std::string_view meldung =
        "Bitte den persönlichen Zugangsschlüssel vollständig und ohne Leerzeichen eingeben.";
    // Lengths 8 and 256 pass, 7 and 257 fail. "mit leer" has 8 bytes, so its space alone refuses
    // it. The padded key shows that keys are not trimmed as addresses are, and "schlüssel" fails
    // on the two bytes of its ü.
    const struct {
        std::string schluessel;
        bool gut;
    } faelle[] = {
        {std::string(8, 'k'), true},    {std::string(256, '~'), true}, {std::string(7, 'k'), false},
        {std::string(257, 'k'), false}, {"mit leer", false},           {" kkkkkkkk ", false},
        {"schlüssel", false},
    };
    for (const auto& f : faelle) {
        const auto z = kel_server_schluesselzugang_bauen("kel.example.com", f.schluessel);
        EXPECT_EQ(z.has_value(), f.gut) << f.schluessel;
        if (z) {
            EXPECT_EQ(z->server, "https://kel.example.com");
            EXPECT_EQ(z->schluessel, f.schluessel);
        } else {
            EXPECT_EQ(z.error().text(), meldung);
        }
    }
    // The key is valid here, so the error comes from the address.
    EXPECT_EQ(kel_server_schluesselzugang_bauen("http://x.example", "kkkkkkkk").error().text(),
              kHttps);
}

// The client of an https server refuses plain http; that of a loopback
// http server speaks it.
TEST(KelAdresse, HttpsNurFuerHttpsAdressen) {
    platform::HttpTestserver server;
    server.server().Get("/", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("ok", "text/plain");
    });
    server.starten();
    const auto https = kel_server_http_client_bauen("https://kel.example.com");
    ASSERT_TRUE(https.has_value());
    // The same URL answers 200 to the second client below, so this failure comes from the client's
    // https rule and not from the server.
    EXPECT_FALSE(https->get(server.basis() + "/").has_value());
    EXPECT_TRUE(https->optionen().nur_https);
    const auto http = kel_server_http_client_bauen(server.basis());
    ASSERT_TRUE(http.has_value());
    EXPECT_EQ(http->get(server.basis() + "/")->status, 200);
    EXPECT_FALSE(http->optionen().weiterleitungen_folgen);
}

}  // namespace
}  // namespace kelvo::auth
