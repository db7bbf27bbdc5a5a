#include "app/konten/ersteinrichtung.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>

#include "platform/system.hpp"
#include "platform/testdata/kerberos_kdc.hpp"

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

TEST(Identitaetsermittlung, WerfendeProbeWirdText) {
    Identitaetsermittlung e([]() -> Identitaet { throw std::runtime_error("kaputt"); });
    EXPECT_EQ(e.ermitteln(), std::unexpected(std::string("kaputt")));
}

}  // namespace
}  // namespace kelvo::app
