#include "shell/ms_anmeldung.hpp"

#include <cstdlib>

#include <gtest/gtest.h>

namespace kelvo::shell {
namespace {

class Umgebung {
  public:
    Umgebung(const char* name, std::optional<std::string> wert) : name_(name) {
        if (const char* alt = std::getenv(name)) alt_ = alt;
        if (wert)
            ::setenv(name, wert->c_str(), 1);
        else
            ::unsetenv(name);
    }
    ~Umgebung() {
        if (alt_)
            ::setenv(name_, alt_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

  private:
    const char* name_;
    std::optional<std::string> alt_;
};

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
        Umgebung u("TARVEX_MS_MANDANT", f.wert);
        EXPECT_EQ(ms_login_config().mandant, f.erwartet) << f.name;
    }
}

TEST(MsEinstellungen, ClientIdUntrimmtZielGetrimmt) {
    Umgebung id("TARVEX_MS_CLIENT_ID", "  abc  ");
    Umgebung ziel("TARVEX_MS_FREIGABE_ZIEL", "  https://intern/zurueck  ");
    const auto e = ms_login_config();
    EXPECT_EQ(e.client_id, "  abc  ");
    EXPECT_EQ(e.freigabe_ziel, "https://intern/zurueck");
    {
        Umgebung leer("TARVEX_MS_FREIGABE_ZIEL", " ");
        EXPECT_EQ(ms_login_config().freigabe_ziel, "http://localhost");
    }
    ASSERT_EQ(e.scopes.size(), 15u);
    EXPECT_EQ(e.scopes[0], "offline_access");
    EXPECT_EQ(e.scopes[3], "https://graph.microsoft.com/Mail.ReadWrite");
    EXPECT_EQ(e.scopes[14], "https://graph.microsoft.com/ShortNotes.ReadWrite");
}

}  // namespace
}  // namespace kelvo::shell
