#include "app/plugins/sichten_plugins.hpp"

#include <gtest/gtest.h>

#include "core/testdata/datensaetze.hpp"

namespace kelvo::app {
namespace {

using core::test::mit;
using core::test::schluessel;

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
        {"hol_stand_vor_installation", core::json::to_json(PluginHolStandDto{}),
         R"({"laeuft":false,"phase":"","geholt":0,"gesamt":0,"text":"","klage":"","fassung":"",)"
         R"("neustart":false})"},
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
        {"PluginEditorDto", schluessel<PluginEditorDto>(),
         "da,klage,name,fassung,lizenz,quelltext,ursprung,einstieg,endungen,vorlagen,kann"},
        {"PluginNachschubDto", schluessel<PluginNachschubDto>(), "da,fassung,paket,hinweise"},
        {"PluginEntferntDto", schluessel<PluginEntferntDto>(), "kennung,fassungen,bytes"},
        {"SchriftenStandDto", schluessel<SchriftenStandDto>(),
         "da,familien,dateien,quellen,ordner,klagen"},
    };
    for (const auto& f : faelle) EXPECT_EQ(f.ist, f.soll) << f.name;
}

TEST(SichtenPlugins, Ursprung) {
    EXPECT_EQ(plugin_ursprung("editor"), "http://editor.localhost");
}

}  // namespace
}  // namespace kelvo::app
