/*
 * Tests the sign-in at three depths: the metadata check on JSON built in memory, the fetch against
 * a local server with chosen answers, and the redirect receiver next to a test authorization
 * server. The fixture fetches that server's metadata before each of its tests, and vorbereiten()
 * makes a fresh sign-in from it. Tests that send requests to the receiver run the wait on a second
 * thread, which takes over the sign-in, so they copy the port, the state and the expected values
 * first.
 */
#include "auth/kel_oauth.hpp"

#include <gtest/gtest.h>

#include <future>

#include "auth/testdata/oidc_server.hpp"
#include "auth/testdata/roh.hpp"
#include "platform/netz/http_testserver.hpp"

namespace kelvo::auth {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// In the form kel_server_adresse_pruefen returns, without a trailing slash, as the issuer
// comparison needs it.
constexpr std::string_view kAdresse = "https://kel.example.com";
// Repeated word for word from the checking code, so a reworded message shows up as a failure.
constexpr std::string_view kUnvollstaendig =
    "Die Anmeldeauskunft des Kel-Servers ist unvollständig oder verweist auf eine fremde "
    "Adresse. Die Anmeldung im Browser ist damit nicht möglich.";
constexpr std::string_view kPkce =
    "Der Kel-Server sichert die Anmeldung im Browser nicht mit PKCE (S256) ab. Kelvo meldet "
    "sich so nicht an.";

// Valid, but not in normal form: the issuer ends in a slash, one endpoint spells out :443 and
// another has its host in capitals.
json gute_metadaten() {
    return {{"issuer", "https://kel.example.com/"},
            {"authorization_endpoint", "https://kel.example.com:443/oauth/authorize?tenant=a"},
            {"token_endpoint", "https://KEL.example.com/oauth/token"},
            {"revocation_endpoint", "https://kel.example.com/oauth/revoke"},
            {"code_challenge_methods_supported", {"plain", "S256"}},
            {"response_types_supported", {"code"}},
            {"authorization_response_iss_parameter_supported", true}};
}

TEST(KelMetadaten, Pruefen) {
    const auto gut = kel_oauth_metadaten_pruefen(kAdresse, gute_metadaten());
    ASSERT_TRUE(gut.has_value()) << gut.error().text();
    // The issuer keeps its slash, while the endpoints come back normalised: :443 is gone, "KEL" is
    // lower case, and the query "?tenant=a" stays.
    EXPECT_EQ(*gut, (Anmeldeauskunft{"https://kel.example.com/",
                                     "https://kel.example.com/oauth/authorize?tenant=a",
                                     "https://kel.example.com/oauth/token",
                                     "https://kel.example.com/oauth/revoke", true}));

    // Each row changes one member of valid metadata, so the expected text belongs to that change
    // alone. ":443" is refused in the issuer, which is compared as text, though the valid metadata
    // has it in an endpoint, which is compared by origin.
    const struct {
        const char* name;
        std::function<void(json&)> aendern;
        std::string_view fehler;  // empty: accepted
    } faelle[] = {
        {"Aussteller mit zwei Schraegstrichen",
         [](json& m) { m["issuer"] = "https://kel.example.com//"; }, ""},
        {"Aussteller mit Port", [](json& m) { m["issuer"] = "https://kel.example.com:443"; },
         kUnvollstaendig},
        {"Aussteller gross", [](json& m) { m["issuer"] = "https://Kel.example.com"; },
         kUnvollstaendig},
        {"Aussteller mit Pfad", [](json& m) { m["issuer"] = "https://kel.example.com/a"; },
         kUnvollstaendig},
        {"nur plain", [](json& m) { m["code_challenge_methods_supported"] = {"plain"}; }, kPkce},
        {"s256 klein", [](json& m) { m["code_challenge_methods_supported"] = {"s256"}; }, kPkce},
        {"Methoden fehlen", [](json& m) { m.erase("code_challenge_methods_supported"); }, kPkce},
        {"Antwortarten fehlen", [](json& m) { m.erase("response_types_supported"); }, ""},
        {"Antwortarten leer", [](json& m) { m["response_types_supported"] = json::array(); },
         kUnvollstaendig},
        {"ohne code", [](json& m) { m["response_types_supported"] = {"token"}; }, kUnvollstaendig},
        {"fremder Rechner", [](json& m) { m["token_endpoint"] = "https://evil.example/t"; },
         kUnvollstaendig},
        {"fremder Port", [](json& m) { m["token_endpoint"] = "https://kel.example.com:8443/t"; },
         kUnvollstaendig},
        {"fremdes Schema", [](json& m) { m["token_endpoint"] = "http://kel.example.com/t"; },
         kUnvollstaendig},
        {"Fragment", [](json& m) { m["token_endpoint"] = "https://kel.example.com/t#x"; },
         kUnvollstaendig},
        {"Benutzer", [](json& m) { m["token_endpoint"] = "https://u@kel.example.com/t"; },
         kUnvollstaendig},
        {"Token-Endpunkt fehlt", [](json& m) { m.erase("token_endpoint"); }, kUnvollstaendig},
        {"Widerruf fehlt", [](json& m) { m.erase("revocation_endpoint"); }, ""},
    };
    for (const auto& f : faelle) {
        // A fresh copy for each row, or the changes would pile up.
        auto m = gute_metadaten();
        f.aendern(m);
        const auto r = kel_oauth_metadaten_pruefen(kAdresse, m);
        EXPECT_EQ(r ? "" : r.error().text(), f.fehler) << f.name;
    }
    // Two members that do not make the check fail: a missing revocation endpoint gives nullopt,
    // and the string "true" is no JSON boolean and leaves the flag off.
    auto ohne = gute_metadaten();
    ohne.erase("revocation_endpoint");
    ohne["authorization_response_iss_parameter_supported"] = "true";
    const auto r = kel_oauth_metadaten_pruefen(kAdresse, ohne);
    EXPECT_EQ(r->revocation_endpoint, std::nullopt);
    EXPECT_FALSE(r->authorization_response_iss_parameter_supported);
}

// Chosen answers of a server that is no Kel-Server.
TEST(KelMetadaten, AbrufenAntworten) {
    platform::HttpTestserver server;
    const auto a = server.basis();
    // Valid metadata for this server, padded with spaces to an exact size; JSON allows white space
    // after the value, so it still parses. `groesse` has to be at least the length of the text,
    // because the subtraction is unsigned and would wrap.
    const auto metadaten = [&](std::size_t groesse) {
        auto m = gute_metadaten();
        for (auto k : {"authorization_endpoint", "token_endpoint", "revocation_endpoint"})
            m[k] = a + "/x";
        // The issuer has to be the address of this server, or the check would refuse the metadata
        // before its size mattered.
        m["issuer"] = a;
        auto text = m.dump();
        text.append(groesse - text.size(), ' ');
        return text;
    };
    // The handler holds both by reference, so one route serves all rows. They change between
    // requests, as each fetch returns before the next row is set.
    int status = 200;
    std::string body;
    server.server().Get("/.well-known/oauth-authorization-server",
                        [&](const httplib::Request&, httplib::Response& res) {
                            res.status = status;
                            res.set_content(body, "application/json");
                        });
    server.starten();
    // "keine" stands for no browser sign-in, "gelesen" for checked metadata; other results are
    // error texts. The 302 arrives as it is, because the client follows no redirects. The two
    // sizes lie on either side of the 65536-byte limit: the longer body is dropped while its
    // status 200 stays known, which gives "keine" and not an error.
    const struct {
        const char* name;
        int status;
        std::string body;
        const char* ergebnis;
    } faelle[] = {
        {"404", 404, "{}", "keine"},
        {"401", 401, "{}", "keine"},
        {"302", 302, "{}", "keine"},
        {"503", 503, "{}", "Der Kel-Server antwortet nicht."},
        {"429", 429, "{}", "Der Kel-Server antwortet nicht."},
        {"408", 408, "{}", "Der Kel-Server antwortet nicht."},
        {"65.537 Bytes", 200, metadaten(65537), "keine"},
        {"65.536 Bytes", 200, metadaten(65536), "gelesen"},
        {"Feld", 200, "[1]", "keine"},
        {"kein JSON", 200, "<html>", "keine"},
    };
    for (const auto& f : faelle) {
        status = f.status;
        body = f.body;
        const auto r = kel_oauth_metadaten_abrufen(a);
        // The error is tested first, since *r needs a value; the optional inside it then tells
        // metadata from none.
        EXPECT_EQ(!r ? r.error().text() : *r ? "gelesen" : "keine", f.ergebnis) << f.name;
    }
}

// The browser sign-in against a real authorization server in the Kel-Server shape.
class KelServer : public testing::Test {
  protected:
    // A failed ASSERT here keeps the test body from running, so the tests can rely on auskunft_
    // being filled.
    void SetUp() override {
        ASSERT_TRUE(server_.bereit());
        auto m = kel_oauth_metadaten_abrufen(server_.basis());
        ASSERT_TRUE(m.has_value() && m->has_value());
        auskunft_ = **m;
    }

    // Each call binds a new listener and draws a new state, so sign-ins of different tests do not
    // mix.
    KelBrowserAnmeldung vorbereiten() {
        auto a = kel_server_anmeldung_vorbereiten(auskunft_);
        EXPECT_TRUE(a.has_value());
        return std::move(*a);
    }

    test::OidcServer server_{"kel"};
    Anmeldeauskunft auskunft_;
};

TEST_F(KelServer, MetadatenUndAdresse) {
    EXPECT_EQ(auskunft_.issuer, server_.basis());
    EXPECT_EQ(auskunft_.token_endpoint, server_.basis() + "/token");
    EXPECT_EQ(auskunft_.revocation_endpoint, server_.basis() + "/token/revocation");
    EXPECT_TRUE(auskunft_.authorization_response_iss_parameter_supported);

    const auto a = vorbereiten();
    EXPECT_EQ(a.redirect_uri,
              "http://127.0.0.1:" + std::to_string(a.listener.port()) + "/oauth/callback");
    // Compared as one text, so the order of the parameters and their escaping, ":" as %3A and "/"
    // as %2F, are fixed too.
    EXPECT_EQ(kel_server_autorisierungs_url(a),
              server_.basis() +
                  "/auth?response_type=code&client_id=gareh-npmpf-qfkddct&redirect_uri=" +
                  "http%3A%2F%2F127.0.0.1%3A" + std::to_string(a.listener.port()) +
                  "%2Foauth%2Fcallback&code_challenge=" + a.pkce.challenge +
                  "&code_challenge_method=S256&state=" + a.state);
    auto mit_query = a.auskunft;
    // `a` is const, so a second sign-in is put together from its parts, with a listener of its
    // own.
    KelBrowserAnmeldung b{a.pkce, a.state, a.redirect_uri, mit_query, *Lauscher::binden()};
    // With a query already in the endpoint, the parameters follow after "&" and not after a second
    // "?".
    b.auskunft.authorization_endpoint = server_.basis() + "/auth?tenant=x";
    EXPECT_TRUE(kel_server_autorisierungs_url(b).starts_with(server_.basis() +
                                                             "/auth?tenant=x&response_type=code&"));
}

TEST_F(KelServer, BrowserBringtDenCode) {
    auto a = vorbereiten();
    // The URL, the verifier and the redirect address are taken before the wait starts, because the
    // thread moves `a` away.
    const auto url = kel_server_autorisierungs_url(a);
    const auto verifier = a.pkce.verifier;
    const auto redirect = a.redirect_uri;
    // Declared before the future, and so destroyed after it. The future's destructor waits for the
    // thread, which reads this flag, even when a failed ASSERT leaves the test early.
    std::atomic<bool> abbrechen{false};
    auto warten = std::async(std::launch::async, [&] {
        return kel_oauth_rueckruf_abwarten(std::move(a), abbrechen, 60s);
    });
    // Without the variable the script is looked up relative to the working directory, whose parent
    // then has to be the source tree.
    const char* quelle = std::getenv("KELVO_SOURCE_DIR");
    // The URL contains "&", which the shell would take as an operator; the single quotes keep it
    // in one piece.
    ASSERT_EQ(std::system(("'" + std::string(quelle ? quelle : "..") +
                           "/auth/testdata/browser.sh' '" + url + "'")
                              .c_str()),
              0);
    const auto r = warten.get();
    ASSERT_TRUE(r.has_value()) << r.error().text();
    EXPECT_FALSE(r->code.empty());
    // The verifier has to be the one whose challenge went into the URL, or a token exchange could
    // not succeed.
    EXPECT_EQ(r->code_verifier, verifier);
    EXPECT_EQ(r->redirect_uri, redirect);
}

// Built here a second time, so the receiver's bytes are compared with a text of their own, header
// order included.
std::string antwort(std::string_view status, std::string_view body) {
    return "HTTP/1.1 " + std::string(status) +
           "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " +
           std::to_string(body.size()) +
           "\r\nCache-Control: no-store\r\nReferrer-Policy: no-referrer\r\n"
           "Content-Security-Policy: default-src 'none'; frame-ancestors 'none'\r\n"
           "Connection: close\r\n\r\n" +
           std::string(body);
}

const std::string kFremd = antwort(
    "400 Bad Request", "Dieser Aufruf gehört zu keiner laufenden Anmeldung von Fenra Kelvo.");

// Raw requests at the receiver: foreign ones get 400 and the wait goes on.
TEST_F(KelServer, EmpfaengerAntwortetByteGenau) {
    auto a = vorbereiten();
    // The port and the state are read here, while `a` still holds them; the lambda below moves it.
    const auto port = a.listener.port();
    const auto st = "state=" + a.state;
    const auto iss = "&iss=" + server_.basis();
    std::atomic<bool> abbrechen{false};
    auto warten = std::async(std::launch::async, [&] {
        return kel_oauth_rueckruf_abwarten(std::move(a), abbrechen, 60s);
    });
    // The rows on code, state and iss each spoil one of the three and leave the others right.
    // "a+b" decodes to a code with a space, 2049 bytes is one over the limit of a code, and 9 KiB
    // is over the 8192 bytes of a request line. The error row with a wrong state shows that the
    // state is judged before the error.
    const struct {
        const char* name;
        std::string anfrage;
    } fremde[] = {
        {"anderer Pfad", test::get("/favicon.ico")},
        {"Schraegstrich am Ende", test::get("/oauth/callback/?code=c&" + st + iss)},
        {"POST", "POST /oauth/callback?code=c&" + st + iss + " HTTP/1.1\r\n\r\n"},
        {"code zweimal", test::get("/oauth/callback?code=c&code=d&" + st + iss)},
        {"falscher state", test::get("/oauth/callback?code=c&state=x" + iss)},
        {"falscher iss", test::get("/oauth/callback?code=c&" + st + "&iss=http://127.0.0.1:1")},
        {"iss fehlt", test::get("/oauth/callback?code=c&" + st)},
        {"Fehler mit falschem state",
         test::get("/oauth/callback?error=access_denied&state=x" + iss)},
        {"Code von 2049 Bytes",
         test::get("/oauth/callback?code=" + std::string(2049, 'c') + "&" + st + iss)},
        {"Code mit Leerzeichen", test::get("/oauth/callback?code=a+b&" + st + iss)},
        {"9 KiB", test::get("/oauth/callback?x=" + std::string(9 * 1024, 'x'))},
        {"keine Zeile", ""},
    };
    // The receiver serves one connection at a time, so each answer also shows that the foreign
    // request before it did not end the wait.
    for (const auto& f : fremde) {
        SCOPED_TRACE(f.name);
        test::RoheVerbindung v(port);
        v.senden(f.anfrage);
        if (f.anfrage.empty()) {
            // A silent client is answered after two read time-outs of 2 s.
            const auto anfang = std::chrono::steady_clock::now();
            EXPECT_EQ(v.alles_lesen(), kFremd);
            // One time-out passes on the request line and one on the rest of the head, 4 s
            // together; the bound leaves 100 ms of tolerance.
            EXPECT_GE(std::chrono::steady_clock::now() - anfang, 3900ms);
        } else {
            EXPECT_EQ(v.alles_lesen(), kFremd);
        }
    }
    // State and iss are right this time, so the refusal counts and ends the wait.
    EXPECT_EQ(test::anfrage(port, test::get("/oauth/callback?error=access_denied&" + st + iss)),
              antwort("200 OK",
                      "Die Anmeldung wurde nicht abgeschlossen. Du kannst dieses Fenster "
                      "schließen und es in Fenra Kelvo erneut versuchen."));
    const auto r = warten.get();
    EXPECT_EQ(r.error().text(),
              "Die Anmeldung wurde im Browser nicht abgeschlossen oder vom Kel-Server abgelehnt.");
}

TEST_F(KelServer, CodeOhneIssWennNichtAngekuendigt) {
    auto a = vorbereiten();
    // Changed before the wait takes `a`. With the flag off a missing iss is accepted, while the
    // row "iss fehlt" above, with the flag on, is foreign.
    a.auskunft.authorization_response_iss_parameter_supported = false;
    const auto port = a.listener.port();
    // 2048 bytes is the longest code the receiver takes; together with the rest the request line
    // stays under its 8192 bytes.
    const auto ziel = "/oauth/callback?code=" + std::string(2048, 'c') + "&state=" + a.state;
    std::atomic<bool> abbrechen{false};
    auto warten = std::async(std::launch::async, [&] {
        return kel_oauth_rueckruf_abwarten(std::move(a), abbrechen, 60s);
    });
    EXPECT_EQ(test::anfrage(port, test::get(ziel)),
              antwort("200 OK",
                      "Anmeldung bestätigt. Du kannst dieses Fenster schließen und zu "
                      "Fenra Kelvo zurückkehren."));
    EXPECT_EQ(warten.get()->code, std::string(2048, 'c'));
}

TEST_F(KelServer, AbbruchUndZeitablauf) {
    // Set before the call, so the first pass of the loop returns without waiting for a connection.
    std::atomic<bool> abbrechen{true};
    EXPECT_EQ(kel_oauth_rueckruf_abwarten(vorbereiten(), abbrechen, 60s).error().text(),
              "Die Anmeldung wurde abgebrochen.");
    abbrechen = false;
    // Nobody connects, so the loop polls in steps of 30 ms until the 100 ms are over. The message
    // is a fixed text, whatever limit was passed.
    EXPECT_EQ(kel_oauth_rueckruf_abwarten(vorbereiten(), abbrechen, 100ms).error().text(),
              "Die Anmeldung im Browser wurde nicht innerhalb von fünf Minuten abgeschlossen. "
              "Bitte erneut anmelden.");
}

}  // namespace
}  // namespace kelvo::auth
