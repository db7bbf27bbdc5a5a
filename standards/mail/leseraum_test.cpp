// A session stays open all day: its read buffer keeps no room of the largest message it read.
#include <gtest/gtest.h>

#include "standards/mail/imap/verbindung.hpp"
#include "standards/mail/testdata/postfach.hpp"

namespace kelvo::mail {
namespace {

using test::testnachricht;

class Leseraum : public test::Postfach {
  protected:
    std::unique_ptr<imap::Verbindung> angemeldet() {
        auto v = imap::Verbindung::oeffnen("127.0.0.1", dovecot.tls_port(), true,
                                           imap::Verbindung::Uhr::now() + std::chrono::seconds(60),
                                           60000);
        EXPECT_TRUE(v.has_value());
        if (!v) return nullptr;
        imap::Verbindung::Frist frist(**v, std::chrono::seconds(60));
        EXPECT_TRUE((*v)->antwort().has_value());
        EXPECT_TRUE(
            (*v)->ausfuehren(imap::Befehl("LOGIN").quoted(benutzer).quoted(kennwort)).has_value());
        EXPECT_TRUE((*v)->ausfuehren(imap::Befehl("SELECT").quoted("INBOX")).has_value());
        return std::move(*v);
    }
};

// Five MB in lines of text, so the message is stored as it is.
std::string grosse_nachricht() {
    std::string text = testnachricht("gross", "gross@k");
    const std::string zeile(998, 'x');
    while (text.size() < 5'000'000) text += zeile + "\r\n";
    return text;
}

TEST_F(Leseraum, NachEinerGrossenNachrichtNurRaumFuerDieNaechsteAntwort) {
    ablegen("INBOX", grosse_nachricht());
    for (int i = 0; i < 3; ++i)
        ablegen("INBOX", testnachricht("klein", "k" + std::to_string(i) + "@k"));
    // Each case: the fetches one session runs in turn, the big one among them.
    const std::vector<std::pair<const char*, std::vector<const char*>>> faelle = {
        {"the big one alone, then small ones", {"1", "2", "3", "4"}},
        {"the big one with small ones behind it in one answer", {"1:4", "2"}},
        {"small ones, the big one, small ones", {"2:3", "1", "4"}},
    };
    for (const auto& [fall, abrufe] : faelle) {
        auto v = angemeldet();
        ASSERT_NE(v, nullptr) << fall;
        imap::Verbindung::Frist frist(*v, std::chrono::seconds(60));
        std::size_t koerper = 0;
        for (const char* uids : abrufe) {
            auto r = v->ausfuehren(imap::Befehl("UID FETCH").roh(uids).roh("(UID BODY.PEEK[])"));
            ASSERT_TRUE(r.has_value()) << fall << ": " << r.error().text();
            koerper += r->ungetaggt.size();
            EXPECT_LE(v->leseraum(), imap::kGehaltenerLeseraum) << fall << " after " << uids;
        }
        EXPECT_GE(koerper, abrufe.size()) << fall;
    }
}

}  // namespace
}  // namespace kelvo::mail
