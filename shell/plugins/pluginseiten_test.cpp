#include <gtest/gtest.h>

#include "app/plugins/pluginseiten.hpp"
#include "shell/bruecke.hpp"

namespace kelvo::shell {
namespace {

// Every plugin served since start gets its scheme under its key, and the main window may frame
// it in desktop mode; the policy's frame sources are its last directive.
TEST(Pluginschemata, JePluginEinSchemaUndEinRahmenrecht) {
    auto beim_start = std::make_shared<app::PluginsBeimStart>();
    beim_start->nach_schema["plugeins"].dateien = {{"index.html", "<head></head>"}};
    beim_start->nach_schema["plugzwei"].dateien = {{"a.html", "x"}};
    platform::HostKonfig konfig;
    konfig.csp = std::string(kInhaltsrichtlinie);
    ASSERT_TRUE(konfig.csp.ends_with("quarantaene:"));
    ASSERT_EQ(konfig.csp.find(';', konfig.csp.find("frame-src")), std::string::npos);
    pluginschemata_eintragen(konfig, beim_start);
    EXPECT_TRUE(konfig.csp.ends_with("quarantaene: plugeins: plugzwei:")) << konfig.csp;
    ASSERT_EQ(konfig.schemata.size(), 2U);
    EXPECT_EQ(konfig.schemata[0].first, "plugeins");
    EXPECT_EQ(konfig.schemata[1].first, "plugzwei");
    // Each handler serves its own plugin's files only.
    const auto eins = konfig.schemata[0].second({"plugeins", "GET", "/index.html", ""});
    EXPECT_EQ(eins.status, 200);
    EXPECT_EQ(eins.koerper, "<head>" + std::string(app::kSdkMarke) + "</head>");
    EXPECT_EQ(konfig.schemata[0].second({"plugeins", "GET", "/a.html", ""}).status, 404);
    EXPECT_EQ(konfig.schemata[1].second({"plugzwei", "GET", "/a.html", ""}).status, 200);
}

}  // namespace
}  // namespace kelvo::shell
