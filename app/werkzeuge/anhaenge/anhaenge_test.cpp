#include "app/werkzeuge/anhaenge/anhaenge.hpp"

#include <gtest/gtest.h>

#include "app/mcp/katalog.hpp"
#include "app/werkzeugruf/werkzeugtabelle.hpp"

namespace kelvo::app::werkzeugruf {
namespace {

using nlohmann::json;

// The server's own cards fill what the catalogue, the admission and the call read, and stay
// out of what only core tools fill; no core tool shares a name with them.
TEST(McpKarten, JedeKarteFuelltIhreFelder) {
    for (std::size_t i = 0; i < MCP_KARTEN.size(); ++i) {
        const auto& k = MCP_KARTEN[i];
        EXPECT_EQ(k.rang, i) << k.name;
        EXPECT_EQ(mcp_karte_finden(k.name), &k) << k.name;
        EXPECT_EQ(kern_werkzeugdefinition_finden(k.name), nullptr) << k.name;
        EXPECT_FALSE(k.beschreibung.empty()) << k.name;
        EXPECT_FALSE(kartentitel(k).empty()) << k.name;
        const auto schema = json::parse(k.schema, nullptr, false);
        ASSERT_TRUE(schema.is_object()) << k.name;
        EXPECT_EQ(schema.value("type", ""), "object") << k.name;
        EXPECT_TRUE(schema["required"].is_array()) << k.name;
        EXPECT_TRUE(k.recht == Werkzeugrecht::MailLesen || k.recht == Werkzeugrecht::MailSchreiben)
            << k.name;
        EXPECT_NE(k.mcp, nullptr) << k.name;
        EXPECT_EQ(k.ausfuehrung, nullptr) << k.name;
        EXPECT_EQ(k.anbieter, nullptr) << k.name;
        EXPECT_EQ(k.planung, nullptr) << k.name;
        EXPECT_EQ(k.lokal, nullptr) << k.name;
        EXPECT_EQ(k.automatik, McpAutomatik::Nie) << k.name;
        // Only a writing right may ask.
        EXPECT_TRUE(!k.folgenreich || ist_schreibrecht(k.recht)) << k.name;
    }
    EXPECT_EQ(mcp_karte_finden("Mail.Fenster"), nullptr);
    EXPECT_EQ(mcp_karte_finden("mail.senden"), nullptr);
}

// Who waits for the confirmation in the main window, as the settings page shows it.
TEST(McpKarten, Bestaetigung) {
    const std::pair<const char*, bool> faelle[] = {
        {"mail.fenster", false},   {"mail.anhang_laden", false},    {"mail.anhang_speichern", true},
        {"mail.lesen", false},     {"mail.senden", true},           {"mail.entwurf", true},
        {"kontakte.liste", false}, {"planning.read_events", false},
    };
    for (const auto& [name, fragt] : faelle) {
        const auto* k = mcp_karte_finden(name);
        if (k == nullptr) k = kern_werkzeugdefinition_finden(name);
        ASSERT_NE(k, nullptr) << name;
        EXPECT_EQ(mcp_bestaetigung(*k), fragt) << name;
    }
}

}  // namespace
}  // namespace kelvo::app::werkzeugruf
