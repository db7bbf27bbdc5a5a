/*
 * Checks the life of the MCP server from outside: settings are applied through the public
 * functions, then the shown state, the stored text and the records of the test environment are
 * compared. That environment replaces the real server start and notes port, key, report callback
 * and number of stops, so no test needs a real server. Stamp and stop count show whether an apply
 * got as far as withdrawing. The last test poisons the locks one by one to see that each entry
 * point reports it as a text.
 */
#include "app/mcp/anwenden.hpp"

#include <gtest/gtest.h>

#include "app/mcp/katalog.hpp"
#include "app/mcp/rueckfragen.hpp"
#include "app/mcp/test_mcp.hpp"
#include "core/json.hpp"
#include "core/testdata/abwarten.hpp"
#include "store/store.hpp"

namespace kelvo::app {
namespace {

// Reads the raw stored text under the core lock; nullopt means that no settings were ever written.
std::optional<std::string> gespeichert(test::McpUmfeld& u) {
    auto kern = u.betrieb.kern->sperren();
    auto wert = store::store_get_meta((*kern)->api.haupt.speicher, kMcpKonfigSchluessel);
    EXPECT_TRUE(wert);
    return *wert;
}

// The first case is switched off and still refused, so the rights are checked whether or not a
// server would run. The last one differs from a permitted name only in its capitals: names are
// compared exactly.
TEST(McpAnwenden, AbgelehnteEinstellungenAendernNichts) {
    test::McpUmfeld u;
    u.freigeben({Recht::mail_lesen});
    // Taken after the grant, which is an apply of its own, so only the refused calls below could
    // change it.
    const auto stempel = u.stempel();
    const struct {
        Konfig konfig;
        std::string fehler;
    } faelle[] = {
        {{false, {Recht::quarantaene_lesen}, {}}, "MCP bietet nur Postfach-Werkzeuge an."},
        {{true, {Recht::dateien_lesen}, {}}, "MCP bietet nur Postfach-Werkzeuge an."},
        {{true, {Recht::mail_lesen}, {"mail.fenster"}},
         "Diese MCP-Aktion darf nicht automatisch freigegeben werden."},
        {{true, {Recht::mail_lesen}, {"Mail.Entwurf"}},
         "Diese MCP-Aktion darf nicht automatisch freigegeben werden."},
    };
    for (const auto& f : faelle) {
        auto r = mcp_anwenden(u.lebenslauf, f.konfig, false);
        EXPECT_EQ(r.error(), f.fehler);
    }
    EXPECT_EQ(mcp_einstellen(u.lebenslauf, "kel-chat", Konfig{}, false).error(),
              "MCP wird im Hauptfenster verwaltet.");
    // An unchanged stamp and no stop prove that the checks come before the withdrawal.
    EXPECT_EQ(u.stempel(), stempel);
    EXPECT_EQ(*u.gestoppt, 0);
    auto stand = mcp_stand(*u.zustand, "main");
    EXPECT_TRUE(stand->laeuft);
    EXPECT_EQ(stand->config.rechte, std::vector<Recht>{Recht::mail_lesen});
    // The five options pass even when their right is not granted.
    EXPECT_TRUE(mcp_anwenden(u.lebenslauf,
                             Konfig{true,
                                    {Recht::mail_lesen},
                                    {"mail.entwurf", "mail.markieren", "kontakte.speichern",
                                     "aufgaben.speichern", "notizen.speichern"}},
                             false));
}

// Four applies in a row on one environment; the expected stamps and stop counts build on each
// other, so a step added in between shifts the later numbers.
TEST(McpAnwenden, JedesAnwendenZiehtAllesZurueckUndStartetNeu) {
    test::McpUmfeld u;
    ASSERT_TRUE(mcp_einstellen(u.lebenslauf, "main", Konfig{true, {Recht::mail_lesen}, {}}, false));
    // Pins the exact stored text, field order included, because settings saved earlier must stay
    // readable.
    EXPECT_EQ(gespeichert(u), R"({"aktiv":true,"rechte":["mail-lesen"],"automatisch":[]})");
    EXPECT_EQ(u.gestartet_port, 38473);
    const auto schluessel = u.gestartet_schluessel;
    EXPECT_EQ(schluessel.size(), 64u);
    EXPECT_EQ(*mcp_schluessel(u.lebenslauf.ablage, "main"), schluessel);
    EXPECT_EQ(mcp_schluessel(u.lebenslauf.ablage, "verfassen-1").error(),
              "MCP wird im Hauptfenster verwaltet.");
    EXPECT_EQ(u.stempel(), 1u);

    // A pending question and a prepared window go with the old settings.
    bool abgelehnt = false;
    // The refusal comes from a pool thread, so the test has to wait for it before reading
    // abgelehnt.
    std::promise<void> fertig;
    mcp_bestaetigung_abwarten(u.umgebung, "Frage?", "mail.senden", {}, {},
                              [&](std::expected<void, std::string> ja) {
                                  // The flag is written before the promise is fulfilled; the other
                                  // way round the test could read it too early.
                                  abgelehnt = !ja && ja.error() == kMcpAbgelehnt;
                                  fertig.set_value();
                              });
    ASSERT_EQ(mcp_fragen(*u.zustand, "main")->size(), 1u);
    (*u.zustand->fensterinhalte.sperren())->insert_or_assign("mcp-x", Fensterinhalt{});

    // The settings are the same as before, yet question, window contents and server must go: an
    // apply does not compare old with new.
    ASSERT_TRUE(mcp_einstellen(u.lebenslauf, "main", Konfig{true, {Recht::mail_lesen}, {}}, false));
    core::test::abwarten(fertig.get_future(), "die Ablehnung der offenen Frage");
    EXPECT_TRUE(abgelehnt);
    EXPECT_TRUE(mcp_fragen(*u.zustand, "main")->empty());
    EXPECT_TRUE((*u.zustand->fensterinhalte.sperren())->empty());
    EXPECT_EQ(*u.gestoppt, 1);
    EXPECT_EQ(u.stempel(), 2u);
    // With false the key survives the restart; the next apply passes true and must give a
    // different one.
    EXPECT_EQ(u.gestartet_schluessel, schluessel);

    ASSERT_TRUE(mcp_einstellen(u.lebenslauf, "main", Konfig{true, {Recht::mail_lesen}, {}}, true));
    EXPECT_NE(u.gestartet_schluessel, schluessel);

    // Off: the server stops, the settings are applied, no error.
    ASSERT_TRUE(
        mcp_einstellen(u.lebenslauf, "main", Konfig{false, {Recht::kontakte_lesen}, {}}, true));
    // The first apply found no server to stop; the second, third and fourth each stopped the one
    // before them, which makes 3.
    EXPECT_EQ(*u.gestoppt, 3);
    auto stand = *mcp_stand(*u.zustand, "main");
    EXPECT_FALSE(stand.laeuft);
    EXPECT_FALSE(stand.fehler);
    EXPECT_EQ(stand.config, (Konfig{false, {Recht::kontakte_lesen}, {}}));
}

TEST(McpAnwenden, EinFehlstartBleibtImStand) {
    test::McpUmfeld u;
    u.startfehler = "Address already in use";
    // The caller gets the prefixed text, while the state checked below holds the bare one.
    EXPECT_EQ(
        mcp_einstellen(u.lebenslauf, "main", Konfig{true, {Recht::mail_lesen}, {}}, false).error(),
        "MCP konnte nicht gestartet werden: Address already in use");
    auto stand = *mcp_stand(*u.zustand, "main");
    EXPECT_FALSE(stand.laeuft);
    EXPECT_EQ(stand.fehler, "Address already in use");
    // The settings stay active after the failed start, so the next start of the application tries
    // again.
    EXPECT_TRUE(stand.config.aktiv);

    // At the next start the whole text stays.
    test::McpUmfeld neu;
    // The second environment shares store, keychain and key storage with the first but has a state
    // of its own, like an application started anew.
    neu.betrieb.kern = u.betrieb.kern;
    neu.schluesselbund = u.schluesselbund;
    neu.lebenslauf.ablage = u.lebenslauf.ablage;
    neu.startfehler = "Address already in use";
    mcp_beim_start(neu.lebenslauf);
    EXPECT_EQ(mcp_stand(*neu.zustand, "main")->fehler,
              "MCP konnte nicht gestartet werden: Address already in use");
}

TEST(McpAnwenden, DerStartMitAusgeschaltetemMcpSchreibtNichts) {
    test::McpUmfeld u;
    // Nothing is stored yet, which counts as switched off, so the start takes the path without an
    // apply and the stamp stays 0.
    mcp_beim_start(u.lebenslauf);
    EXPECT_EQ(gespeichert(u), std::nullopt);
    EXPECT_EQ(u.stempel(), 0u);
    EXPECT_EQ(mcp_schluessel(u.lebenslauf.ablage, "main").error(),
              "MCP wurde noch nicht aktiviert.");

    // Unreadable stored settings are the error, and nothing starts.
    {
        // The block gives the core lock back before mcp_beim_start asks for it to load the
        // settings. The text lacks the rights and the automatic list.
        auto kern = u.betrieb.kern->sperren();
        ASSERT_TRUE(store::store_set_meta((*kern)->api.haupt.speicher, kMcpKonfigSchluessel,
                                          R"({"aktiv":true})"));
    }
    mcp_beim_start(u.lebenslauf);
    auto stand = *mcp_stand(*u.zustand, "main");
    EXPECT_FALSE(stand.laeuft);
    EXPECT_TRUE(stand.fehler);
    // Port 0 means that the start function was never called.
    EXPECT_EQ(u.gestartet_port, 0);
}

TEST(McpAnwenden, EinServerDerVonSelbstEndetGiltNichtMehrAlsLaufend) {
    test::McpUmfeld u;
    u.freigeben({Recht::mail_lesen});
    // Kept before the second grant puts the new server's callback in its place. It carries the
    // older stamp, so its text must not reach the state.
    auto alter_bericht = u.bericht;
    u.freigeben({Recht::mail_lesen});
    // The report of a server an apply replaced leaves the newer one alone.
    alter_bericht("alt");
    EXPECT_TRUE(mcp_stand(*u.zustand, "main")->laeuft);
    // This report carries the current stamp: the server leaves the state and the text is shown
    // unchanged.
    u.bericht("Connection reset");
    auto stand = *mcp_stand(*u.zustand, "main");
    EXPECT_FALSE(stand.laeuft);
    EXPECT_EQ(stand.fehler, "Connection reset");
}

TEST(McpStand, ZeigtDasGanzeAngebot) {
    test::McpUmfeld u;
    EXPECT_EQ(mcp_stand(*u.zustand, "kel-chat").error(), "MCP wird im Hauptfenster verwaltet.");
    auto stand = *mcp_stand(*u.zustand, "main");
    EXPECT_EQ(stand.url, "http://127.0.0.1:38473/mcp");
    EXPECT_FALSE(stand.laeuft);
    // The exact counts are deliberate limits: whoever adds a tool, a right or an automatic option
    // has to change them here too.
    ASSERT_EQ(stand.werkzeuge.size(), 95u);
    ASSERT_EQ(stand.rechte.size(), 10u);
    EXPECT_EQ(stand.rechte[0].first, "mail-lesen");
    EXPECT_EQ(stand.auto_optionen.size(), 5u);
    std::map<std::string, bool> bestaetigung;
    for (const auto& w : stand.werkzeuge) bestaetigung[w.name] = w.bestaetigung;
    EXPECT_TRUE(bestaetigung["mail.senden"]);
    // A tool that can be set to run automatically is still listed as needing a question; the
    // option does not change this flag.
    EXPECT_TRUE(bestaetigung["mail.entwurf"]);
    EXPECT_FALSE(bestaetigung["mail.lesen"]);
    EXPECT_FALSE(bestaetigung["mail.fenster"]);
    EXPECT_TRUE(bestaetigung["mail.anhang_speichern"]);
    // MCP's own cards follow the core tools, so the last entry comes from them.
    EXPECT_EQ(stand.werkzeuge.back().name, "mail.anhang_speichern");
    // Only the beginning is compared: it fixes the field order, the null for a missing error and
    // the rights as pairs.
    const auto text = core::json::to_json(stand);
    EXPECT_TRUE(text.starts_with(
        R"({"config":{"aktiv":false,"rechte":[],"automatisch":[]},"laeuft":false,"url":"http://127.0.0.1:38473/mcp","fehler":null,"rechte":[["mail-lesen","Deine Nachrichten lesen — Betreff, Text, Absender, Anhänge und Ordner."],)"))
        << text;
}

}  // namespace
}  // namespace kelvo::app

namespace kelvo::app {
namespace {

// Each block builds a new environment, so a lock poisoned in one cannot disturb the next.
TEST(McpZustand, EinVergiftetesSchlossIstDerNeustarttext) {
    const std::string neu_starten(kMcpKernUnklar);
    {
        test::McpUmfeld u;
        // The guard lives only for this statement; the poisoning shows at the next attempt to
        // lock.
        u.zustand->anwenden.sperren()->vergiften();
        EXPECT_EQ(mcp_anwenden(u.lebenslauf, Konfig{}, false).error(), neu_starten);
    }
    {
        test::McpUmfeld u;
        u.freigeben({Recht::mail_lesen});
        u.zustand->einstellungen.sperren()->vergiften();
        EXPECT_EQ(mcp_tool_list(*u.zustand).error(), neu_starten);
        EXPECT_EQ(mcp_werkzeug_zulassen(*u.zustand, "mail.lesen", false, 0).error().text(),
                  neu_starten);
        EXPECT_EQ(mcp_stand(*u.zustand, "main").error(), neu_starten);
    }
    {
        test::McpUmfeld u;
        // Both registries are poisoned together, since the three calls below use one or the other
        // and must give the same text.
        u.zustand->rueckfragen.sperren()->vergiften();
        u.zustand->fensterinhalte.sperren()->vergiften();
        EXPECT_EQ(mcp_fragen(*u.zustand, "main").error(), neu_starten);
        EXPECT_EQ(mcp_antworten(*u.zustand, "main", "m", true).error(), neu_starten);
        EXPECT_EQ(mcp_fensterinhalt(*u.zustand, "verfassen-mcp-a", "mcp-a").error(), neu_starten);
    }
}

}  // namespace
}  // namespace kelvo::app
