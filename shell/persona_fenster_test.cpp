#include "shell/persona_fenster.hpp"

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "shell/testdata/fensterattrappe.hpp"

namespace kelvo::shell {
namespace {

using test::Fensterattrappe;

// A successful answer without a hand-over.
bool leer(const std::expected<std::optional<TransferEintrag>, std::string>& antwort) {
    return antwort && !antwort->has_value();
}

class PersonaFensterTest : public ::testing::Test {
  protected:
    Fensterattrappe host;
    WindowState zustand;
    App app{&host, nullptr, nullptr};
    platform::Fenster haupt{"main", 1};
    platform::Fenster persona{"kel-chat", 1};
    platform::Fenster fremd{"verfassen-1-1", 1};

    void SetUp() override { host.fenster_sichtbar = {{"main", true}, {"kel-chat", true}}; }
    Zustand<WindowState> z() { return Zustand<WindowState>(zustand); }
};

TEST_F(PersonaFensterTest, AnheftenNurVomPersonafenster) {
    EXPECT_EQ(kel_window_pin(app, haupt, true),
              std::unexpected(std::string("Diese Fensteraktion ist hier nicht verfügbar.")));
    EXPECT_TRUE(host.schritte.empty());
    EXPECT_TRUE(kel_window_pin(app, persona, true));
    EXPECT_TRUE(kel_window_pin(app, persona, false));
    EXPECT_EQ(host.schritte, (std::vector<std::string>{"oben_an kel-chat", "oben_aus kel-chat"}));
    host.scheitert = {"oben_an kel-chat"};
    EXPECT_EQ(kel_window_pin(app, persona, true),
              std::unexpected(std::string("Fensterfehler: oben_an kel-chat")));
}

TEST_F(PersonaFensterTest, WeiterleitenHebtDasHauptfensterUndReihtEin) {
    ASSERT_TRUE(kel_window_relay(app, persona, z(), {"kelvo-oeffnen", {{"id", "m1"}}}));
    EXPECT_EQ(host.schritte, (std::vector<std::string>{"wiederherstellen main", "zeigen main",
                                                       "fokussieren main"}));
    EXPECT_EQ(kel_window_events(haupt, z()),
              (std::vector<WindowRequest>{{"kelvo-oeffnen", {{"id", "m1"}}}}));
    EXPECT_EQ(kel_window_events(haupt, z()), std::vector<WindowRequest>{});
    EXPECT_EQ(kel_window_events(persona, z()), std::vector<WindowRequest>{});
}

TEST_F(PersonaFensterTest, WeiterleitenFehler) {
    const auto text = [](const char* t) { return std::unexpected(std::string(t)); };
    EXPECT_EQ(kel_window_relay(app, haupt, z(), {"kelvo-oeffnen", nullptr}),
              text("Diese Fensteraktion ist hier nicht verfügbar."));
    EXPECT_EQ(kel_window_relay(app, persona, z(), {"kelvo-schliessen", nullptr}),
              text("Diese Fensteraktion ist nicht verfügbar."));

    host.scheitert = {"zeigen main"};
    EXPECT_EQ(kel_window_relay(app, persona, z(), {"kelvo-entwurf-oeffnen", nullptr}),
              text("Fensterfehler: zeigen main"));
    EXPECT_EQ(kel_window_events(haupt, z()), std::vector<WindowRequest>{});

    host.fenster_sichtbar.erase("main");
    EXPECT_EQ(kel_window_relay(app, persona, z(), {"kelvo-oeffnen", nullptr}),
              text("Kelvo ist nicht verfügbar."));

    EXPECT_EQ(kel_window_events(fremd, z()), text("Fensterereignisse nicht verfügbar."));
    EXPECT_EQ(kel_window_transfer(fremd, z(), std::nullopt),
              text("Gesprächsübergabe nicht erlaubt."));

    zustand.daten().sperren()->vergiften();
    EXPECT_EQ(kel_window_events(haupt, z()), text("Fensterübergabe nicht verfügbar."));
    EXPECT_EQ(kel_window_transfer(haupt, z(), std::nullopt),
              text("Fensterübergabe nicht verfügbar."));
}

TEST_F(PersonaFensterTest, UebergabeBleibtBisZurRichtigenNummer) {
    EXPECT_TRUE(leer(kel_window_transfer(persona, z(), std::nullopt)));
    const auto nummer = zustand.uebergabe_ablegen("kel-chat", [] {
        ChatTransfer t;
        t.conversationId = 5;
        return t;
    }());
    ASSERT_TRUE(nummer);

    const auto gesehen = kel_window_transfer(persona, z(), std::nullopt);
    ASSERT_TRUE(gesehen && *gesehen);
    EXPECT_EQ((*gesehen)->id, *nummer);
    EXPECT_EQ((*gesehen)->payload.conversationId, 5);
    // Looking does not take it, and the main window has none.
    EXPECT_TRUE(*kel_window_transfer(persona, z(), std::nullopt));
    EXPECT_FALSE(*kel_window_transfer(haupt, z(), std::nullopt));

    EXPECT_TRUE(leer(kel_window_transfer(persona, z(), *nummer + 1)));
    EXPECT_TRUE(*kel_window_transfer(persona, z(), std::nullopt));
    EXPECT_TRUE(leer(kel_window_transfer(persona, z(), *nummer)));
    EXPECT_FALSE(*kel_window_transfer(persona, z(), std::nullopt));
}

TEST_F(PersonaFensterTest, SchliessenWirdZuVerbergen) {
    const struct {
        const char* name;
        std::string label;
        std::map<std::string, bool, std::less<>> fenster;
        bool sichtbar_scheitert;
        std::string scheitert;
        bool schliesst;
        std::vector<std::string> schritte;
    } faelle[] = {
        {"haupt_persona_sichtbar",
         "main",
         {{"main", true}, {"kel-chat", true}},
         false,
         "",
         false,
         {"verbergen main"}},
        {"haupt_persona_unbekannt",
         "main",
         {{"main", true}, {"kel-chat", true}},
         true,
         "",
         false,
         {"verbergen main"}},
        {"haupt_persona_verborgen",
         "main",
         {{"main", true}, {"kel-chat", false}},
         false,
         "",
         true,
         {"zerstoeren kel-chat"}},
        {"haupt_allein", "main", {{"main", true}}, false, "", true, {}},
        {"persona",
         "kel-chat",
         {{"main", false}, {"kel-chat", true}},
         false,
         "",
         false,
         {"wiederherstellen main", "zeigen main", "verbergen kel-chat"}},
        {"persona_schritt_scheitert",
         "kel-chat",
         {{"main", false}, {"kel-chat", true}},
         false,
         "wiederherstellen main",
         false,
         {"wiederherstellen main", "zeigen main", "verbergen kel-chat"}},
        {"persona_allein", "kel-chat", {{"kel-chat", true}}, false, "", true, {}},
        {"anderes_fenster",
         "verfassen-1-1",
         {{"main", true}, {"kel-chat", true}},
         false,
         "",
         true,
         {}},
    };
    for (const auto& f : faelle) {
        Fensterattrappe h;
        h.fenster_sichtbar = f.fenster;
        h.sichtbar_scheitert = f.sichtbar_scheitert;
        if (!f.scheitert.empty()) h.scheitert.insert(f.scheitert);
        EXPECT_EQ(fenster_ereignis_behandeln(h, f.label), f.schliesst) << f.name;
        EXPECT_EQ(h.schritte, f.schritte) << f.name;
    }
}

}  // namespace
}  // namespace kelvo::shell
