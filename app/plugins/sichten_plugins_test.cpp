/*
 * Pins the JSON that the plugin view records produce and the origin derived from a plugin's
 * scheme. Complete texts are compared for a few records and just the key lists for the others, so
 * a renamed, missing or reordered key fails here.
 */
#include "app/plugins/sichten_plugins.hpp"

#include <gtest/gtest.h>

#include "core/testdata/datensaetze.hpp"
#include "platform/testdata/stiller_fensterhost.hpp"

namespace kelvo::app {
namespace {

using core::test::mit;
using core::test::schluessel;

// Unset fields must still be written: empty texts as "", empty lists as [], and a missing `ui` or
// `bestaetigung` as null, never left out.
TEST(SichtenPlugins, BefehlsformMitAllenSchluesseln) {
    const struct {
        const char* name;
        std::string json;
        const char* erwartet;
    } faelle[] = {
        {"plugin_ohne_seiten", core::json::to_json(mit<PluginDto>([](auto& p) {
             // Sets only these three fields and leaves the rest at their defaults. The right must
             // come out as a two-element array, not as an object with keys.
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
         R"("neustart":false,"bestaetigung":null})"},
    };
    for (const auto& f : faelle) EXPECT_EQ(f.json, f.erwartet) << f.name;
}

// Compares the keys joined by commas in the order written, so moving an entry in `json_fields`
// shows up even when no value changes.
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
        {"PluginBestaetigungDto", schluessel<PluginBestaetigungDto>(),
         "kennung,name,fassung,schluessel,sha256,rechte,neu"},
        {"SchriftenStandDto", schluessel<SchriftenStandDto>(),
         "da,familien,dateien,quellen,ordner,klagen"},
    };
    for (const auto& f : faelle) EXPECT_EQ(f.ist, f.soll) << f.name;
}

// The desktop's origin as WebKitGTK gives it; a model plugin has no pages and no origin.
TEST(SichtenPlugins, UrsprungVomFensterhost) {
    const platform::test::StillerFensterhost desktop(platform::Modus::desktop);
    EXPECT_EQ(plugin_ursprung("plugtest", desktop), "plugtest://plugtest");
    EXPECT_EQ(plugin_ursprung("", desktop), "");
}

}  // namespace
}  // namespace kelvo::app
