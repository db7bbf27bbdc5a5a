#include "platform/verzeichnis.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/testdata/kerberos_kdc.hpp"
#include "platform/testdata/slapd.hpp"

namespace kelvo::platform {
namespace {

using namespace std::chrono_literals;

TEST(Verzeichnis, FilterwertKannDenFilterNichtAendern) {
    EXPECT_EQ(ldap_filterwert("max@KELVO.TEST"), "max@KELVO.TEST");
    EXPECT_EQ(ldap_filterwert("*)(mail=*"), "\\2a\\29\\28mail=\\2a");
    EXPECT_EQ(ldap_filterwert(std::string_view("a\\b\0c", 5)), "a\\5cb\\00c");
    EXPECT_EQ(ldap_filterwert(""), "");
}

// The user's mail by the principal, the connection points over more than one page, nothing
// for a principal with filter characters and nothing without a ticket.
TEST(Verzeichnis, MailUndVerbindungspunkteMitTicket) {
    test::KerberosBereich bereich;
    std::vector<std::string> punkte;
    for (int i = 0; i < 130; ++i)
        punkte.push_back("https://ex" + std::to_string(i) +
                         ".localhost/autodiscover/autodiscover.xml");
    test::Verzeichnisdienst verzeichnis(bereich, "max@localhost", punkte);
    EXPECT_EQ(verzeichnis_lesen("max@KELVO.TEST", 2s), Verzeichnisauskunft{});
    ASSERT_TRUE(bereich.anmelden());
    auto auskunft = verzeichnis_lesen("max@KELVO.TEST", 2s);
    EXPECT_EQ(auskunft.mail, "max@localhost") << verzeichnis.protokoll();
    std::sort(auskunft.autodiscover.begin(), auskunft.autodiscover.end());
    std::sort(punkte.begin(), punkte.end());
    EXPECT_EQ(auskunft.autodiscover, punkte);
    EXPECT_EQ(verzeichnis_lesen("*", 2s), Verzeichnisauskunft{});
    EXPECT_EQ(verzeichnis_lesen("max@KELVO.TEST)(|(cn=*", 2s), Verzeichnisauskunft{});
    EXPECT_EQ(verzeichnis_lesen("", 2s), Verzeichnisauskunft{});
    // No time left: nothing is asked.
    EXPECT_EQ(verzeichnis_lesen("max@KELVO.TEST", 0ms), Verzeichnisauskunft{});
}

// libldap reads its environment once per process, at its first use: a directory started after
// that, on another port, is still the one read (tests of one program run one after the other).
TEST(Verzeichnis, EinSpaeterGestartetesVerzeichnisWirdGelesen) {
    for (const std::string mail : {"erst@localhost", "dann@localhost"}) {
        test::KerberosBereich bereich;
        ASSERT_TRUE(bereich.anmelden());
        test::Verzeichnisdienst verzeichnis(bereich, mail, {});
        EXPECT_EQ(verzeichnis_lesen("max@KELVO.TEST", 2s).mail, mail) << verzeichnis.protokoll();
    }
}

}  // namespace
}  // namespace kelvo::platform
