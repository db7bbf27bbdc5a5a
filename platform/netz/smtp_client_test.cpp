/*
 * Checks the SMTP client in two ways: whole exchanges against a local test server or a silent
 * socket, and the reply tracker alone, fed with written-out reply lines. The fixture creates a
 * certificate, makes it known to OpenSSL and builds transports with a short step limit, so that
 * stalls end quickly. The exchange tests pick a server mode by name, then compare the client's
 * error with what the server recorded. The tracker and address tests need no network and cover
 * line orders that are hard to provoke from a real server.
 */
#include "platform/netz/smtp_client.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/testdata/smtp_senke.hpp"
#include "platform/testdata/testordner.hpp"
#include "platform/testdata/testprozess.hpp"
#include "platform/testdata/tls_zertifikat.hpp"

namespace kelvo::platform {
namespace {

// The body line begins with a dot, which SMTP has to double on the wire so that the line is not
// taken for the end of the message.
constexpr std::string_view nachricht =
    "From: a@x.test\r\nSubject: Hallo\r\n\r\n.Punkt am Anfang\r\n";

class SmtpKlient : public ::testing::Test {
  protected:
    // OpenSSL reads its default CA file from this variable. The body runs after all members are
    // built, so the certificate file's path is known here.
    SmtpKlient() { umgebung.setzen("SSL_CERT_FILE", zertifikat.zertifikat.string()); }

    // Builds a transport with a step limit of 2 s and no greeting limit, so a server that stays
    // silent is ended by the step limit in these tests.
    SmtpTransport transport(std::uint16_t port, SmtpSicherheit s, std::string host = "127.0.0.1",
                            std::string kennwort = "geheim") {
        auto t = SmtpTransport::neu(SmtpZiel{std::move(host), port, s, "absender",
                                             std::move(kennwort), std::chrono::seconds(2)});
        EXPECT_TRUE(t.has_value());
        return *t;
    }
    // Two recipients, so that the list handed to libcurl has more than one entry and its order can
    // be checked.
    SmtpUmschlag umschlag() { return *SmtpUmschlag::neu("a@x.test", {"b@y.test", "c@z.test"}); }

    // The order of these members matters: the certificate is created in the folder, so the folder
    // must be built before it and destroyed after it.
    test::Testordner ordner;
    test::TlsZertifikat zertifikat{ordner.pfad()};
    test::Umgebung umgebung;
};

TEST_F(SmtpKlient, SendetUeberBeideTlsArtenMitPlain) {
    test::SmtpSenke senke(ordner.pfad(), zertifikat);
    // One send for each kind of encryption, STARTTLS first; this is why exactly two messages are
    // expected below.
    for (auto [port, art] : {std::pair{senke.starttls_port(), SmtpSicherheit::starttls},
                             std::pair{senke.tls_port(), SmtpSicherheit::tls}}) {
        auto r = transport(port, art).senden(umschlag(), nachricht);
        ASSERT_TRUE(r.has_value()) << r.error().text();
    }
    const auto data = senke.eintraege("data");
    ASSERT_EQ(data.size(), 2u);
    EXPECT_EQ(data[0]["von"], "a@x.test");
    EXPECT_EQ(data[0]["an"], nlohmann::json({"b@y.test", "c@z.test"}));
    // The client's URL path carries this name percent-encoded, and the server must see it decoded,
    // with its brackets.
    for (const auto& ehlo : senke.eintraege("ehlo")) EXPECT_EQ(ehlo["name"], "[127.0.0.1]");
    // PLAIN and LOGIN are both allowed in the client; this shows that PLAIN is taken when the
    // server gives the choice.
    for (const auto& auth : senke.eintraege("auth")) EXPECT_EQ(auth["mechanismus"], "PLAIN");
    // The connection test comes after the messages were counted, and runs with the same settings
    // as a real send.
    EXPECT_TRUE(transport(senke.starttls_port(), SmtpSicherheit::starttls).testen().has_value());
}

TEST_F(SmtpKlient, LoginWennKeinPlain) {
    test::SmtpSenke senke(ordner.pfad(), zertifikat, "nur_login");
    auto r =
        transport(senke.starttls_port(), SmtpSicherheit::starttls).senden(umschlag(), nachricht);
    ASSERT_TRUE(r.has_value()) << r.error().text();
    const auto auth = senke.eintraege("auth");
    // A single entry shows that LOGIN was chosen from the offer, not tried after a recorded PLAIN
    // attempt had failed.
    ASSERT_EQ(auth.size(), 1u);
    EXPECT_EQ(auth[0]["mechanismus"], "LOGIN");
}

// libcurl would send the message unsigned to a server that offers no AUTH.
TEST_F(SmtpKlient, OhneAnmeldungKeinVersand) {
    test::SmtpSenke senke(ordner.pfad(), zertifikat, "ohne_auth");
    // Both kinds are needed because the decision falls at different points: after the first EHLO
    // answer with implicit TLS, after the second with STARTTLS.
    for (auto [port, art] : {std::pair{senke.starttls_port(), SmtpSicherheit::starttls},
                             std::pair{senke.tls_port(), SmtpSicherheit::tls}}) {
        auto t = transport(port, art);
        auto r = t.senden(umschlag(), nachricht);
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error().kind, SmtpFehler::Kind::KeineAnmeldung);
        // The connection test must fail the same way, or it would report a server as usable to
        // which no message could be sent.
        auto test = t.testen();
        ASSERT_FALSE(test.has_value());
        EXPECT_EQ(test.error().kind, SmtpFehler::Kind::KeineAnmeldung);
    }
    // Checked after both rounds: the error is not enough, the message must not have reached the
    // server either.
    EXPECT_TRUE(senke.eintraege("data").empty());
}

TEST_F(SmtpKlient, FehlerArten) {
    test::SmtpSenke senke(ordner.pfad(), zertifikat);
    auto falsch = transport(senke.starttls_port(), SmtpSicherheit::starttls, "127.0.0.1", "falsch")
                      .senden(umschlag(), nachricht);
    ASSERT_FALSE(falsch.has_value());
    // The server's refusal is recorded in this case too, but a failed sign-in keeps its own kind
    // and does not become `Abgelehnt`.
    EXPECT_EQ(falsch.error().kind, SmtpFehler::Kind::Anmeldung);

    // The same server, addressed by a name the client must not accept for this certificate. It
    // shows that the host name is verified and not just the issuer.
    auto name =
        transport(senke.tls_port(), SmtpSicherheit::tls, "localhost").senden(umschlag(), nachricht);
    ASSERT_FALSE(name.has_value());
    EXPECT_EQ(name.error().kind, SmtpFehler::Kind::Tls);

    // Implicit TLS against the plain port: the handshake fails, nothing falls back.
    auto klar = transport(senke.starttls_port(), SmtpSicherheit::tls).senden(umschlag(), nachricht);
    ASSERT_FALSE(klar.has_value());
    // Covers all three attempts, as they share one server: none of them delivered a message.
    EXPECT_TRUE(senke.eintraege("data").empty());
}

TEST_F(SmtpKlient, StauEndetAmSchrittOderAmGesamtlimit) {
    test::SmtpSenke senke(ordner.pfad(), zertifikat, "stau");
    auto t = transport(senke.starttls_port(), SmtpSicherheit::starttls);
    // The step limit of 2 s ends this one. The elapsed time is well below the 10 s allowed in
    // total, so the kind stays `Zeitlimit`.
    auto schritt = t.senden(umschlag(), nachricht, std::chrono::seconds(10));
    ASSERT_FALSE(schritt.has_value());
    EXPECT_EQ(schritt.error().kind, SmtpFehler::Kind::Zeitlimit);
    // Now the total of 1 s passes before the step limit, and the same stall is reported as
    // `Gesamtzeit`.
    auto gesamt = t.senden(umschlag(), nachricht, std::chrono::milliseconds(1000));
    ASSERT_FALSE(gesamt.has_value());
    EXPECT_EQ(gesamt.error().kind, SmtpFehler::Kind::Gesamtzeit);
}

// A server that takes the connection and never greets (nor answers a TLS handshake) ends the
// exchange at the greeting's limit, not at the step limit: a send under the core lock would
// hold every pass that long. Nothing left, so the order is not in doubt.
TEST_F(SmtpKlient, OhneGrussEndetAmGrusslimit) {
    // A plain listening socket whose connections are never accepted by the test. The kernel still
    // completes them, so the client connects and then hears nothing.
    const int lauscher = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(lauscher, 0);
    sockaddr_in adresse{};
    // The port stays 0, so the system picks a free one at bind; getsockname reads it back below.
    adresse.sin_family = AF_INET;
    adresse.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t laenge = sizeof adresse;
    ASSERT_EQ(::bind(lauscher, reinterpret_cast<sockaddr*>(&adresse), sizeof adresse), 0);
    // The backlog must hold every connection of this test, since none is accepted: two kinds with
    // a send and a connection test each make four.
    ASSERT_EQ(::listen(lauscher, 8), 0);
    ASSERT_EQ(::getsockname(lauscher, reinterpret_cast<sockaddr*>(&adresse), &laenge), 0);
    const auto port = ntohs(adresse.sin_port);
    // With STARTTLS the client waits for the greeting, with implicit TLS it is stuck in the
    // handshake before it. The limit runs from the start of the transfer and covers both.
    for (const auto art : {SmtpSicherheit::starttls, SmtpSicherheit::tls}) {
        // Only the greeting's limit can end this exchange within the test's time.
        auto t = SmtpTransport::neu(SmtpZiel{"127.0.0.1", port, art, "absender", "geheim",
                                             std::chrono::hours(1), std::chrono::seconds(1)});
        ASSERT_TRUE(t);
        auto r = t->senden(umschlag(), nachricht);
        ASSERT_FALSE(r);
        // The abort comes from the client's own progress callback, which libcurl reports with its
        // own code; it must still read as a time limit.
        EXPECT_EQ(r.error().kind, SmtpFehler::Kind::Zeitlimit);
        EXPECT_EQ(r.error().grund, SmtpFehler::Grund::stumm);
        EXPECT_FALSE(r.error().begruesst);
        // Without a 354 the message cannot have been taken, so the caller may send it again
        // without risking a duplicate.
        EXPECT_TRUE(r.error().nicht_angenommen);
        auto probe = t->testen();
        ASSERT_FALSE(probe);
        EXPECT_EQ(probe.error().grund, SmtpFehler::Grund::stumm);
    }
    ::close(lauscher);
}

// Neither a refused recipient nor a connection dropped after DATA is success.
TEST_F(SmtpKlient, AbgelehntOderAbgebrochenIstKeinErfolg) {
    // The first mode fails before the message, the second after it, so the server's record differs
    // while the client reports a failure both times.
    for (const char* modus : {"rcpt_ablehnen", "abbruch"}) {
        test::SmtpSenke senke(ordner.pfad(), zertifikat, modus);
        auto r = transport(senke.starttls_port(), SmtpSicherheit::starttls)
                     .senden(umschlag(), nachricht);
        EXPECT_FALSE(r.has_value()) << modus;
        // In the mode "abbruch" the server holds one message although the client saw an error:
        // this is the open outcome that `nicht_angenommen` must not deny.
        EXPECT_EQ(senke.eintraege("data").size(), std::string_view(modus) == "abbruch" ? 1u : 0u)
            << modus;
    }
}

// Whether the server can have taken the message is decided by how far the
// exchange came: everything before the final "." and every 4xx/5xx reply to
// it proves nothing was accepted; a connection lost or a reply missing after
// the "." leaves it open, whatever the error kind says.
TEST_F(SmtpKlient, AngenommenOderNichtNachDemErreichtenSchritt) {
    // One row for each point at which an exchange can end, in order of progress. The first seven
    // end before the "." or with a refusal after it, so they prove non-acceptance. The last three
    // end after the "." without a reply and leave it open.
    const struct {
        const char* name;
        const char* modus;  // nullptr: no sink at all
        SmtpSicherheit sicherheit;
        const char* host;
        const char* kennwort;
        // Empty means that only the step limit applies; just the last row sets it, to get
        // `Gesamtzeit` out of the same stall that gives `Zeitlimit` in the row before.
        std::optional<std::chrono::milliseconds> gesamt;
        SmtpFehler::Kind art;
        bool nicht_angenommen;
    } faelle[] = {
        {"verbindung_verweigert",
         nullptr,
         SmtpSicherheit::starttls,
         "127.0.0.1",
         "geheim",
         {},
         SmtpFehler::Kind::Verbindung,
         true},
        {"tls_name",
         "normal",
         SmtpSicherheit::tls,
         "localhost",
         "geheim",
         {},
         SmtpFehler::Kind::Tls,
         true},
        {"anmeldung",
         "normal",
         SmtpSicherheit::starttls,
         "127.0.0.1",
         "falsch",
         {},
         SmtpFehler::Kind::Anmeldung,
         true},
        {"absender",
         "mail_ablehnen",
         SmtpSicherheit::starttls,
         "127.0.0.1",
         "geheim",
         {},
         SmtpFehler::Kind::Abgelehnt,
         true},
        {"empfaenger",
         "rcpt_ablehnen",
         SmtpSicherheit::starttls,
         "127.0.0.1",
         "geheim",
         {},
         SmtpFehler::Kind::Abgelehnt,
         true},
        {"nachricht_5xx",
         "daten_ablehnen",
         SmtpSicherheit::starttls,
         "127.0.0.1",
         "geheim",
         {},
         SmtpFehler::Kind::Abgelehnt,
         true},
        {"nachricht_4xx",
         "daten_spaeter",
         SmtpSicherheit::tls,
         "127.0.0.1",
         "geheim",
         {},
         SmtpFehler::Kind::Abgelehnt,
         true},
        {"verloren_nach_punkt",
         "abbruch",
         SmtpSicherheit::starttls,
         "127.0.0.1",
         "geheim",
         {},
         SmtpFehler::Kind::Verbindung,
         false},
        {"keine_antwort_nach_punkt",
         "stau",
         SmtpSicherheit::starttls,
         "127.0.0.1",
         "geheim",
         {},
         SmtpFehler::Kind::Zeitlimit,
         false},
        {"gesamtzeit_nach_punkt", "stau", SmtpSicherheit::tls, "127.0.0.1", "geheim",
         std::chrono::milliseconds(1000), SmtpFehler::Kind::Gesamtzeit, false},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        // Created anew in each round, because the mode is fixed when the server starts; it stays
        // alive until the round ends.
        std::optional<test::SmtpSenke> senke;
        // Used as it is only in the row without a server, where the connection must be refused;
        // the other rows replace it.
        std::uint16_t port = test::freier_port();
        if (f.modus != nullptr) {
            senke.emplace(ordner.pfad(), zertifikat, f.modus);
            port = f.sicherheit == SmtpSicherheit::tls ? senke->tls_port() : senke->starttls_port();
        }
        auto r = transport(port, f.sicherheit, f.host, f.kennwort)
                     .senden(umschlag(), nachricht, f.gesamt);
        ASSERT_FALSE(r.has_value());
        // The kind and the certainty are compared separately, since a kind such as `Zeitlimit`
        // does not by itself tell whether the message was taken.
        EXPECT_EQ(r.error().kind, f.art) << r.error().text();
        EXPECT_EQ(r.error().nicht_angenommen, f.nicht_angenommen) << r.error().text();
    }
}

// What went wrong on a wrong port or with the wrong encryption, told apart
// for a German sentence instead of libcurl's English.
TEST_F(SmtpKlient, FalscherPortOderVerschluesselung) {
    // Must exist before the table, whose rows take their ports from it.
    test::SmtpSenke senke(ordner.pfad(), zertifikat);
    using G = SmtpFehler::Grund;
    // The two mismatches show themselves differently. TLS on the STARTTLS port reads the server's
    // plain greeting as a broken record and fails at once. STARTTLS on the TLS port has both sides
    // waiting for the other to begin, until the step limit ends it.
    const struct {
        const char* name;
        std::uint16_t port;
        SmtpSicherheit sicherheit;
        const char* kennwort;
        G grund;
        std::string text;
    } faelle[] = {
        {"niemand_da", test::freier_port(), SmtpSicherheit::starttls, "geheim", G::verweigert,
         "SMTP-Verbindung gescheitert: Auf diesem Port nimmt niemand eine Verbindung an."},
        {"tls_auf_starttls_port", senke.starttls_port(), SmtpSicherheit::tls, "geheim",
         G::klartext_statt_tls, "SMTP TLS: Dieser Port erwartet STARTTLS statt SSL/TLS."},
        {"starttls_auf_tls_port", senke.tls_port(), SmtpSicherheit::starttls, "geheim", G::stumm,
         "SMTP antwortet nicht rechtzeitig: Vom Server kam kein SMTP-Gruß."},
        {"kennwort", senke.starttls_port(), SmtpSicherheit::starttls, "falsch", G::anmeldung,
         "SMTP-Anmeldung abgelehnt: Benutzername oder Kennwort falsch."},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        auto r = transport(f.port, f.sicherheit, "127.0.0.1", f.kennwort).testen();
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error().grund, f.grund) << r.error().text();
        // Only the wrong password gets as far as a greeting. In the other rows a greeting would
        // mean that an SMTP server had been heard, against what the message says.
        EXPECT_FALSE(r.error().begruesst && f.grund != G::anmeldung);
        // Compares the beginning of the whole sentence, so both the prefix for the kind and the
        // text for the reason are checked.
        EXPECT_TRUE(r.error().text().starts_with(f.text)) << r.error().text();
    }
}

// The reply lines alone tell whether the server can have taken the message:
// only after DATA's 354 and the whole message does the "." go out, and only
// a complete 4xx/5xx reply to it refuses it.
TEST(SmtpAntworten, AngenommenNurNachPunktOhneAbweisung) {
    // In "punkt_554" the 354 and the hand-over open the outcome, the 554 closes it as refused, and
    // the 221 after it changes neither result. In "kein_code" the last line has no three digits
    // and counts as no reply.
    const struct {
        const char* name;
        std::vector<std::string_view> zeilen;
        // Whether all bytes of the message count as handed over; the loop reports this directly
        // after the 354.
        bool uebergeben;
        bool nicht_angenommen;
        int abweisung;
    } faelle[] = {
        {"vor_data", {"220 hallo\r\n", "250 OK\r\n"}, false, true, 0},
        {"data_ohne_alles", {"220 hallo\r\n", "354 los\r\n"}, false, true, 0},
        {"punkt_ohne_antwort", {"220 hallo\r\n", "354 los\r\n"}, true, false, 0},
        {"punkt_250", {"220 hallo\r\n", "354 los\r\n", "250 OK\r\n"}, true, false, 0},
        {"punkt_554",
         {"220 hallo\r\n", "354 los\r\n", "554 nein\r\n", "221 tschuess\r\n"},
         true,
         true,
         554},
        {"punkt_451_mehrzeilig",
         {"220 hallo\r\n", "354 los\r\n", "451-bitte\r\n", "451 spaeter\r\n"},
         true,
         true,
         451},
        {"rcpt_abgelehnt", {"220 hallo\r\n", "550 wer\r\n", "221 tschuess\r\n"}, false, true, 550},
        {"kein_code", {"220 hallo\r\n", "354 los\r\n", "5x4 kaputt\r\n"}, true, false, 0},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        SmtpAntworten a(SmtpSicherheit::tls);
        // The results of `zeile` are ignored on purpose: these dialogues offer no AUTH, so it can
        // answer false, while only the recorded codes matter here.
        for (auto z : f.zeilen) {
            if (f.uebergeben && z.starts_with("354")) {
                (void)a.zeile(z);
                // Takes the place of the read callback, which marks the hand-over once the last
                // byte is copied.
                a.nachricht_uebergeben();
                continue;
            }
            (void)a.zeile(z);
        }
        EXPECT_EQ(a.nicht_angenommen(), f.nicht_angenommen);
        EXPECT_EQ(a.abweisung(), f.abweisung);
    }
}

// The refusal's own words, all its lines, none of a later reply; the last
// EHLO's SIZE, and a message above it stops the exchange before MAIL FROM.
TEST(SmtpAntworten, AbweisungstextUndGroesse) {
    // The rows with SIZE are measured against a message of 1000 bytes: 5000 lets it pass, 999
    // stops it, and 0 or a missing number sets no limit. In "nur_code" only line-end bytes follow
    // the code, so the text stays empty.
    const struct {
        const char* name;
        std::vector<std::string_view> zeilen;
        std::string text;
        std::optional<std::uint64_t> groesse;
        bool zu_gross;
    } faelle[] = {
        {"451_mehrzeilig",
         {"220 mx\r\n", "250-mx\r\n", "250 AUTH PLAIN\r\n", "354 los\r\n", "451-4.3.0 Bitte\r\n",
          "451 spaeter\r\n", "221 tschuess\r\n"},
         "4.3.0 Bitte spaeter",
         std::nullopt,
         false},
        {"nur_code", {"220 mx\r\n", "550\r\n"}, "", std::nullopt, false},
        {"size_passt",
         {"220 mx\r\n", "250-mx\r\n", "250-SIZE 5000\r\n", "250 AUTH PLAIN\r\n"},
         "",
         5000,
         false},
        {"size_zu_klein",
         {"220 mx\r\n", "250-mx\r\n", "250-size 999\r\n", "250 AUTH PLAIN\r\n"},
         "",
         999,
         true},
        {"size_0_ohne_grenze",
         {"220 mx\r\n", "250-mx\r\n", "250-SIZE 0\r\n", "250 AUTH PLAIN\r\n"},
         "",
         std::nullopt,
         false},
        {"size_ohne_zahl",
         {"220 mx\r\n", "250-mx\r\n", "250-SIZE\r\n", "250 AUTH PLAIN\r\n"},
         "",
         std::nullopt,
         false},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        SmtpAntworten a(SmtpSicherheit::tls);
        // Set before the first line, as the comparison is made once, at the end of the EHLO
        // answer.
        a.nachricht_groesse(1000);
        for (auto z : f.zeilen) {
            // Stops at the first false, as libcurl would, so that no line is fed that a real
            // exchange could not deliver.
            if (!a.zeile(z)) break;
        }
        EXPECT_EQ(a.abweisung_text(), f.text);
        EXPECT_EQ(a.groessengrenze(), f.groesse);
        EXPECT_EQ(a.zu_gross(), f.zu_gross);
    }
}

// The last EHLO answer decides; its lines come with their CR LF, also when
// the mechanism that ends the AUTH line is none of ours.
TEST(SmtpAntworten, AnmeldungNurMitPlainOderLogin) {
    struct Fall {
        const char* name;
        SmtpSicherheit art;
        std::vector<const char*> zeilen;
        // True when the sign-in is possible, so `zeile` must answer true for each line.
        bool anmeldung;
    };
    // The last row offers PLAIN before STARTTLS and only NTLM after the second 220. The first EHLO
    // answer must not decide, and its PLAIN must be forgotten, so the result is false.
    const Fall faelle[] = {
        {"plain",
         SmtpSicherheit::tls,
         {"220 mx\r\n", "250-mx\r\n", "250-AUTH PLAIN\r\n", "250 OK\r\n"},
         true},
        {"login klein, mit =",
         SmtpSicherheit::tls,
         {"220 mx\r\n", "250-mx\r\n", "250-auth=cram-md5 login\r\n", "250 OK\r\n"},
         true},
        {"nur fremde",
         SmtpSicherheit::tls,
         {"220 mx\r\n", "250-mx\r\n", "250-AUTH CRAM-MD5\r\n", "250 OK\r\n"},
         false},
        {"fremde am ende, lf",
         SmtpSicherheit::tls,
         {"220 mx\n", "250-AUTH GSSAPI XOAUTH2\n", "250 OK\n"},
         false},
        {"vor starttls zaehlt nicht",
         SmtpSicherheit::starttls,
         {"220 mx\r\n", "250-AUTH PLAIN\r\n", "250 STARTTLS\r\n", "220 go\r\n", "250-AUTH NTLM\r\n",
          "250 OK\r\n"},
         false},
    };
    for (const auto& f : faelle) {
        SmtpAntworten antworten(f.art);
        bool weiter = true;
        // After the first false no further line is fed, because && skips the call, so `weiter`
        // keeps the refusal.
        for (const char* z : f.zeilen) weiter = weiter && antworten.zeile(z);
        EXPECT_EQ(weiter, f.anmeldung) << f.name;
        EXPECT_EQ(antworten.keine_anmeldung(), !f.anmeldung) << f.name;
    }
}

TEST(SmtpAdresse, NurLocalAtDomain) {
    // An address literal in brackets is a valid domain part here; the check looks at dots and
    // forbidden characters, not at whether the domain exists.
    for (const char* gut : {"a@b.test", "vor.name+tag@example.org", "x@[127.0.0.1]"}) {
        EXPECT_TRUE(smtp_adresse_pruefen(gut).has_value()) << gut;
    }
    // The entry with CR LF is the important one: passed on unchanged, it would add a second RCPT
    // TO command. The control character stops it before the "@" is even looked at.
    for (const char* schlecht : {"", "a", "@b", "a@", "a b@c", "a@b\r\nRCPT TO:<x@y>", "<a@b>",
                                 "a@b@c", "a\t@b", "a@.b", "a@b..c", "a@b\x7f"}) {
        EXPECT_FALSE(smtp_adresse_pruefen(schlecht).has_value()) << schlecht;
    }
    // The sender is valid, so the empty list alone is the reason. In the next check the list is
    // filled and the line feed in the recipient is what counts.
    EXPECT_EQ(SmtpUmschlag::neu("a@b", {}).error().kind, SmtpFehler::Kind::KeinEmpfaenger);
    EXPECT_EQ(SmtpUmschlag::neu("a@b", {"c@d\n"}).error().kind,
              SmtpFehler::Kind::UngueltigeAdresse);
    // The port is valid in each of these, so the refusal can come only from the host; the last
    // check turns this round with a good host and port 0.
    for (const char* host : {"", "a b", "mail/x", "u@mail", "a\\b"}) {
        EXPECT_FALSE(
            SmtpTransport::neu(SmtpZiel{host, 25, SmtpSicherheit::tls, "u", "k"}).has_value())
            << host;
    }
    EXPECT_FALSE(
        SmtpTransport::neu(SmtpZiel{"mail.test", 0, SmtpSicherheit::tls, "u", "k"}).has_value());
}

}  // namespace
}  // namespace kelvo::platform
