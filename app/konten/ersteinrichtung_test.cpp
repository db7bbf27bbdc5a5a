#include "app/konten/ersteinrichtung.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <system_error>
#include <thread>

#include "core/testdata/abwarten.hpp"
#include "ews/testdata/apache_kerberos.hpp"
#include "ews/testdata/ews_fake.hpp"
#include "platform/netz/http_client.hpp"
#include "platform/system.hpp"
#include "platform/testdata/kerberos_kdc.hpp"
#include "platform/testdata/slapd.hpp"

namespace kelvo::app {
namespace {

using namespace std::chrono_literals;

TEST(Identitaet, JsonInFesterReihenfolge) {
    Identitaet i;
    i.benutzer = "max";
    EXPECT_EQ(
        core::json::to_json(i),
        R"({"adresse":null,"benutzer":"max","domaene":null,"ewsServer":null,"windows":false})");
    i.domaene = "KELVO.TEST";
    i.windows = true;
    EXPECT_EQ(
        core::json::to_json(i),
        R"({"adresse":null,"benutzer":"max","domaene":"KELVO.TEST","ewsServer":null,"windows":true})");
}

// Without a ticket cache the login name; with one its principal, realm and sign-in.
TEST(Identitaet, AusAnmeldenameUndTicketCache) {
    platform::test::KerberosBereich bereich;
    const auto name = platform::anmeldename();
    EXPECT_EQ(identitaet_lesen(),
              (Identitaet{std::nullopt, name, std::nullopt, std::nullopt, false}));
    ASSERT_TRUE(bereich.anmelden());
    EXPECT_EQ(identitaet_lesen(),
              (Identitaet{std::nullopt, "max", "KELVO.TEST", std::nullopt, true}));
}

// Only an https address without user information on the mail domain or below it is asked, and
// only such an EwsUrl is taken.
TEST(Identitaet, HostregelnDerAutodiscoverAdressen) {
    struct Fall {
        std::string url;
        std::optional<std::string> ziel;
    };
    const std::vector<Fall> faelle{
        {"https://localhost:8443/autodiscover/autodiscover.xml",
         "https://localhost:8443/autodiscover/autodiscover.xml"},
        {"https://EX1.LocalHost/Autodiscover/Autodiscover.xml",
         "https://ex1.localhost/Autodiscover/Autodiscover.xml"},
        {"http://localhost/autodiscover/autodiscover.xml", std::nullopt},
        {"https://max@localhost/autodiscover/autodiscover.xml", std::nullopt},
        {"https://:geheim@localhost/autodiscover/autodiscover.xml", std::nullopt},
        {"https://badlocalhost/autodiscover/autodiscover.xml", std::nullopt},
        {"https://localhost.evil.test/autodiscover/autodiscover.xml", std::nullopt},
        {"ldap://localhost/autodiscover", std::nullopt},
        {"/autodiscover/autodiscover.xml", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& f : faelle) EXPECT_EQ(autodiscover_ziel(f.url, "LOCALHOST"), f.ziel) << f.url;
    EXPECT_EQ(autodiscover_ziel("https://localhost/x", ""), std::nullopt);
    EXPECT_EQ(autodiscover_ziel("https://localhost/x", "evil.test/localhost"), std::nullopt);
    // A domain with umlauts matches its ASCII form.
    EXPECT_EQ(autodiscover_ziel("https://mail.xn--mller-kva.test/a", "Müller.test"),
              "https://mail.xn--mller-kva.test/a");

    const auto antwort = [](std::string_view urls) {
        return "<?xml version=\"1.0\"?><Autodiscover xmlns=\"http://schemas.microsoft.com/"
               "exchange/autodiscover/responseschema/2006\"><Response><Account><Protocol>" +
               std::string(urls) + "</Protocol></Account></Response></Autodiscover>";
    };
    EXPECT_EQ(ews_adresse_aus_antwort(
                  antwort("<EwsUrl>http://localhost/EWS/Exchange.asmx</EwsUrl><EwsUrl> "
                          "https://mail.localhost/EWS/Exchange.asmx\n</EwsUrl>"),
                  "localhost"),
              "https://mail.localhost/EWS/Exchange.asmx");
    EXPECT_EQ(ews_adresse_aus_antwort(
                  antwort("<EwsUrl>https://ews.evil.test/EWS/Exchange.asmx</EwsUrl>"), "localhost"),
              std::nullopt);
    EXPECT_EQ(ews_adresse_aus_antwort("kein xml", "localhost"), std::nullopt);
    EXPECT_EQ(ews_adresse_aus_antwort(antwort(""), "localhost"), std::nullopt);
}

// The domain as it stands: a ticket for max, his directory entry, Exchange's Autodiscover
// behind Apache with Negotiate. The lines of Apache's access log for the paths asked.
struct Domaene {
    platform::test::KerberosBereich bereich;
    ews::test::EwsFake fake;
    ews::test::ApacheVorEws apache{bereich, fake};

    [[nodiscard]] std::string adresse(std::string_view schema, std::string_view vor_host,
                                      std::string_view host, std::string_view pfad) const {
        return std::string(schema) + "://" + std::string(vor_host) + std::string(host) + ":" +
               std::to_string(apache.port()) + "/autodiscover/" + std::string(pfad);
    }
    // Apache writes a line once it has answered: a last request, and its line, mark the end.
    std::vector<std::string> zugriffe() {
        platform::HttpAnfrage ende;
        ende.methode = "POST";
        ende.url = adresse("https", "", "localhost", "ende.xml");
        ende.anmeldung = platform::HttpAnmeldung{
            .art = platform::HttpAnmeldung::Art::Negotiate, .benutzer = {}, .kennwort = {}};
        EXPECT_TRUE(platform::HttpKlient().senden(ende));
        std::vector<std::string> zeilen;
        core::test::abwarten_bis(
            [&] {
                zeilen = apache.zugriffe();
                return !zeilen.empty() && zeilen.back().ends_with("/autodiscover/ende.xml");
            },
            "die letzte Zeile im Zugriffsprotokoll", 10ms);
        EXPECT_TRUE(!zeilen.empty() && zeilen.back().ends_with("/autodiscover/ende.xml"));
        zeilen.erase(std::remove_if(zeilen.begin(), zeilen.end(),
                                    [](const std::string& z) { return z.ends_with("/ende.xml"); }),
                     zeilen.end());
        return zeilen;
    }
};

// With a ticket the directory's mail and the EWS address of the one acceptable connection
// point; the points with http, with user information and of a foreign host are never
// contacted. Without a ticket the directory is not read.
TEST(Identitaet, AusVerzeichnisUndAutodiscover) {
    Domaene d;
    const std::string ews =
        "https://localhost:" + std::to_string(d.apache.port()) + "/EWS/Exchange.asmx";
    d.fake.autodiscover(
        "<?xml version=\"1.0\" encoding=\"utf-8\"?><Autodiscover xmlns=\"http://schemas."
        "microsoft.com/exchange/autodiscover/responseschema/2006\"><Response xmlns=\"http://"
        "schemas.microsoft.com/exchange/autodiscover/outlook/responseschema/2006a\"><Account>"
        "<Protocol><Type>EXCH</Type><EwsUrl>" +
        ews + "</EwsUrl></Protocol></Account></Response></Autodiscover>");
    platform::test::Verzeichnisdienst verzeichnis(
        d.bereich, "max@localhost",
        {d.adresse("http", "", "localhost", "http.xml"),
         d.adresse("https", "max:geheim@", "localhost", "nutzer.xml"),
         d.adresse("https", "", "badlocalhost", "fremd.xml"),
         d.adresse("https", "", "localhost", "autodiscover.xml")});
    EXPECT_EQ(identitaet_lesen(), (Identitaet{std::nullopt, platform::anmeldename(), std::nullopt,
                                              std::nullopt, false}));
    ASSERT_TRUE(d.bereich.anmelden());
    EXPECT_EQ(identitaet_lesen(), (Identitaet{"max@localhost", "max", "KELVO.TEST", ews, true}))
        << verzeichnis.protokoll();
    const auto zeilen = d.zugriffe();
    for (const auto& z : zeilen) {
        EXPECT_EQ(z.find("http.xml"), std::string::npos) << z;
        EXPECT_EQ(z.find("nutzer.xml"), std::string::npos) << z;
        EXPECT_EQ(z.find("fremd.xml"), std::string::npos) << z;
    }
    EXPECT_EQ(std::count(zeilen.begin(), zeilen.end(),
                         "max@KELVO.TEST 200 /autodiscover/autodiscover.xml"),
              1)
        << testing::PrintToString(zeilen);
    // The request asked for the directory's address, signed in as max.
    const auto anfragen = d.fake.protokoll();
    ASSERT_EQ(anfragen.size(), 1U);
    EXPECT_EQ(anfragen[0].remote_user, "max@KELVO.TEST");
    EXPECT_NE(anfragen[0].body.find("<EMailAddress>max@localhost</EMailAddress>"),
              std::string::npos);
}

// Three acceptable connection points that all fail: exactly two are asked.
TEST(Identitaet, HoechstensZweiAutodiscoverAnfragen) {
    Domaene d;
    platform::test::Verzeichnisdienst verzeichnis(
        d.bereich, "max@localhost",
        {d.adresse("https", "", "localhost", "a.xml"), d.adresse("https", "", "localhost", "b.xml"),
         d.adresse("https", "", "localhost", "c.xml")});
    ASSERT_TRUE(d.bereich.anmelden());
    EXPECT_EQ(identitaet_lesen(),
              (Identitaet{"max@localhost", "max", "KELVO.TEST", std::nullopt, true}))
        << verzeichnis.protokoll();
    std::vector<std::string> gefragt;
    for (const auto& z : d.zugriffe())
        if (z.starts_with("max@KELVO.TEST ")) gefragt.push_back(z.substr(z.rfind(' ') + 1));
    EXPECT_EQ(gefragt, (std::vector<std::string>{"/autodiscover/a.xml", "/autodiscover/b.xml"}));
}

// A probe that hangs is given up after the limit with the fixed text; a
// second call does not start another probe beside it, and once it has
// ended the next call gets a fresh answer.
TEST(Identitaetsermittlung, HaengendeProbeNachFrist) {
    std::atomic<int> gestartet = 0;
    std::promise<void> frei;
    auto freigabe = frei.get_future().share();
    Identitaetsermittlung e(
        [&] {
            ++gestartet;
            freigabe.wait();
            return Identitaet{std::nullopt, "max", std::nullopt, std::nullopt, false};
        },
        50ms);
    EXPECT_EQ(e.ermitteln(), std::unexpected(std::string(kIdentitaetZuSpaet)));
    EXPECT_EQ(e.ermitteln(), std::unexpected(std::string(kIdentitaetZuSpaet)));
    EXPECT_EQ(gestartet, 1);
    frei.set_value();
    auto r = e.ermitteln();
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->benutzer, "max");
}

// The user reads German, whatever the probe threw.
TEST(Identitaetsermittlung, WerfendeProbeWirdText) {
    for (auto werfen : std::vector<Identitaetsermittlung::Probe>{
             []() -> Identitaet { throw std::runtime_error("kaputt"); },
             []() -> Identitaet {
                 throw std::system_error(
                     std::make_error_code(std::errc::resource_unavailable_try_again));
             },
             []() -> Identitaet { throw 7; }}) {
        Identitaetsermittlung e(werfen);
        EXPECT_EQ(e.ermitteln(), std::unexpected(std::string(kIdentitaetNichtVerfuegbar)));
    }
}

}  // namespace
}  // namespace kelvo::app
