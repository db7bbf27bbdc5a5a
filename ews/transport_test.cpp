/*
 * Checks address handling, the cutting of a byte stream into envelopes, and the transport itself.
 * The address and cutter tests call plain functions and need no server. The EwsTransportTest cases
 * send real requests to a local EwsFake: its modus or strom call picks the answer before the
 * request, and protokoll shows afterwards what arrived. Failures are told apart by nicht_gesendet,
 * which says whether the request can have reached the server.
 */
#include "ews/transport.hpp"

#include <gtest/gtest.h>

#include "ews/testdata/ews_fake.hpp"

namespace kelvo::ews {
namespace {

// What a user types is completed, not just checked: blanks and trailing slashes go, a missing
// scheme becomes https, and a bare host gets the standard path. A path that was typed is kept, so
// "host/pfad" gains only the scheme. In "localhost:4430" the part before the colon must not be
// taken for a scheme.
TEST(EwsEndpunkt, AusDerEingabe) {
    struct Fall {
        const char* ein;
        const char* aus;
    };
    const std::vector<Fall> faelle = {
        {"mail.example.test", "https://mail.example.test/EWS/Exchange.asmx"},
        {"  https://mail.example.test// ", "https://mail.example.test/EWS/Exchange.asmx"},
        {"HTTPS://host", "https://host/EWS/Exchange.asmx"},
        {"https://host/owa/ews.asmx", "https://host/owa/ews.asmx"},
        {"host/pfad", "https://host/pfad"},
        {"localhost:4430", "https://localhost:4430/EWS/Exchange.asmx"},
    };
    for (const auto& f : faelle) EXPECT_EQ(ews_endpoint_url(f.ein), f.aus) << f.ein;
    // Plain http is refused whatever the case of the scheme, never silently raised to https.
    const std::string klartext =
        "Ohne Verschluesselung geht es nicht: Die Anmeldung wuerde im Klartext uebertragen. Bitte "
        "eine https-Adresse angeben.";
    EXPECT_EQ(ews_endpoint_url("http://host").error(), klartext);
    EXPECT_EQ(ews_endpoint_url("HTTP://host").error(), klartext);
    // Trimming blanks and slashes leaves nothing here, so the message is about the missing server.
    EXPECT_EQ(ews_endpoint_url(" // ").error(), "Es fehlt die Serveradresse.");
    EXPECT_EQ(ews_endpoint_url("").error(), "Es fehlt die Serveradresse.");
}

// A stored address is read more strictly than typed input: it needs its https scheme, and only
// host and port survive. The path "/owa/x" is replaced, whereas ews_endpoint_url would keep it.
TEST(EwsEndpunkt, AusDerGespeichertenAdresse) {
    EXPECT_EQ(ews_endpunkt_aus_serveradresse("https://host:444/owa/x"),
              "https://host:444/EWS/Exchange.asmx");
    EXPECT_EQ(ews_endpunkt_aus_serveradresse("host").error(), "Keine https-Adresse: host");
    EXPECT_EQ(ews_endpunkt_aus_serveradresse("https:///x").error(), "Es fehlt der Servername.");
}

TEST(EwsUmschlag, SchneidetAnJedemPraefix) {
    Umschlagschneider s;
    s.anhaengen("<soap:Envelope>a</soap:Envelope> <Envelope>b</Envelope><x:Envelope>c</x:Envel");
    EXPECT_EQ(s.naechster(), "<soap:Envelope>a</soap:Envelope>");
    // Only the end of an envelope is searched for, so the blank between two envelopes stays at the
    // front of the second.
    EXPECT_EQ(s.naechster(), " <Envelope>b</Envelope>");
    EXPECT_EQ(s.naechster(), std::nullopt);
    // The end tag arrives in two pieces; the cutter has to keep the unfinished rest and search
    // across the seam.
    s.anhaengen("ope>");
    EXPECT_EQ(s.naechster(), "<x:Envelope>c</x:Envelope>");
    // "<Envelope>" alone is no end; the cut needs "</" before the name.
    s.anhaengen("<Envelope>rest");
    EXPECT_EQ(s.naechster(), std::nullopt);
    std::string p = "x</a:Envelope>y";
    // The free function returns the first envelope and removes it from its argument, leaving "y".
    EXPECT_EQ(ews_umschlag_abschneiden(p), "x</a:Envelope>");
    EXPECT_EQ(p, "y");
}

TEST(EwsUmschlag, ZeichenUeberDieStueckgrenze) {
    Umschlagschneider s;
    const std::string ae = "ä";  // two bytes
    // The first piece ends in the middle of a character. Repairing UTF-8 piece by piece would
    // spoil both halves, so it may happen only once they are joined; the lone 0xFF is truly
    // invalid and becomes U+FFFD.
    s.anhaengen("<E>" + ae.substr(0, 1));
    s.anhaengen(ae.substr(1) + "\xff</E:Envelope>");
    EXPECT_EQ(s.naechster(), "<E>ä\xEF\xBF\xBD</E:Envelope>");
}

class EwsTransportTest : public ::testing::Test {
  protected:
    test::EwsFake fake_;
    // Must stay below fake_: the initializer asks it for its address, and the transport is
    // destroyed before the server it talks to.
    EwsTransportHandle transport_ = ews_transport_bauen(fake_.endpunkt(), "max", "geheim");
};

// An HTTP error status is still a successful result here; only a failed exchange gives an error.
// Two log entries for two calls show that neither the 500 nor the 401 is retried, and the first
// already carries the credentials.
TEST_F(EwsTransportTest, StatusKommtUngewertetZurueck) {
    fake_.modus(test::EwsFake::Modus::fehler_500);
    auto r = transport_->ews_transport_senden("<x/>");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 500);
    EXPECT_NE(r->text.find("faultstring"), std::string::npos);
    fake_.modus(test::EwsFake::Modus::anmeldung_401);
    r = transport_->ews_transport_senden("<x/>");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 401);
    const auto log = fake_.protokoll();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].authorization, "Basic bWF4OmdlaGVpbQ==");
}

TEST_F(EwsTransportTest, UmleitungWirdNichtGefolgt) {
    fake_.modus(test::EwsFake::Modus::umleitung_302);
    auto r = transport_->ews_transport_senden("<x/>");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 302);
    // A followed redirect would leave a second entry.
    EXPECT_EQ(fake_.protokoll().size(), 1u);
}

TEST_F(EwsTransportTest, FremdesZertifikat) {
    test::EwsFake fremd(true);  // its certificate is not trusted
    auto t = ews_transport_bauen(fremd.endpunkt(), "max", "geheim");
    auto r = t->ews_transport_senden("<x/>");
    ASSERT_FALSE(r);
    EXPECT_EQ(ews_transportfehler_text(r.error()),
              "Der Server ist nicht erreichbar: Dem Zertifikat des Servers wird nicht vertraut. "
              "Bei einem eigenen Exchange muss das Stammzertifikat der Firma auf diesem Rechner "
              "installiert sein.");
    // The TLS handshake fails before any HTTP data is sent, so the request surely had no effect.
    EXPECT_TRUE(r.error().nicht_gesendet);
}

TEST_F(EwsTransportTest, NichtErreichbarVorDemSenden) {
    auto t = ews_transport_bauen("https://127.0.0.1:1/EWS/Exchange.asmx", "max", "geheim");
    auto r = t->ews_transport_senden("<x/>");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().art, EwsTransportFehler::Art::NichtErreichbar);
    EXPECT_TRUE(r.error().nicht_gesendet);
}

TEST_F(EwsTransportTest, StromLiefertDreiUmschlaege) {
    const std::string a = "<s:Envelope><a/></s:Envelope>";
    const std::string b = "<s:Envelope><b/></s:Envelope>";
    const std::string c = "<s:Envelope><c>drei</c></s:Envelope>";
    // Chunk borders and envelope borders differ on purpose: the first chunk holds two envelopes,
    // while c arrives as "<s:En", "velope><c>" and the rest.
    fake_.strom({a + b, c.substr(0, 5), c.substr(5, 10), c.substr(15)});
    auto strom = transport_->ews_transport_lauschen("<soap:Body><m:GetStreamingEvents/>");
    ASSERT_TRUE(strom) << strom.error().text;
    std::vector<std::string> aus;
    for (int i = 0; i < 3; ++i) {
        auto e = (*strom)->naechster(std::chrono::seconds(5), {});
        ASSERT_TRUE(e.wert && *e.wert);
        aus.push_back(**e.wert);
    }
    EXPECT_EQ(aus, (std::vector<std::string>{a, b, c}));
    // With all three envelopes taken, a quiet stream ends the wait as a timeout, not as an error.
    auto still = (*strom)->naechster(std::chrono::milliseconds(200), {});
    EXPECT_TRUE(still.abgelaufen);
}

// Unlike sending, listening turns these statuses into errors, since there is no stream to hand
// back.
TEST_F(EwsTransportTest, StromMit401Und503) {
    fake_.modus(test::EwsFake::Modus::anmeldung_401);
    auto r = transport_->ews_transport_lauschen("<x/>");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(),
              (EwsTransportFehler{EwsTransportFehler::Art::KeineAnmeldung,
                                  "Der Server hat die Anmeldung abgelehnt (401).", true}));
    fake_.modus(test::EwsFake::Modus::leer_503);
    r = transport_->ews_transport_lauschen("<x/>");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text, "Lauschen: HTTP 503. ");
    // A long body is cut to its first 300 characters, never inside one.
    fake_.modus(test::EwsFake::Modus::lang_503);
    r = transport_->ews_transport_lauschen("<x/>");
    ASSERT_FALSE(r);
    std::string erwartet = "Lauschen: HTTP 503. ";
    // 300 times "ä" is 600 bytes, so a limit counted in bytes would fail here.
    for (int i = 0; i < 300; ++i) erwartet += "ä";
    EXPECT_EQ(r.error().text, erwartet);
}

TEST(EwsTransportOhneKennwort, StromWirdNieGesendet) {
    test::EwsFake fake;
    auto t = ews_transport_bauen(fake.endpunkt(), "max", "");
    auto r = t->ews_transport_lauschen("<x/>");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text, "Windows-Anmeldung verwendet den Ereignisabruf.");
    // The empty log proves that the refusal comes before any request.
    EXPECT_TRUE(fake.protokoll().empty());
}

}  // namespace
}  // namespace kelvo::ews
