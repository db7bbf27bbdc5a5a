/*
 * Tests the connection seams first on a configuration held in memory, then through
 * `anbindungen.json` in a temporary folder. All of it builds on one small connection with a
 * reading, a writing and a switched-off tool. The file-based tests change the stored state between
 * calls and expect the next call to notice, so the order of their steps matters.
 */
#include "mitarbeiter/werkzeuge/anbindungswerkzeuge.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "app/anbindungen/ablage.hpp"
#include "app/anbindungen/vorbereitung.hpp"
#include "mitarbeiter/werkzeuge/testdata/test_werkzeuge.hpp"
#include "platform/testdata/testordner.hpp"

namespace kelvo::mitarbeiter {
namespace {

// The third tool is of the reading kind but inactive, so a false answer for it can only come from
// the switch and not from its `wirkung`.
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
    // Three tools go in and two come out, because `aus` is inactive.
    ASSERT_EQ(d.size(), 2u);
    EXPECT_EQ(d[0].name, "anbindung.crm.suche");
    // The description is composed: connection name, a sentence for the reading effect, then the
    // tool's own text "b".
    EXPECT_EQ(d[0].beschreibung, "CRM · Liest Daten aus dem eingerichteten System. b");
    EXPECT_EQ(d[1].name, "anbindung.crm.anlegen");
    const auto lesend = anbindung_lesend_pruefer(konfiguration());
    EXPECT_TRUE(lesend("anbindung.crm.suche"));
    EXPECT_FALSE(lesend("anbindung.crm.anlegen"));
    EXPECT_FALSE(lesend("anbindung.crm.aus"));
    // The same predicate is also passed to the register's check, to show that a connection's tool
    // is judged through the delegate there too.
    const auto r = test::vollregister();
    EXPECT_FALSE(werkzeug_ist_lesend(r, "anbindung.crm.anlegen", lesend));
    EXPECT_TRUE(werkzeug_ist_lesend(r, "anbindung.crm.suche", lesend));
    const auto angebot = werkzeugangebot(r, Angebotslage{.anbindungen = d});
    ASSERT_TRUE(angebot.is_array() && !angebot.empty());
    // The last entry of the whole offer is the last one in `d`, which shows both that connections
    // follow the built-in tools and that their order is kept.
    EXPECT_EQ(angebot.back()["name"], "anbindung.crm.anlegen");
}

// The checks read anbindungen.json afresh: rag, crm and internet kinds,
// reading and writing tools, one connection switched off.
TEST(Anbindungswerkzeuge, PruefungenLesenDieGespeicherteKonfiguration) {
    platform::test::Testordner ordner;
    const auto& d = ordner.pfad();
    const std::string fehlt =
        "Diese Unternehmensfunktion ist nicht eingerichtet oder wurde deaktiviert.";
    // Without anbindungen.json every connector tool takes the approval road.
    EXPECT_FALSE(anbindung_werkzeug_ist_lesend(d, "anbindung.crm.suche"));
    // The text is the same as for the switched-off connection further down, so callers cannot tell
    // an unknown tool from a disabled one by the message.
    EXPECT_EQ(anbindung_argumente_pruefen(d, "anbindung.crm.suche", nlohmann::json::object())
                  .error()
                  .text,
              fehlt);

    auto k = konfiguration();
    app::Verbindung wissen{.kennung = "wissen",
                           .name = "Wissen",
                           .art = app::Art::rag,
                           .basisUrl = "https://w.example/",
                           .aktiv = true};
    // Both added connections reuse the reading, active `suche` tool, so differing answers for them
    // come from the connection and not from the tool.
    wissen.werkzeuge = {k.verbindungen[0].werkzeuge[0]};
    app::Verbindung netz{.kennung = "netz",
                         .name = "Netz",
                         .art = app::Art::internet,
                         .basisUrl = "https://n.example/",
                         .aktiv = false};
    netz.werkzeuge = {k.verbindungen[0].werkzeuge[0]};
    netz.werkzeuge[0].quellen = app::Quellen{.text = "/x", .titel = "/t", .url = "/u"};
    k.verbindungen[0].art = app::Art::crm;
    k.verbindungen.push_back(wissen);
    k.verbindungen.push_back(netz);
    auto gespeichert = app::anbindungen_speichern(d, k);
    ASSERT_TRUE(gespeichert) << gespeichert.error();

    EXPECT_TRUE(anbindung_werkzeug_ist_lesend(d, "anbindung.crm.suche"));
    EXPECT_TRUE(anbindung_werkzeug_ist_lesend(d, "anbindung.wissen.suche"));
    EXPECT_FALSE(anbindung_werkzeug_ist_lesend(d, "anbindung.crm.anlegen"));
    // The tool itself reads and is active; its connection being off is enough to make this false.
    EXPECT_FALSE(anbindung_werkzeug_ist_lesend(d, "anbindung.netz.suche"));
    auto bereit = anbindung_argumente_pruefen(d, "anbindung.crm.suche", nlohmann::json::object());
    ASSERT_TRUE(bereit) << bereit.error();
    // An empty object went in, so this key can only have been added by the preparation.
    EXPECT_TRUE(bereit->contains(app::kStandschluessel));
    EXPECT_EQ(anbindung_argumente_pruefen(d, "anbindung.netz.suche", nlohmann::json::object())
                  .error()
                  .text,
              fehlt);
    // The tool is the one that just succeeded, so it is the array in place of an object that gets
    // refused.
    EXPECT_FALSE(anbindung_argumente_pruefen(d, "anbindung.crm.suche", nlohmann::json::array()));

    // Inactive connections are listed as well, while address and tools are left out. Parsed values
    // are compared, so the layout of the expected text does not matter.
    EXPECT_EQ(anbindungen_uebersicht(k.verbindungen),
              nlohmann::json::parse(R"([{"aktiv":true,"art":"crm","kennung":"crm","name":"CRM"},
                  {"aktiv":true,"art":"rag","kennung":"wissen","name":"Wissen"},
                  {"aktiv":false,"art":"internet","kennung":"netz","name":"Netz"}])"));
    EXPECT_EQ(anbindungen_uebersicht({}), nlohmann::json::array());
}

// The router's definitions (what agent.read_skill sees) follow the stored file on every call.
TEST(Anbindungswerkzeuge, DelegatenLesenDieDateiJedesMal) {
    platform::test::Testordner ordner;
    Werkzeugdelegaten d;
    anbindungsdelegaten_setzen(d);
    ASSERT_TRUE(d.anbindung && d.anbindungen_liste && d.anbindungen_definitionen);
    // A folder without the file is a normal starting state: the call succeeds with an empty list,
    // unlike the broken file at the end of this test.
    auto leer = d.anbindungen_definitionen(ordner.pfad());
    ASSERT_TRUE(leer) << leer.error();
    EXPECT_TRUE(leer->empty());
    ASSERT_TRUE(app::anbindungen_speichern(ordner.pfad(), konfiguration()));
    auto zwei = d.anbindungen_definitionen(ordner.pfad());
    ASSERT_TRUE(zwei) << zwei.error();
    ASSERT_EQ(zwei->size(), 2u);
    EXPECT_EQ((*zwei)[1]["name"], "anbindung.crm.anlegen");
    // The stream is a temporary that closes at the end of this statement, so the truncated JSON is
    // on disk before the next line reads it.
    std::ofstream(ordner.pfad() / "anbindungen.json") << "[";
    EXPECT_EQ(d.anbindungen_definitionen(ordner.pfad()).error().text,
              "Die gespeicherten Anbindungen sind ungültig.");
}

}  // namespace
}  // namespace kelvo::mitarbeiter
