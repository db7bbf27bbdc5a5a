// Mail the tests and benchmarks put straight into a maildir reads to Dovecot as mail it
// delivered itself: the sizes it reports are those of what it serves, and answering them
// neither reads the mails nor writes the sizes into its UID list (which at 100,000 mails made
// it rewrite that file and read the folder's names again at its syncs).
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "standards/mail/imap/verbindung.hpp"
#include "standards/mail/testdata/postfach.hpp"

namespace kelvo::mail {
namespace {

class Eingelegt : public test::Postfach {};

TEST_F(Eingelegt, GroessenAusDemNamenWieBeiDovecotsEigenerPost) {
    struct Fall {
        const char* name;
        std::string nachricht;
        std::string flags;
    };
    const std::vector<Fall> faelle = {
        {"CR LF", "Subject: a\r\n\r\nZeile\r\nnoch eine\r\n", "S"},
        {"nur LF", "Subject: b\n\nZeile\nnoch eine\n", ""},
        {"gemischt, LF am Anfang", "\nSubject: c\r\n\nZeile\r\r\n\n", "FS"},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        dovecot.einlegen(benutzer, {f.nachricht}, f.flags);
    }
    // A first sync's road on one session (the sizes, then the bodies, then a look), and the
    // list after it: Dovecot keeps a size it had to find by reading the mail as " W<size>".
    {
        auto v = imap::Verbindung::oeffnen("127.0.0.1", dovecot.tls_port(), true,
                                           imap::Verbindung::Uhr::now() + std::chrono::seconds(60),
                                           60000);
        ASSERT_TRUE(v.has_value());
        imap::Verbindung::Frist frist(**v, std::chrono::seconds(60));
        ASSERT_TRUE((*v)->antwort().has_value());
        for (const auto& befehl : {imap::Befehl("LOGIN").quoted(benutzer).quoted(kennwort),
                                   imap::Befehl("SELECT").quoted("INBOX"),
                                   imap::Befehl("UID FETCH").roh("1:*").roh("(UID RFC822.SIZE)"),
                                   imap::Befehl("UID FETCH").roh("1:*").roh("(UID BODY.PEEK[])"),
                                   imap::Befehl("NOOP"), imap::Befehl("LOGOUT")})
            ASSERT_TRUE((*v)->ausfuehren(befehl).has_value());
    }
    std::ifstream liste(dovecot.maildir(benutzer) / "dovecot-uidlist");
    std::string eintrag;
    std::getline(liste, eintrag);  // the header
    for (; std::getline(liste, eintrag);)
        EXPECT_EQ(eintrag.find(" W"), std::string::npos) << eintrag;
    // The sizes it reports: the file's, and with CR LF line ends.
    std::istringstream ein(dovecot.doveadm("fetch -u " + benutzer +
                                           " 'size.physical size.virtual' mailbox INBOX all"));
    std::vector<std::pair<std::size_t, std::size_t>> groessen;
    std::size_t physisch = 0;
    for (std::string zeile; std::getline(ein, zeile);) {
        if (zeile.starts_with("size.physical: ")) physisch = std::stoul(zeile.substr(15));
        if (zeile.starts_with("size.virtual: "))
            groessen.emplace_back(physisch, std::stoul(zeile.substr(14)));
    }
    ASSERT_EQ(groessen.size(), faelle.size());
    for (std::size_t i = 0; i < faelle.size(); ++i) {
        SCOPED_TRACE(faelle[i].name);
        const std::string& n = faelle[i].nachricht;
        std::size_t mit_crlf = 0;
        for (std::size_t k = 0; k < n.size(); ++k)
            mit_crlf += n[k] == '\n' && (k == 0 || n[k - 1] != '\r') ? 2 : 1;
        EXPECT_EQ(groessen[i].first, n.size());
        EXPECT_EQ(groessen[i].second, mit_crlf);
    }
}

}  // namespace
}  // namespace kelvo::mail
