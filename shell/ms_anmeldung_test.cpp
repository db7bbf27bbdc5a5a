#include "shell/ms_anmeldung.hpp"

#include <gtest/gtest.h>

#include "platform/testdata/testordner.hpp"

namespace kelvo::shell {
namespace {

TEST(MsEinstellungen, Mandant) {
    struct Fall {
        const char* name;
        std::optional<std::string> wert;
        Mandant erwartet;
    };
    const std::vector<Fall> faelle{
        {"fehlt", std::nullopt, MandantOrganisationen{}},
        {"organizations", "organizations", MandantOrganisationen{}},
        {"common", "common", MandantAllgemein{}},
        {"gross geschrieben ist benannt", "Organizations", MandantBenannt{"Organizations"}},
        {"nur Leerzeichen", "   ", MandantOrganisationen{}},
        {"benannt untrimmt", " firma.de ", MandantBenannt{" firma.de "}},
        {"kein UTF-8", "\xff", MandantOrganisationen{}},
    };
    for (const auto& f : faelle) {
        platform::test::Umgebung u;
        u.setzen("TARVEX_MS_MANDANT", f.wert);
        EXPECT_EQ(ms_login_config().mandant, f.erwartet) << f.name;
    }
}

TEST(MsEinstellungen, ClientIdUndZielGetrimmt) {
    platform::test::Umgebung u;
    u.setzen("TARVEX_MS_CLIENT_ID", "  abc  ");
    u.setzen("TARVEX_MS_FREIGABE_ZIEL", "  https://intern/zurueck  ");
    const auto e = ms_login_config();
    EXPECT_EQ(e.client_id, "abc");
    EXPECT_EQ(e.freigabe_ziel, "https://intern/zurueck");
    {
        platform::test::Umgebung leer;
        leer.setzen("TARVEX_MS_FREIGABE_ZIEL", " ");
        EXPECT_EQ(ms_login_config().freigabe_ziel, "http://localhost");
    }
    ASSERT_EQ(e.scopes.size(), 15u);
    EXPECT_EQ(e.scopes[0], "offline_access");
    EXPECT_EQ(e.scopes[3], "https://graph.microsoft.com/Mail.ReadWrite");
    EXPECT_EQ(e.scopes[14], "https://graph.microsoft.com/ShortNotes.ReadWrite");
}

}  // namespace
}  // namespace kelvo::shell
