/*
 * Checks both seams against one small configuration: the catalogue entries made from it, the
 * delegate's answers by name, and how the tool register uses the two.
 */
#include "mitarbeiter/anbindungswerkzeuge.hpp"

#include <gtest/gtest.h>

namespace kelvo::mitarbeiter {
namespace {

// One active connection with three tools: an active reading one, an active writing one and an
// inactive reading one.
app::Konfiguration konfiguration() {
    app::Verbindung v{
        .kennung = "crm", .name = "CRM", .basisUrl = "https://crm.example/", .aktiv = true};
    for (const auto& [kennung, wirkung, aktiv] :
         {std::tuple{"suche", app::Wirkung::lesen, true},
          std::tuple{"anlegen", app::Wirkung::schreiben, true},
          std::tuple{"aus", app::Wirkung::lesen, false}}) {
        app::Werkzeug w;
        w.kennung = kennung;
        w.beschreibung = "b";
        w.wirkung = wirkung;
        w.aktiv = aktiv;
        v.werkzeuge.push_back(w);
    }
    app::Konfiguration k;
    k.verbindungen = {v};
    return k;
}

// The catalogue entries come after the built-in tools in the offer, in configuration order.
TEST(Anbindungswerkzeuge, AngebotUndLesepruefer) {
    const auto d = anbindungsdefinitionen(konfiguration());
    // Three tools go in and two come out, as the inactive one is left out.
    ASSERT_EQ(d.size(), 2u);
    EXPECT_EQ(d[0].name, "anbindung.crm.suche");
    EXPECT_EQ(d[0].beschreibung, "CRM · Liest Daten aus dem eingerichteten System. b");
    EXPECT_EQ(d[1].name, "anbindung.crm.anlegen");
    const auto lesend = anbindung_lesend_pruefer(konfiguration());
    EXPECT_TRUE(lesend("anbindung.crm.suche"));
    EXPECT_FALSE(lesend("anbindung.crm.anlegen"));
    // This tool reads, so only its being switched off can make the answer false.
    EXPECT_FALSE(lesend("anbindung.crm.aus"));
    EXPECT_FALSE(werkzeug_ist_lesend(werkzeugregister(), "anbindung.crm.anlegen", lesend));
    EXPECT_TRUE(werkzeug_ist_lesend(werkzeugregister(), "anbindung.crm.suche", lesend));
    const auto angebot = werkzeugangebot(werkzeugregister(), Angebotslage{.anbindungen = d});
    ASSERT_TRUE(angebot.is_array() && !angebot.empty());
    // The writing tool is offered too and stands last, because it was configured after the reading
    // one.
    EXPECT_EQ(angebot.back()["name"], "anbindung.crm.anlegen");
}

}  // namespace
}  // namespace kelvo::mitarbeiter
