#include "shell/konten/ersteinrichtung.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/system.hpp"
#include "platform/testdata/kerberos_kdc.hpp"
#include "shell/konten/kontobefehle.hpp"
#include "shell/testdata/befehlsaufruf.hpp"

namespace kelvo::shell {
namespace {

using platform::Antwortart;

class Ersteinrichtung : public test::Befehlsumgebung {
  protected:
    void SetUp() override { aufbauen(&kontobefehle_eintragen); }
};

// Through the dispatcher as the dialog calls it: without a ticket, with one
// for max@KELVO.TEST, and once that one has run out.
TEST_F(Ersteinrichtung, WindowsIdentitaetAusDemTicketCache) {
    platform::test::KerberosBereich bereich;
    // With a ticket cache the user is its principal, never the Unix login.
    const auto antwort = [&](const char* domaene, bool windows) {
        const std::string benutzer = windows || std::string_view(domaene) != "null"
                                         ? std::string("max")
                                         : platform::anmeldename();
        return std::string(R"({"adresse":null,"benutzer":")") + benutzer + R"(","domaene":)" +
               domaene + R"(,"ewsServer":null,"windows":)" + (windows ? "true" : "false") + "}";
    };
    auto r = rufen("windows_identitaet");
    EXPECT_EQ(r.art, Antwortart::erfolg);
    EXPECT_EQ(r.json, antwort("null", false));

    ASSERT_TRUE(bereich.anmelden());
    EXPECT_EQ(rufen("windows_identitaet").json, antwort(R"("KELVO.TEST")", true));

    ASSERT_TRUE(bereich.anmelden(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));
    EXPECT_EQ(rufen("windows_identitaet").json, antwort(R"("KELVO.TEST")", false));
}

}  // namespace
}  // namespace kelvo::shell
