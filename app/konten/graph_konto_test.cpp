/*
 * Runs a table of environment values through ms_testadressen_setzen and checks which Graph root
 * and sign-in base come out. Each row starts from the same standard configuration, so a difference
 * comes from the two variables alone. A refused row expects an error text, an accepted row both
 * resulting addresses.
 */
#include "app/konten/graph_konto.hpp"

#include <gtest/gtest.h>

#include "platform/testdata/testordner.hpp"

namespace kelvo::app {
namespace {

// The test build takes loopback service addresses from the environment and
// refuses every other value before anything starts.
TEST(MsTestadressen, NurLoopbackWirdAngenommen) {
    struct Fall {
        const char* wurzel;
        const char* basis;
        const char* graph_erwartet;  // nullptr: refused
        // In an accepted row, nullptr means the sign-in base of the standard configuration stays.
        const char* basis_erwartet;
    };
    // A loopback host alone is not enough for the Graph root: http, a missing port, a path or user
    // info is refused, while the sign-in base may be http. An accepted root gains "/v1.0".
    const Fall faelle[] = {
        {"", "", "https://graph.microsoft.com/v1.0", nullptr},
        {"https://127.0.0.1:8443", "http://127.0.0.1:9000", "https://127.0.0.1:8443/v1.0",
         "http://127.0.0.1:9000"},
        {"https://127.0.0.1:8443", "https://127.0.0.1:9000", "https://127.0.0.1:8443/v1.0",
         "https://127.0.0.1:9000"},
        {"http://127.0.0.1:8443", "", nullptr, nullptr},
        {"https://graph.example:8443", "", nullptr, nullptr},
        {"https://127.0.0.1:8443/v1.0", "", nullptr, nullptr},
        {"https://127.0.0.1", "", nullptr, nullptr},
        {"https://u:p@127.0.0.1:8443", "", nullptr, nullptr},
        {"", "http://login.example:80", nullptr, nullptr},
        {"", "ftp://127.0.0.1:21", nullptr, nullptr},
    };
    const auto standard = auth::ms_konfiguration_neu("11112222-bbbb-3333-cccc-4444dddd5555",
                                                     auth::MandantOrganisationen{});
    for (const auto& f : faelle) {
        platform::test::Umgebung umgebung;
        umgebung.setzen("TARVEX_GRAPH_WURZEL", f.wurzel);
        umgebung.setzen("TARVEX_MS_ANMELDEBASIS", f.basis);
        auto e = ms_testadressen_setzen(standard);
        SCOPED_TRACE(std::string(f.wurzel) + " " + f.basis);
        // A refused row holds no configuration, so it must leave the loop before e is
        // dereferenced.
        if (f.graph_erwartet == nullptr) {
            ASSERT_FALSE(e);
            EXPECT_TRUE(e.error().starts_with("TARVEX_")) << e.error();
            continue;
        }
        ASSERT_TRUE(e) << e.error();
        EXPECT_EQ(e->graph_wurzel, f.graph_erwartet);
        EXPECT_EQ(e->anmelde_basis,
                  f.basis_erwartet ? std::string(f.basis_erwartet) : standard.anmelde_basis);
    }
}

}  // namespace
}  // namespace kelvo::app
