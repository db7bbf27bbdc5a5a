#include "shell/mitarbeiter/kelserverbefehle.hpp"

#include <gtest/gtest.h>

#include "shell/mitarbeiter/mitarbeiterbefehle.hpp"
#include "shell/testdata/befehlsaufruf.hpp"

namespace kelvo::shell {
namespace {

using platform::Antwortart;

class Kelserverbefehle : public test::Befehlsumgebung {
  protected:
    void SetUp() override { aufbauen(&kelserverbefehle_eintragen); }
};

TEST_F(Kelserverbefehle, NurAusHauptUndPersonafenster) {
    const char* befehle[][2] = {
        {"kel_server_status", "{}"},
        {"kel_server_connect", R"({"server":"https://kel.example","key":"abcdefgh"})"},
        {"kel_server_live", "{}"},
        {"kel_server_unsubscribe", R"({"subscription":1})"},
        {"kel_server_subscribe", R"({"conversation":1,"channel":"__CHANNEL__:1"})"},
    };
    for (const auto& b : befehle) {
        const auto r = test::befehl_rufen(*dispatcher_, b[0], b[1], "mail-7");
        EXPECT_EQ(r.art, Antwortart::fehler) << b[0];
        EXPECT_EQ(r.json, core::json::quote(kNurMitarbeiterfenster)) << b[0];
    }
    EXPECT_FALSE(std::filesystem::exists(ordner_ / "mitarbeiter.db"));
}

TEST_F(Kelserverbefehle, OhneVerbindung) {
    auto r = test::befehl_rufen(*dispatcher_, "kel_server_status", "{}", "kel-chat");
    ASSERT_EQ(r.art, Antwortart::erfolg) << r.json;
    EXPECT_EQ(nlohmann::json::parse(r.json),
              nlohmann::json({{"connected", false}, {"server", ""}, {"keyStored", false}}));
    r = test::befehl_rufen(*dispatcher_, "kel_server_live", "{}", "main");
    ASSERT_EQ(r.art, Antwortart::erfolg) << r.json;
    EXPECT_EQ(r.json, "null");
    r = test::befehl_rufen(*dispatcher_, "kel_server_live", R"({"conversation":1.5})", "main");
    EXPECT_EQ(r.art, Antwortart::fehler);
    r = test::befehl_rufen(*dispatcher_, "kel_server_connect",
                           R"({"server":"http://kel.test","key":"abcdefgh"})", "main");
    EXPECT_EQ(r.json, core::json::quote("Der Kel-Server muss über https:// erreichbar sein. Der "
                                        "Zugangsschlüssel ginge sonst unverschlüsselt über die "
                                        "Leitung."));
}

}  // namespace
}  // namespace kelvo::shell
