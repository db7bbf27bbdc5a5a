/*
 * Drives the redirect receiver over real loopback connections, with raw requests and with an HTTP
 * client. A helper binds a listener and runs the receiver on a second thread, while the test sends
 * requests and compares the answers byte for byte. The receiver's result is collected through a
 * future, which also shows whether the wait has ended. Timing tests add silent connections to see
 * how long these can hold up a sign-in.
 */
#include "auth/rueckruf.hpp"

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "auth/testdata/roh.hpp"
#include "platform/netz/http_client.hpp"

namespace kelvo::auth {
namespace {

using namespace std::chrono_literals;
using test::anfrage;
using test::get;

constexpr std::string_view kState = "s-0123456789abcdefghij";
const std::string kSeite = "<p>fertig</p>";

// Builds the expected answer separately from the code under test, headers included, so a changed
// header shows up as a difference.
std::string antwort_mit(const std::string& seite, const std::string& status = "200 OK") {
    return "HTTP/1.1 " + status + "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
           std::to_string(seite.size()) + "\r\nConnection: close\r\n\r\n" + seite;
}
const std::string k400 = antwort_mit(seite_ungueltig(), "400 Bad Request");
const std::string k404 = antwort_mit(seite_nicht_gefunden(), "404 Not Found");

// One running receiver. The thread holds this pointer, so the object must stay where it was built.
// The future is declared last and thus destroyed first; its destructor waits for the thread while
// the listener still exists.
struct Empfang {
    Lauscher lauscher = *rueckruf_listener_binden();
    std::uint16_t port = rueckruf_port(lauscher);
    std::future<std::expected<Rueckruf, Anmeldefehler>> ergebnis;

    // The default limit only ends a test that has gone wrong; the timing tests pass shorter ones.
    explicit Empfang(std::chrono::nanoseconds zeitlimit = 20s) {
        ergebnis = std::async(std::launch::async, [this, zeitlimit] {
            return oauth_rueckruf_empfangen(lauscher, kState, zeitlimit, kSeite);
        });
    }
};

// Every redirect that ends the wait, with its answer page.
TEST(Rueckruf, EntscheidetNachStateZuerst) {
    const std::string st = "state=" + std::string(kState);
    const struct {
        const char* name;
        std::string ziel;
        std::expected<Rueckruf, Anmeldefehler> erwartet;
        // Selects the expected page: the caller's success page or the one for an unfinished
        // sign-in. Both come with status 200.
        bool erfolgsseite;
    } faelle[] = {
        {"Code", "/?code=abc&" + st, Rueckruf{Rueckruf::Art::Code, "abc"}, true},
        {"Code zweimal: der zweite zaehlt", "/?code=eins&code=zwei&" + st,
         Rueckruf{Rueckruf::Art::Code, "zwei"}, true},
        {"Freigabe", "/?admin_consent=True&tenant=x&" + st, Rueckruf{Rueckruf::Art::Freigabe, {}},
         true},
        {"Fehler mit richtigem State", "/?error=access_denied&" + st,
         std::unexpected(Anmeldefehler::abgelehnt("access_denied", "ohne nähere Angabe")), false},
        {"Beschreibung mit Plus und %20", "/?error=e&error_description=zwei+Worte%20hier&" + st,
         std::unexpected(Anmeldefehler::abgelehnt("e", "zwei Worte hier")), false},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        // Each case ends its wait, so each needs a receiver of its own.
        Empfang e;
        const auto antwort = anfrage(e.port, get(f.ziel));
        EXPECT_EQ(e.ergebnis.get(), f.erwartet);
        EXPECT_EQ(antwort, antwort_mit(f.erfolgsseite ? kSeite : seite_nicht_fertig()));
    }
}

// Stray requests, and any other local process, get 400 or 404 or are
// dropped; the wait goes on until the real redirect.
TEST(Rueckruf, FremdeAnfragenBeendenDasWartenNicht) {
    // One receiver serves all the requests below; every further answer shows that the previous
    // request did not end the wait.
    Empfang e;
    // The path is judged before the state, so even the right state gets 404 on a foreign path. The
    // last row adds one character to the state, which rules out a mere prefix comparison.
    const std::string st = "&state=" + std::string(kState);
    for (const auto& [ziel, erwartet] :
         {std::pair<std::string, std::string>{"/favicon.ico", k404},
          {"/favicon.ico?code=x" + st, k404},
          {"/oauth/callback?code=x" + st, k404},
          {"//andere.test/?code=x" + st, k404},
          {"/?andere=1", k400},
          {"/", k400},
          {"/?error=x&state=falsch", k400},
          {"/?code=x&state=fremd", k400},
          {"/?code=x", k400},
          {"/?admin_consent=True&state=" + std::string(kState) + "x", k400}}) {
        EXPECT_EQ(anfrage(e.port, get(ziel)), erwartet) << ziel;
    }
    // A single word leaves no target to read.
    EXPECT_EQ(anfrage(e.port, "EINWORT\r\n\r\n"), k400);
    // A request line over 8,192 bytes is a failed read: closed without an answer.
    EXPECT_EQ(anfrage(e.port, get("/?x=" + std::string(9 * 1024, 'a'))), "");
    // The byte 0xFF never occurs in UTF-8, so the line is dropped without an answer.
    EXPECT_EQ(anfrage(e.port, "GET /\xff HTTP/1.1\r\n\r\n"), "");
    // No line at all.
    { test::RoheVerbindung v(e.port); }
    EXPECT_EQ(anfrage(e.port, get("/?code=ok&state=" + std::string(kState))), antwort_mit(kSeite));
    EXPECT_EQ(e.ergebnis.get(), (Rueckruf{Rueckruf::Art::Code, "ok"}));
}

// The same with a real HTTP client, as another local program would send
// them: the foreign redirects get 400, the right one ends the sign-in.
TEST(Rueckruf, FremdeWeiterleitungenPerHttpKlient) {
    Empfang e;
    platform::HttpKlient klient;
    // Yields 0 when the request itself fails, which matches none of the expected statuses.
    auto holen = [&](const std::string& ziel) {
        auto a = klient.senden(platform::HttpAnfrage{
            "GET", "http://127.0.0.1:" + std::to_string(e.port) + ziel, {}, {}});
        return a ? a->status : 0L;
    };
    EXPECT_EQ(holen("/?error=x&state=falsch"), 400);
    EXPECT_EQ(holen("/?code=x&state=fremd"), 400);
    EXPECT_EQ(holen("/?code=echt&state=" + std::string(kState)), 200);
    EXPECT_EQ(e.ergebnis.get(), (Rueckruf{Rueckruf::Art::Code, "echt"}));
}

// A silent client is dropped after a second; the real redirect behind it
// still arrives well within the time limit.
TEST(Rueckruf, StummeVerbindungHaeltDasWartenNichtAuf) {
    // The limit leaves room for the second that the silent connection uses up.
    Empfang e(4s);
    test::RoheVerbindung stumm(e.port);
    // Gives the receiver time to accept the silent connection first, so that the redirect really
    // has to queue behind it.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(anfrage(e.port, get("/?code=ok&state=" + std::string(kState))), antwort_mit(kSeite));
    EXPECT_EQ(e.ergebnis.get(), (Rueckruf{Rueckruf::Art::Code, "ok"}));
    // The connection was closed without a single byte being sent.
    EXPECT_EQ(stumm.alles_lesen(1s), "");
}

// A client that connects and says nothing holds the wait 5 s at most.
TEST(Rueckruf, StummeVerbindungVerzoegertHoechstensFuenfSekunden) {
    // Taken before the receiver starts, so the measured time cannot fall short of the limit.
    const auto anfang = std::chrono::steady_clock::now();
    Empfang e(1s);
    test::RoheVerbindung stumm(e.port);
    const auto r = e.ergebnis.get();
    const auto dauer = std::chrono::steady_clock::now() - anfang;
    EXPECT_EQ(r, std::unexpected(Anmeldefehler::zeitablauf(1)));
    EXPECT_EQ(r.error().text(),
              "Die Anmeldung wurde nicht innerhalb von 1 Sekunden abgeschlossen.");
    EXPECT_GE(dauer, 1s);
    // The bound comes to 7 s, well above the roughly 2 s that result from the limit of 1 s and the
    // 1 s a connection may take.
    EXPECT_LT(dauer, 1s + 5s + 1s);
    EXPECT_EQ(stumm.alles_lesen(1s), "");
}

// The receiver accepts the consent and writes the page before auf_code_warten looks at the kind.
// The browser therefore sees the sign-in page while the caller gets the error.
TEST(Rueckruf, AufCodeWartenNimmtKeineFreigabe) {
    Lauscher l = *rueckruf_listener_binden();
    auto f = std::async(std::launch::async, [&] { return auf_code_warten(l, kState, 20s); });
    const auto antwort =
        anfrage(rueckruf_port(l), get("/?admin_consent=True&state=" + std::string(kState)));
    EXPECT_EQ(f.get(), std::unexpected(Anmeldefehler::fremder_rueckruf()));
    EXPECT_EQ(antwort, antwort_mit(seite_anmeldung_fertig()));
}

// Pins one page as literal text. The other tests build their expected pages with the same
// functions and would not notice a change to the template.
TEST(Rueckruf, Seiten) {
    EXPECT_EQ(
        seite_nicht_fertig(),
        "<!doctype html><meta charset=utf-8><title>Fenra Kelvo</title><body "
        "style=\"font-family:system-ui;display:grid;place-items:center;height:100vh;margin:0\">"
        "<div style=\"text-align:center\"><h1 style=\"font-size:1.25rem\">Anmeldung nicht "
        "abgeschlossen</h1><p style=\"color:#666\">Fenra Kelvo zeigt Ihnen, was "
        "fehlt.</p></div></body>");
}

}  // namespace
}  // namespace kelvo::auth
