/*
 * Pins the Microsoft sign-in from its address builders up to complete runs. The builders, the
 * input checks and the parsing of token answers are compared with exact strings and values,
 * without a network. The fixture points the sign-in base at a local authorization server and
 * passes a script as the browser. A run prepares an address, waits for the redirect on a second
 * thread while that address is opened, then redeems the code. Refusals are queued on the same
 * server, and the last test covers a peer that stays silent.
 */
#include "auth/ms_flow.hpp"

#include <gtest/gtest.h>

#include <future>

#include "auth/testdata/oidc_server.hpp"
#include "core/base64url.hpp"
#include "platform/oeffnen.hpp"
#include "platform/testdata/standardprogramm.hpp"

namespace kelvo::auth {
namespace {

using namespace std::chrono_literals;

// Has to stay a well-formed GUID in lower case: AnwendungsId expects it to be accepted as it
// stands, and the address tests paste it unescaped into the expected text.
constexpr const char* kClient = "11112222-bbbb-3333-cccc-4444dddd5555";

// The default keeps the public host, which suits tests that only build addresses. Tests that send
// requests pass a loopback base instead, so nothing leaves the machine.
MsEinstellungen einstellungen(std::string basis = std::string(kMsAnmeldeBasis)) {
    auto e = ms_konfiguration_neu(kClient, MandantOrganisationen{});
    e.anmelde_basis = std::move(basis);
    return e;
}

// Without KELVO_SOURCE_DIR the path is relative, so the tests then have to be started from a
// directory directly below the source root.
std::string browser_skript() {
    const char* quelle = std::getenv("KELVO_SOURCE_DIR");
    return std::string(quelle ? quelle : "..") + "/auth/testdata/browser.sh";
}

// The parameters are compared as text, so their order counts as well as their values. Only both
// ends are checked: the scopes between Mail.ReadWrite and ShortNotes.ReadWrite can change without
// failing this test.
TEST(MsAdressen, AutorisierungInFesterReihenfolge) {
    const PkcePaar pkce{"v", "CHALLENGE"};
    const std::string anfang =
        "https://login.microsoftonline.com/organizations/oauth2/v2.0/authorize?client_id=" +
        std::string(kClient) +
        "&response_type=code&redirect_uri=http%3A%2F%2Flocalhost%3A4711&response_mode=query&"
        "scope=offline_access+openid+profile+https%3A%2F%2Fgraph.microsoft.com%2FMail.ReadWrite+";
    const auto ohne = microsoft_autorisierungs_url(einstellungen(), pkce, "http://localhost:4711",
                                                   "STATE", std::nullopt);
    EXPECT_TRUE(ohne.starts_with(anfang)) << ohne;
    EXPECT_TRUE(
        ohne.ends_with("ShortNotes.ReadWrite&state=STATE&code_challenge=CHALLENGE&"
                       "code_challenge_method=S256&prompt=select_account"))
        << ohne;

    // An address that passes the check is trimmed, percent-encoded and sent as login_hint. One
    // with an inner space, quotes, angle brackets, a backslash or a domain without a dot is
    // dropped without an error, and the account picker is requested instead.
    const struct {
        const char* hinweis;
        const char* ende;
    } faelle[] = {
        {"  Max.Muster@Example.com ", "&login_hint=Max.Muster%40Example.com"},
        {"max muster@example.com", "&prompt=select_account"},
        {"\"max\"@example.com", "&prompt=select_account"},
        {"<max>@example.com", "&prompt=select_account"},
        {"max\\x@example.com", "&prompt=select_account"},
        {"max@localhost", "&prompt=select_account"},
    };
    for (const auto& f : faelle) {
        const auto url = microsoft_autorisierungs_url(einstellungen(), pkce, "http://localhost:1",
                                                      "S", std::string_view(f.hinweis));
        EXPECT_TRUE(url.ends_with(std::string("code_challenge_method=S256") + f.ende)) << f.hinweis;
        // The two parameters exclude each other: an address carrying both would fail here even if
        // its ending matched.
        EXPECT_EQ(
            url.find("login_hint") != std::string::npos && url.find("prompt=") != std::string::npos,
            false);
    }

    // Only the tenant's path segment differs between these addresses; a named tenant goes in as
    // its own name.
    auto e = einstellungen();
    e.mandant = MandantAllgemein{};
    EXPECT_EQ(microsoft_token_url(e), "https://login.microsoftonline.com/common/oauth2/v2.0/token");
    e.mandant = MandantBenannt{"firma.de"};
    EXPECT_EQ(microsoft_token_url(e),
              "https://login.microsoftonline.com/firma.de/oauth2/v2.0/token");
    // The expected scope list is cut out of the sign-in address, from the Graph host up to
    // "&state=", so both addresses must ask for the same permissions. Here scope comes before
    // redirect_uri, the reverse of the sign-in address.
    EXPECT_EQ(
        microsoft_freigabe_url(einstellungen(), "firma.de", "http://localhost:9", "st"),
        "https://login.microsoftonline.com/firma.de/v2.0/adminconsent?client_id=" +
            std::string(kClient) + "&scope=offline_access+openid+profile+https%3A%2F%2F" +
            ohne.substr(ohne.find("graph.microsoft.com%2FMail.ReadWrite+"),
                        ohne.find("&state=") - ohne.find("graph.microsoft.com%2FMail.ReadWrite+")) +
            "&redirect_uri=http%3A%2F%2Flocalhost%3A9&state=st");
}

TEST(MsAdressen, MandantAusAdresse) {
    const struct {
        const char* adresse;
        std::optional<std::string> mandant;
    } faelle[] = {
        {" max@Firma.DE.. ", "firma.de"}, {"a@b@sub.firma.de", "sub.firma.de"},
        {"@firma.de", std::nullopt},      {"max@firma", std::nullopt},
        {"max@fir ma.de", std::nullopt},  {"max", std::nullopt},
    };
    for (const auto& f : faelle) EXPECT_EQ(mandant_aus_adresse(f.adresse), f.mandant) << f.adresse;
}

TEST(MsAdressen, AnwendungsId) {
    auto e = einstellungen();
    EXPECT_EQ(ms_client_id_pruefen(e), std::nullopt);
    // Surrounding blanks and upper-case digits are accepted, so an id pasted from elsewhere still
    // works.
    e.client_id = " 11112222-BBBB-3333-cccc-4444dddd5555 ";
    EXPECT_EQ(ms_client_id_pruefen(e), std::nullopt);
    // The message quotes the trimmed value, 'abc' without its blanks; a value of blanks alone is
    // reported as "nichts".
    e.client_id = " abc ";
    EXPECT_EQ(ms_client_id_pruefen(e),
              "TARVEX_MS_CLIENT_ID ist keine Anwendungs-ID. Erwartet wird eine Kennung der Form "
              "11112222-bbbb-3333-cccc-4444dddd5555, gefunden wurde 'abc'.");
    e.client_id = "  ";
    EXPECT_TRUE(ms_client_id_pruefen(e)->ends_with("gefunden wurde nichts."));
    // Three near misses: a last group of eleven digits, a letter outside the hex range, and a
    // hyphen one place too late. The third still has 36 characters, so a check of the total length
    // would let it through.
    EXPECT_FALSE(guid_pruefen("11112222-bbbb-3333-cccc-4444dddd555"));
    EXPECT_FALSE(guid_pruefen("11112222-bbbb-3333-cccc-4444dddd555g"));
    EXPECT_FALSE(guid_pruefen("11112222-bbbb-3333-cccc4-444dddd5555"));
}

// Builds the three dot-separated parts of an ID token. Only the middle one is real base64url; the
// outer two are plain words, because the cases below depend on the payload alone.
std::string id_token(std::string_view nutzlast) {
    return "kopf." + core::base64url_kodieren(nutzlast) + ".signatur";
}

TEST(MsTokenantwort, AnmeldungAusDerAntwort) {
    // Its access token is empty, so an "A" in a result can only come from the answer, while
    // "alt-refresh" and the old name show what was carried over.
    const Anmeldung vorher{"alt@example.com", "", "alt-refresh", 0};
    // expires_in counts seconds and is added to the current time in milliseconds: 60 at time 1'000
    // gives 61'000. A refresh token that is null or absent is taken from the earlier sign-in and
    // is an error without one. An unreadable ID token costs only the name, which then comes from
    // the earlier sign-in or stays empty.
    const struct {
        const char* name;
        std::string body;
        const Anmeldung* vorher;
        std::expected<Anmeldung, Anmeldefehler> erwartet;
    } faelle[] = {
        {"voll",
         R"({"access_token":"A","refresh_token":"R","expires_in":60,"id_token":")" +
             id_token(R"({"preferred_username":"max@example.com"})") + "\"}",
         nullptr, Anmeldung{"max@example.com", "A", "R", 1'000 + 60'000}},
        {"upn, wenn preferred_username leer ist",
         R"({"access_token":"A","refresh_token":"R","expires_in":1,"id_token":")" +
             id_token(R"({"preferred_username":"","upn":"upn@example.com"})") + "\"}",
         nullptr, Anmeldung{"upn@example.com", "A", "R", 2'000}},
        {"Erneuerung behaelt Token und Namen",
         R"({"access_token":"A","expires_in":0,"refresh_token":null})", &vorher,
         Anmeldung{"alt@example.com", "A", "alt-refresh", 1'000}},
        {"Nutzlast mit Auffuellung gibt keinen Namen",
         R"({"access_token":"A","refresh_token":"R","expires_in":0,"id_token":"k.eyJ1cG4iOiJ4In0=.s"})",
         nullptr, Anmeldung{"", "A", "R", 1'000}},
        {"ID-Token aus einem Teil",
         R"({"access_token":"A","refresh_token":"R","expires_in":0,"id_token":"eins"})", &vorher,
         Anmeldung{"alt@example.com", "A", "R", 1'000}},
        {"ohne Aktualisierungs-Token", R"({"access_token":"A","expires_in":5})", nullptr,
         std::unexpected(Anmeldefehler::unlesbar(
             "Kein Aktualisierungs-Token in der Antwort. Fehlt `offline_access` in den Rechten?"))},
        // The answer holds tokens: the reader's message goes out, the body never.
        {"unlesbar ohne Zitat", R"({"access_token":"geheimes-token","expires_in":"bald"})", nullptr,
         std::unexpected(
             Anmeldefehler::unlesbar("invalid type: string, expected u64 at line 1 column 52"))},
    };
    for (const auto& f : faelle) {
        // The clock is passed in as 1'000, which lets the expiry be compared exactly.
        const auto a = anmeldung_aus_token_antwort(f.body, 1'000, f.vorher);
        EXPECT_EQ(a, f.erwartet) << f.name << ": " << (a ? a->name : a.error().text());
    }
}

// The whole sign-in against a real authorization server in the Microsoft shape.
class MsServer : public testing::Test {
  protected:
    // A fatal failure here keeps the test body from running, so no test goes on against a server
    // that did not start. The in-memory store keeps the real keychain out of it.
    void SetUp() override {
        ASSERT_TRUE(server_.bereit()) << "oidc-provider startet nicht";
        ms_.einstellungen = einstellungen(server_.basis());
        ms_.anmeldespeicher = std::make_shared<platform::SchluesselbundImSpeicher>();
    }

    // Waiting for the code blocks, so it runs on its own thread while this one opens the address.
    // The thread uses v by reference; that holds because the future is declared after v and its
    // result is fetched before v is redeemed.
    std::expected<Anmeldung, Anmeldefehler> anmelden() {
        auto v = microsoft_anmeldung_vorbereiten(ms_.einstellungen, std::nullopt);
        if (!v) return std::unexpected(v.error());
        auto warten =
            std::async(std::launch::async, [&] { return microsoft_code_abwarten(*v, 60s); });
        // EXPECT rather than ASSERT, since a fatal assertion cannot be used in a function that
        // returns a value. If opening fails, the wait below still runs until its limit of 60 s.
        EXPECT_TRUE(platform::url_im_standardprogramm_oeffnen(v->adresse).has_value());
        const auto code = warten.get();
        if (!code) return std::unexpected(code.error());
        return microsoft_code_einloesen(ms_, *v, *code);
    }

    test::OidcServer server_{"ms"};
    MsAnmeldung ms_;
    platform::test::Standardprogramm browser_{{browser_skript()}};
};

TEST_F(MsServer, CodeGibtDieAnmeldungVonMax) {
    // Read before the sign-in starts, so the expiry cannot fall below this time plus one hour. The
    // upper bound adds 60'000 ms for the time the sign-in itself takes.
    const auto vorher = std::chrono::system_clock::now();
    const auto a = anmelden();
    ASSERT_TRUE(a.has_value()) << a.error().text();
    EXPECT_EQ(a->name, "max@example.com");
    EXPECT_FALSE(a->access_token.empty());
    EXPECT_FALSE(a->refresh_token.empty());
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(vorher.time_since_epoch()).count();
    EXPECT_GE(a->ablauf_ms, ms + 3'600'000);
    EXPECT_LT(a->ablauf_ms, ms + 3'660'000);
}

// Each queued answer is used up by the next token request, so every queueing call has to stand
// directly before its request.
TEST_F(MsServer, VerweigerungenDesTokenEndpunkts) {
    const Formularpaare paare{
        {"client_id", kClient}, {"grant_type", "refresh_token"}, {"refresh_token", "x"}};
    server_.naechste_antwort(
        400,
        R"({"error":"invalid_grant","error_description":"AADSTS65001: The user or administrator has not consented.\r\nTrace ID: 1234"})");
    auto r = microsoft_token_anfrage(ms_, paare, nullptr);
    ASSERT_FALSE(r.has_value());
    // The description ends at the first line break, so the trace line is not shown to the user.
    EXPECT_EQ(r.error(),
              Anmeldefehler::abgelehnt(
                  "invalid_grant", "AADSTS65001: The user or administrator has not consented."));
    EXPECT_TRUE(microsoft_zustimmung_fehlt(r.error()));
    // The tenant in the link comes from the address, lower-cased to "firma.de". The redirect is
    // the default consent target, without a port.
    const auto [text, link] =
        anmeldefehler_mit_freigabelink(r.error(), ms_.einstellungen, "it@Firma.de");
    EXPECT_EQ(text,
              "Anmeldung abgelehnt (invalid_grant): AADSTS65001: The user or administrator has not "
              "consented.");
    ASSERT_TRUE(link.has_value());
    EXPECT_TRUE(link->starts_with(server_.basis() + "/firma.de/v2.0/adminconsent?client_id="));
    EXPECT_TRUE(link->ends_with("&redirect_uri=http%3A%2F%2Flocalhost&state=tarvex-freigabe"));
    // Consent is missing in both calls, yet no link results: there is no address in the first and
    // no domain in the second.
    EXPECT_EQ(microsoft_freigabe_link(ms_.einstellungen, r.error(), std::nullopt), std::nullopt);
    EXPECT_EQ(microsoft_freigabe_link(ms_.einstellungen, r.error(), "kein-mandant"), std::nullopt);

    // A body that is not JSON is reported with the HTTP status as its code and the first 200 of
    // its 300 characters, followed by an ellipsis.
    const std::string html(300, 'x');
    server_.naechste_antwort(502, html, "text/html");
    r = microsoft_token_anfrage(ms_, paare, nullptr);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), Anmeldefehler::abgelehnt("502", std::string(200, 'x') + " …"));
    EXPECT_FALSE(microsoft_zustimmung_fehlt(r.error()));
    // The address does yield a tenant here; the link is withheld because the error is not about
    // consent.
    EXPECT_EQ(microsoft_freigabe_link(ms_.einstellungen, r.error(), "it@firma.de"), std::nullopt);

    // JSON without an error code, and with a description that is not text, falls back to
    // "unbekannt" and the body as it came.
    server_.naechste_antwort(400, R"({"error_description":7})");
    r = microsoft_token_anfrage(ms_, paare, nullptr);
    EXPECT_EQ(r.error(), Anmeldefehler::abgelehnt("unbekannt", R"({"error_description":7})"));
}

TEST_F(MsServer, FreigabeDesAdministrators) {
    // An address without a domain fails during preparation, before there is anything to open or
    // wait for.
    EXPECT_EQ(microsoft_freigabe_vorbereiten(ms_.einstellungen, "hallo").error().text(),
              "Aus 'hallo' laesst sich kein Mandant ableiten. Bitte die vollstaendige Mailadresse "
              "angeben.");
    auto v = microsoft_freigabe_vorbereiten(ms_.einstellungen, "admin@firma.de");
    ASSERT_TRUE(v.has_value());
    // As with the sign-in, the wait has to run beside the opening; v must outlive it because the
    // thread holds it by reference.
    auto warten =
        std::async(std::launch::async, [&] { return microsoft_freigabe_abwarten(*v, 60s); });
    ASSERT_TRUE(platform::url_im_standardprogramm_oeffnen(v->adresse).has_value());
    const auto r = warten.get();
    EXPECT_TRUE(r.has_value()) << r.error().text();
}

TEST(MsNichtErreichbar, ZeitlimitNenntDieSekunden) {
    // A listener that never answers.
    auto still = Lauscher::binden();
    ASSERT_TRUE(still.has_value());
    platform::HttpOptionen o;
    // This limit has to reappear in the message, as "1 Sekunden", and it keeps the test short.
    o.gesamt_zeitlimit = 1s;
    // The credential store is null, so this only works as long as the token request does not touch
    // it.
    MsAnmeldung ms{einstellungen("http://127.0.0.1:" + std::to_string(still->port())),
                   *platform::HttpKlient::neu(o), nullptr};
    const auto r = microsoft_token_anfrage(ms, {{"a", "b"}}, nullptr);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(
        r.error().text(),
        "Anmeldedienst nicht erreichbar: Der Anmeldedienst hat innerhalb von 1 Sekunden nicht "
        "geantwortet.");
}

}  // namespace
}  // namespace kelvo::auth
