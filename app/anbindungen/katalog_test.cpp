/*
 * Checks the catalogue, the lookup, the status and the calls against one sample configuration
 * whose connections differ in their switches, kinds and tools. The tests on pure functions pass
 * that sample in directly, while those for the reference state and the call first save a
 * configuration to a temporary folder, since the tested functions load it from there. The last
 * test covers the strict reading of a memory's reference and its stored form, without any
 * configuration.
 */
#include "app/anbindungen/katalog.hpp"

#include <gtest/gtest.h>

#include "app/anbindungen/ablage.hpp"
#include "app/anbindungen/schluessel.hpp"
#include "app/anbindungen/testdata/rest_fake.hpp"
#include "app/anbindungen/vorbereitung.hpp"
#include "platform/testdata/testordner.hpp"

namespace kelvo::app {
namespace {

using nlohmann::json;

// The schema is left at its default, a closed object without properties, which is the one expected
// in the dumped catalogue entry below.
Werkzeug werkzeug(std::string kennung, bool aktiv, Wirkung wirkung = Wirkung::lesen) {
    Werkzeug w;
    w.kennung = std::move(kennung);
    w.beschreibung = "Sucht Kunden nach Namen";
    w.aktiv = aktiv;
    w.wirkung = wirkung;
    return w;
}

// The connections cover the status cases by position: 0 is usable, 1 is switched off with two
// tools on, 2 has no tools, 3 is an internet search, 4 has its single tool switched off. The tests
// address them by index, so a new connection belongs at the end.
Konfiguration beispiel() {
    Konfiguration k;
    Verbindung crm{.kennung = "crm", .name = "CRM", .art = Art::crm, .aktiv = true};
    crm.werkzeuge = {werkzeug("suche", true), werkzeug("aus", false),
                     werkzeug("anlegen", true, Wirkung::schreiben)};
    // Lets the lookup test reach "suche" by a former name as well.
    crm.werkzeuge[0].legacyNames = {"werkzeug_1"};
    crm.werkzeuge[2].remoteName = "create";
    // `aktiv` is not set here, so the connection stays off while two of its three tools are on.
    Verbindung ruhend{.kennung = "ruhend", .name = "Ruhend", .art = Art::rag};
    ruhend.werkzeuge = {werkzeug("a", true), werkzeug("b", true), werkzeug("c", false)};
    Verbindung leer{.kennung = "leer", .name = "Leer", .aktiv = true};
    Verbindung netz{.kennung = "netz", .name = "Netz", .art = Art::internet, .aktiv = true};
    netz.werkzeuge = {werkzeug("suche", true)};
    Verbindung alle_aus{.kennung = "alleaus", .name = "Aus", .aktiv = true};
    alle_aus.werkzeuge = {werkzeug("x", false)};
    netz.werkzeuge[0].quellen = Quellen{.text = "/t", .url = "/u"};
    k.verbindungen = {crm, ruhend, leer, netz, alle_aus};
    for (auto& v : k.verbindungen) v.basisUrl = "https://" + v.kennung + ".example/";
    return k;
}

TEST(Anbindungskatalog, DefinitionenNurAktiverWerkzeuge) {
    const auto d = anbindungen_werkzeugdefinitionen_sammeln(beispiel());
    // Two entries come from "crm", whose tool "aus" is skipped, and one from "netz". The two
    // switched-on tools of "ruhend" do not count because their connection is off.
    ASSERT_EQ(d.size(), 3u);
    // Comparing the whole text works because the JSON library keeps object members sorted by name.
    EXPECT_EQ(
        d[0].dump(),
        R"({"beschreibung":"CRM · Liest Daten aus dem eingerichteten System. Sucht Kunden nach Namen","name":"anbindung.crm.suche","schema":{"additionalProperties":false,"properties":{},"type":"object"}})");
    EXPECT_EQ(
        d[1]["beschreibung"],
        "CRM · Ändert das externe System; konkrete Freigabe erforderlich. Sucht Kunden nach Namen");
    EXPECT_TRUE(
        d[2]["beschreibung"].get<std::string>().starts_with("Netz · Internetsuche: zuerst"));
    EXPECT_TRUE(anbindungen_werkzeugdefinitionen_sammeln(Konfiguration{}).empty());
}

TEST(Anbindungskatalog, SucheNachNamenUndFrueherenNamen) {
    // A named local is needed: the lookup returns pointers into the configuration, which would
    // dangle if a temporary were passed.
    const auto k = beispiel();
    // Comparing addresses shows that the result refers to the entry in `k` itself and not to a
    // copy.
    EXPECT_EQ(anbindung_werkzeug_finden(k, "anbindung.crm.suche")->werkzeug,
              &k.verbindungen[0].werkzeuge[0]);
    EXPECT_EQ(anbindung_werkzeug_finden(k, "anbindung.crm.werkzeug_1")->werkzeug,
              &k.verbindungen[0].werkzeuge[0]);
    // In turn: a tool that is off, a tool that is on in a connection that is off, wrong case, a
    // leading blank, a trailing blank, and a tool that does not exist.
    for (const auto* name : {"anbindung.crm.aus", "anbindung.ruhend.a", "anbindung.CRM.suche",
                             " anbindung.crm.suche", "anbindung.crm.suche ", "anbindung.leer.x"})
        EXPECT_EQ(anbindung_werkzeug_finden(k, name).error(), kNichtEingerichtet) << name;
}

TEST(Anbindungskatalog, StandFuerDasModell) {
    const auto stand = anbindungen_stand_mit_werkzeugen(beispiel());
    EXPECT_TRUE(stand["hinweis"].get<std::string>().starts_with("Gespeicherter Einrichtungsstand"));
    const auto& v = stand["verbindungen"];
    EXPECT_EQ(v[0]["status"], "configured");
    EXPECT_EQ(v[0]["werkzeuge"], json::parse(R"(["anbindung.crm.suche","anbindung.crm.anlegen"])"));
    EXPECT_EQ(
        v[0]["toolStatus"][2],
        json::parse(
            R"({"aktiv":true,"available":true,"name":"anbindung.crm.anlegen","remoteName":"create","wirkung":"schreiben"})"));
    // The whole entry is compared to pin the difference between the counts: two tools are enabled,
    // none is available, and `werkzeuge` is empty though `toolStatus` lists all three.
    EXPECT_EQ(
        v[1].dump(),
        R"({"aktiv":false,"art":"rag","availableToolCount":0,"enabledToolCount":2,"kennung":"ruhend","name":"Ruhend","status":"disabled","toolCount":3,"toolStatus":[{"aktiv":true,"available":false,"name":"anbindung.ruhend.a","remoteName":"","wirkung":"lesen"},{"aktiv":true,"available":false,"name":"anbindung.ruhend.b","remoteName":"","wirkung":"lesen"},{"aktiv":false,"available":false,"name":"anbindung.ruhend.c","remoteName":"","wirkung":"lesen"}],"werkzeuge":[]})");
    EXPECT_EQ(v[2]["status"], "no_tools");
    EXPECT_EQ(v[4]["status"], "tools_disabled");
    // The per-tool list belongs to the longer form only; the context form must stay without it.
    EXPECT_FALSE(anbindungen_stand_kontext(beispiel())["verbindungen"][0].contains("toolStatus"));
    // Without connections the member must still be an array, not null.
    EXPECT_EQ(anbindungen_stand_kontext(Konfiguration{})["verbindungen"], json::array());
}

TEST(Anbindungskatalog, ReferenzstandNurLesend) {
    platform::test::Testordner ordner;
    ASSERT_TRUE(anbindungen_speichern(ordner.pfad(), beispiel()));
    // The expected state is computed from the reloaded configuration because the tested function
    // also works on what was stored, not on the object in memory.
    const auto k = *anbindungen_laden(ordner.pfad());
    // The braces fill just the first two members, `anbindung` and `werkzeug`. Using the former
    // tool name shows that the reference goes through the same lookup as a call; the state itself
    // is that of the connection.
    EXPECT_EQ(*referenz_anbindungsstand(ordner.pfad(), {"crm", "werkzeug_1"}),
              anbindung_stand_berechnen(k.verbindungen[0]));
    // "anlegen" is refused for writing, the search in "netz" for its connection's kind although
    // the tool only reads.
    for (const auto& r : {Fachreferenz{"crm", "anlegen"}, Fachreferenz{"netz", "suche"}})
        EXPECT_EQ(referenz_anbindungsstand(ordner.pfad(), r).error(),
                  "Quellenprüfung darf keine schreibende Funktion verwenden.");
    // A switched-off tool fails in the lookup, before its effect is considered.
    EXPECT_EQ(referenz_anbindungsstand(ordner.pfad(), {"crm", "aus"}).error(), kNichtEingerichtet);
}

// The co-worker's call loads the file afresh and reads the key only for a key header.
TEST(Anbindungskatalog, AufrufDesMitarbeiters) {
    platform::test::Testordner ordner;
    platform::SchluesselbundImSpeicher bund;
    test::RestFake fake;
    Konfiguration k;
    // A non-empty `schluesselHeader` is what makes the call read the key.
    Verbindung v{.kennung = "crm",
                 .name = "CRM",
                 .basisUrl = fake.basis(),
                 .aktiv = true,
                 .schluesselHeader = "Authorization",
                 .bearer = true};
    v.werkzeuge = {werkzeug("echo", true)};
    v.werkzeuge[0].pfad = "echo";
    k.verbindungen = {v};
    ASSERT_TRUE(anbindungen_speichern(ordner.pfad(), k));
    ASSERT_TRUE(anbindungsschluessel_schreiben(bund, ordner.pfad(), "crm", std::string("s3")));
    json argumente = json::object();
    // The arguments must be prepared before the call, which passes them on as they are.
    ASSERT_TRUE(anbindung_argumente_vorbereiten(v, v.werkzeuge[0], argumente));
    const auto r =
        anbindung_aufruf_ausfuehren(bund, ordner.pfad(), "anbindung.crm.echo", argumente);
    ASSERT_TRUE(r) << r.error();
    // The expected text holds a placeholder between "x" and "y", so the key must not appear in
    // what the call returns.
    EXPECT_EQ((*r)["inhalt"]["text"], "x [Zugangsschlüssel entfernt] y");
    // From here on reading the keychain fails. The existing tool now reports the key error, while
    // the unknown one still reports the lookup error, which shows that the lookup runs before the
    // key is read.
    bund.stoerung_setzen(platform::SchluesselbundFehler::Art::lesen);
    EXPECT_EQ(
        anbindung_aufruf_ausfuehren(bund, ordner.pfad(), "anbindung.crm.echo", argumente).error(),
        "Der Verbindungsschlüssel konnte nicht gelesen werden.");
    EXPECT_EQ(
        anbindung_aufruf_ausfuehren(bund, ordner.pfad(), "anbindung.crm.fehlt", argumente).error(),
        kNichtEingerichtet);
}

// The stored form of a memory's reference: every member required, no other, each text a
// string; written back with all fifteen members in byte order.
TEST(Fachreferenz, LesenUndGespeicherteForm) {
    // The members are deliberately not in sorted order and `id` is repeated inside `argumente`, a
    // place where duplicates are tolerated.
    const std::string voll =
        R"({"werkzeug":"suche","anbindung":"crm","mandant":"","konto":"","objekttyp":"Kunde",)"
        R"("kennung":"42","argumente":{"id":42,"id":43},"kennungArgument":"/id",)"
        R"("mandantArgument":"","kontoArgument":"","kennungPfad":"/kunde/id","mandantPfad":"",)"
        R"("kontoPfad":"","wertPfad":"","erwarteterWert":"Gold"})";
    auto r = fachreferenz_aus_text(voll + " \t\r\n");
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->argumente, json::parse(R"({"id":43})"));  // a repeated member keeps its last
    const auto gespeichert = fachreferenz_als_json(*r).dump();
    EXPECT_EQ(
        gespeichert,
        R"({"anbindung":"crm","argumente":{"id":43},"erwarteterWert":"Gold","kennung":"42",)"
        R"("kennungArgument":"/id","kennungPfad":"/kunde/id","konto":"","kontoArgument":"",)"
        R"("kontoPfad":"","mandant":"","mandantArgument":"","mandantPfad":"","objekttyp":"Kunde",)"
        R"("werkzeug":"suche","wertPfad":""})");
    // Reading the stored form back must give an equal reference, so nothing is lost between the
    // two directions.
    EXPECT_EQ(*fachreferenz_aus_text(gespeichert), *r);

    // Both helpers start from the valid stored text and change a single member, so a refusal can
    // come only from that change.
    const auto ohne = [&](std::string_view glied) {
        auto j = json::parse(gespeichert);
        j.erase(std::string(glied));
        return j.dump();
    };
    const auto mit = [&](std::string_view glied, json wert) {
        auto j = json::parse(gespeichert);
        j[std::string(glied)] = std::move(wert);
        return j.dump();
    };
    struct Fall {
        std::string text;
        std::string_view fehler_enthaelt;
    };
    // Blanks and line ends after the value were accepted above, but " x" is not. The duplicate
    // case also lacks most members, yet the duplicate is what gets reported. An array is refused
    // even before its contents matter, since the record takes objects only.
    const Fall faelle[] = {
        {ohne("wertPfad"), "missing field `wertPfad`"},
        {ohne("argumente"), "missing field `argumente`"},
        {gespeichert.substr(0, gespeichert.size() - 1) + R"(,"extra":1})", "unknown field `extra`"},
        {R"({"anbindung":"a","anbindung":"b"})", "duplicate field `anbindung`"},
        {mit("konto", nullptr), "invalid type: null"},
        {gespeichert + " x", "trailing characters"},
        {"[]", "struct Fachreferenz"},
    };
    for (const auto& f : faelle) {
        auto e = fachreferenz_aus_text(f.text);
        ASSERT_FALSE(e) << f.text;
        // Only a part of the message is compared, so the rest of its wording may change.
        EXPECT_NE(e.error().find(f.fehler_enthaelt), std::string::npos) << e.error();
    }
    // null is a value of `erwarteterWert` when reading; the completeness check refuses it.
    EXPECT_TRUE(fachreferenz_aus_text(mit("erwarteterWert", nullptr)));
}

}  // namespace
}  // namespace kelvo::app
