// The bytes a mail is sent with carry no header field the reader takes as a blind copy: every
// form in which the reader finds Bcc is dropped by the sending's filter too.
#include "standards/mail/umschlag.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "standards/mail/mime.hpp"

namespace kelvo::mail {
namespace {

std::vector<std::string> emails(const std::vector<core::Address>& liste) {
    std::vector<std::string> aus;
    for (const auto& a : liste) aus.push_back(a.email);
    return aus;
}

TEST(Versandumschlag, WasDerLeserAlsBccNimmtErreichtKeinenEmpfaenger) {
    struct Fall {
        const char* name;
        std::string kopf;  // the header block's lines before "From:", each with its line end
    };
    const std::vector<Fall> faelle = {
        {"gewöhnlich", "Bcc: geheim@z.test\r\n"},
        {"fortgesetzt", "Bcc: geheim@z.test,\r\n\tzwei@z.test\r\n"},
        {"Leerraum vor dem Doppelpunkt", "bcc \t: geheim@z.test\r\n"},
        {"nach einem bloßen LF", "Subject: s\nBcc: geheim@z.test\r\n"},
        // A first line indented by mistake is the field it reads as, for the reader.
        {"erste Zeile eingerückt", " Bcc: geheim@z.test\r\n"},
        {"erste Zeile mit Tab eingerückt", "\tBcc: geheim@z.test\r\n"},
        {"erste Zeile weit eingerückt, fortgesetzt",
         "  \t Bcc: geheim@z.test,\r\n zwei@z.test\r\n"},
        {"erste Zeile eingerückt, nur LF", " BCC: geheim@z.test\n"},
        {"erste Zeile eingerückt, Leerraum vor dem Doppelpunkt", " Bcc : geheim@z.test\r\n"},
        {"erste Zeile eingerückt, Resent-Bcc", " Resent-Bcc: geheim@z.test\r\n"},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        const std::string roh =
            f.kopf + "From: a@x.test\r\nTo: b@x.test\r\nCc: c@x.test\r\n\r\nText\r\n";
        const auto gelesen = kopfadressen_aus_mime(roh);
        ASSERT_TRUE(gelesen.has_value());
        const auto u = versandumschlag_aus_mime(roh);
        ASSERT_TRUE(u.has_value()) << u.error().text();
        // Every blind copy the reader finds is in the envelope, and no header line of the sent
        // bytes names it.
        for (const auto& b : gelesen->blind) {
            const auto& e = u->umschlag.empfaenger();
            EXPECT_NE(std::find(e.begin(), e.end(), b.email), e.end()) << b.email;
        }
        const std::string kopf = u->bytes.substr(0, u->bytes.find("\r\n\r\n"));
        EXPECT_EQ(kopf.find("geheim@z.test"), std::string::npos) << u->bytes;
        const auto gesendet = kopfadressen_aus_mime(u->bytes);
        ASSERT_TRUE(gesendet.has_value());
        EXPECT_TRUE(gesendet->blind.empty()) << u->bytes;
        EXPECT_EQ(emails(gesendet->von), emails(gelesen->von));
        EXPECT_EQ(emails(gesendet->an), emails(gelesen->an));
        EXPECT_EQ(emails(gesendet->kopie), emails(gelesen->kopie));
    }
}

// Where the reader ends the header (an empty line, or a line that is no field after some that
// are), the filter ends it too: a line the reader takes as body text reaches the recipients as
// written and as body, whatever it looks like.
TEST(Versandumschlag, DerEmpfaengerLiestDieMailWieDerLeserNurOhneBlindkopien) {
    struct Fall {
        const char* name;
        std::string roh;
    };
    const std::string kopf = "From: a@x.test\r\nTo: b@x.test\r\nBcc: geheim@z.test\r\n";
    const std::vector<Fall> faelle = {
        {"gewöhnlich", kopf + "Subject: s\r\n\r\nText\r\nBcc: text@z.test\r\n"},
        {"Zeile ohne Doppelpunkt, dann ein Bcc",
         kopf + "ohne Doppelpunkt\r\nBcc: text@z.test\r\n\r\nText\r\n"},
        {"Zeile ohne Doppelpunkt, nur LF", kopf + "ohne\nbcc: text@z.test\n\nText\n"},
        {"Zeile ohne Doppelpunkt, fortgesetztes Bcc danach",
         kopf + "ohne\r\nBcc: text@z.test,\r\n\tzwei@z.test\r\nText\r\n"},
        {"Trennzeile im Kopf", kopf + "--grenze\r\nResent-Bcc: text@z.test\r\n\r\nText\r\n"},
        {"Kopf ohne Leerzeile, der Text beginnt ohne Doppelpunkt",
         kopf + "Subject: s\r\nHallo,\r\nBcc: text@z.test\r\n"},
        {"eingerückte erste Zeile, dann eine ohne Doppelpunkt",
         " Bcc: geheim@z.test\r\nFrom: a@x.test\r\nTo: b@x.test\r\nohne\r\nBcc: text@z.test\r\n"},
        {"Zeile aus Leerraum ist Fortsetzung", kopf + " \r\nBcc: geheim2@z.test\r\n\r\nText\r\n"},
        {"ungültiger Feldname bleibt Kopf", kopf + "X Y: z\r\nBcc: geheim2@z.test\r\n\r\nText\r\n"},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        const auto gelesen = kopfadressen_aus_mime(f.roh);
        ASSERT_TRUE(gelesen.has_value());
        const auto u = versandumschlag_aus_mime(f.roh);
        if (!u) {
            ADD_FAILURE() << u.error().text();
            continue;
        }
        const auto& e = u->umschlag.empfaenger();
        for (const auto& b : gelesen->blind)
            EXPECT_NE(std::find(e.begin(), e.end(), b.email), e.end()) << b.email;
        EXPECT_EQ(e.size(), gelesen->an.size() + gelesen->blind.size());
        // The same message (sender, subject, bodies, attachments) and addresses but no blind copy.
        const auto vorher = nachricht_aus_mime("k", "1", "INBOX", f.roh, {}, 0);
        const auto nachher = nachricht_aus_mime("k", "1", "INBOX", u->bytes, {}, 0);
        ASSERT_TRUE(vorher && nachher);
        EXPECT_EQ(core::json::to_json(*nachher), core::json::to_json(*vorher)) << u->bytes;
        const auto koerper_vorher = textkoerper_aus_mime(f.roh);
        const auto koerper_nachher = textkoerper_aus_mime(u->bytes);
        ASSERT_TRUE(koerper_vorher && koerper_nachher);
        EXPECT_EQ(*koerper_nachher, *koerper_vorher);
        const auto gesendet = kopfadressen_aus_mime(u->bytes);
        ASSERT_TRUE(gesendet.has_value());
        EXPECT_TRUE(gesendet->blind.empty()) << u->bytes;
        EXPECT_EQ(emails(gesendet->an), emails(gelesen->an));
    }
}

}  // namespace
}  // namespace kelvo::mail
