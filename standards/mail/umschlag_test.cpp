// The bytes a mail is sent with carry no header field the reader takes as a blind copy: every
// form in which the reader finds Bcc is dropped by the sending's filter too.
#include "standards/mail/umschlag.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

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

}  // namespace
}  // namespace kelvo::mail
