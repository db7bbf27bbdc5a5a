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
        {"kel_server_sign_in", R"({"server":"https://kel.example"})"},
        {"kel_server_sign_in_cancel", "{}"},
        {"kel_server_disconnect", R"({"forgetKey":true})"},
        {"kel_server_decide", R"({"approval":"a1","approved":true})"},
        {"kel_server_mail_answer", R"({"code":"M1","choice":null,"later":null})"},
        {"kel_server_fetch_conversation", R"({"conversation":"c1"})"},
        {"kel_knowledge_sources", "{}"},
        {"kel_knowledge_preview", R"({"circles":[1]})"},
        {"kel_knowledge_import", R"({"token":"t"})"},
        {"kel_knowledge_discard", "{}"},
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
    // Circle numbers are whole numbers from 0 up.
    for (const char* falsch : {R"({"circles":[-1]})", R"({"circles":[1.5]})", R"({"circles":1})"}) {
        r = test::befehl_rufen(*dispatcher_, "kel_knowledge_preview", falsch, "main");
        EXPECT_EQ(r.art, Antwortart::fehler) << falsch;
        EXPECT_NE(r.json, core::json::quote("Der Kel-Server ist nicht verbunden.")) << falsch;
    }
    r = test::befehl_rufen(*dispatcher_, "kel_knowledge_preview", R"({"circles":[]})", "main");
    EXPECT_EQ(r.json, core::json::quote("Der Kel-Server ist nicht verbunden."));
    r = test::befehl_rufen(*dispatcher_, "kel_server_sign_in_cancel", "{}", "kel-chat");
    EXPECT_EQ(r.json, "null");
    r = test::befehl_rufen(*dispatcher_, "kel_server_connect",
                           R"({"server":"http://kel.test","key":"abcdefgh"})", "main");
    EXPECT_EQ(r.json, core::json::quote("Der Kel-Server muss über https:// erreichbar sein. Der "
                                        "Zugangsschlüssel ginge sonst unverschlüsselt über die "
                                        "Leitung."));
}

}  // namespace
}  // namespace kelvo::shell
