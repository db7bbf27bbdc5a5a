#include "app/konten/ms_anmeldung.hpp"

#include <gtest/gtest.h>

#include "platform/testdata/testordner.hpp"

namespace kelvo::app {
namespace {

TEST(MsEinstellungen, Mandant) {
    struct Fall {
        const char* name;
        std::optional<std::string> wert;
        auth::Mandant erwartet;
    };
    const std::vector<Fall> faelle{
        {"fehlt", std::nullopt, auth::MandantOrganisationen{}},
        {"organizations", "organizations", auth::MandantOrganisationen{}},
        {"common", "common", auth::MandantAllgemein{}},
        {"gross geschrieben ist benannt", "Organizations", auth::MandantBenannt{"Organizations"}},
        {"nur Leerzeichen", "   ", auth::MandantOrganisationen{}},
        {"benannt untrimmt", " firma.de ", auth::MandantBenannt{" firma.de "}},
        {"kein UTF-8", "\xff", auth::MandantOrganisationen{}},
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
}  // namespace kelvo::app
