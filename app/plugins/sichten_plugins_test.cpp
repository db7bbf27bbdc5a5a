#include "app/plugins/sichten_plugins.hpp"

#include <gtest/gtest.h>

#include "app/test_json.hpp"

namespace kelvo::app {
namespace {

using test::mit;
using test::schluessel;

TEST(SichtenPlugins, BefehlsformMitAllenSchluesseln) {
    const struct {
        const char* name;
        std::string json;
        const char* erwartet;
    } faelle[] = {
        {"plugin_ohne_seiten", core::json::to_json(mit<PluginDto>([](auto& p) {
             p.kennung = "p";
             p.laeuft = true;
             p.rechte = {{"mail-lesen", "Mail lesen"}};
         })),
         R"({"ui":null,"kennung":"p","name":"","fassung":"","lizenz":"","quelltext":"",)"
         R"("endungen":[],"ordner":"","laeuft":true,"klage":"","lizenzdateien":[],)"
         R"("nachschub":"","ursprung":"","rechte":[["mail-lesen","Mail lesen"]]})"},
        {"keine_rechte", core::json::to_json(std::vector<TextPaar>{}), "[]"},
    };
    for (const auto& f : faelle) EXPECT_EQ(f.json, f.erwartet) << f.name;
}

TEST(SichtenPlugins, SchluesselUndReihenfolgeDerAntworten) {
    const struct {
        const char* name;
        std::string ist;
        const char* soll;
    } faelle[] = {
        {"UiBeitrag", schluessel<UiBeitrag>(), "id,ort,titel,icon,seite"},
        {"PluginUi", schluessel<PluginUi>(), "vertrag,beitraege"},
    };
    for (const auto& f : faelle) EXPECT_EQ(f.ist, f.soll) << f.name;
}

}  // namespace
}  // namespace kelvo::app
