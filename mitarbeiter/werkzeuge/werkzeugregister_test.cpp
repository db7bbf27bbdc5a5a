/*
 * Checks the tool registry, the catalogue and job offer read from it, and the helpers that name
 * and class tools. Many tests start from `test::vollregister()`, built afresh in each of them, so
 * no registry is shared between tests. Expected values are mostly written out as tables of cases
 * with one loop over them; the printed name or value tells which row failed. The last catalogue
 * test leaves the process: it writes the schemas to a file and lets a Node script judge them, so
 * it needs `node` on the path and the source directory.
 */
#include "mitarbeiter/werkzeuge/werkzeugregister.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>

#include "app/werkzeugruf/werkzeugtabelle.hpp"
#include "core/json.hpp"
#include "mitarbeiter/werkzeuge/mitarbeiterkarte.hpp"
#include "mitarbeiter/werkzeuge/testdata/test_werkzeuge.hpp"
#include "mitarbeiter/werkzeuge/werkzeugklassen.hpp"
#include "platform/testdata/testordner.hpp"

namespace kelvo::mitarbeiter {
namespace {

using nlohmann::json;

// Keeps the catalogue's order, so comparing two results checks order and duplicates as well as
// membership.
std::vector<std::string> namen(const json& katalog) {
    std::vector<std::string> n;
    for (const auto& e : katalog) n.push_back(e["name"]);
    return n;
}

TEST(Werkzeugkatalog, ReihenfolgeDerFamilienUndHundertKernzeilen) {
    // The expected list is put together in catalogue order: core names, the topic tool, the own
    // entries, then the remaining families. The comparison below fails on a moved entry just as on
    // a missing one.
    const auto r = test::vollregister();
    std::vector<std::string> erwartet = test::kernnamen();
    erwartet.push_back("agent.create_topic");
    for (auto n : eigene_werkzeugnamen()) erwartet.emplace_back(n);
    // The topic tool was already placed by hand right after the core rows; taking its family here
    // too would list it twice.
    for (const auto& f : test::testfamilien())
        if (f.abschnitt != Werkzeugabschnitt::Thema)
            erwartet.insert(erwartet.end(), f.namen.begin(), f.namen.end());
    EXPECT_EQ(namen(werkzeugkatalog(r)), erwartet);
    // The fixed total also catches a tool that is added to or dropped from the registry and the
    // test's own lists alike, which the comparison above cannot notice.
    EXPECT_EQ(werkzeugkatalog(r).size(), 202u);
    // Left out of the catalogue, still found as core rows.
    for (auto n : {"quarantaene.verbinden", "dateien.ordner", "dateien.lesen"}) {
        // The two lookups differ on purpose: a core row stays findable with its right and approval
        // flag even when the model is never told about it.
        EXPECT_NE(kern_werkzeugdefinition_finden(r, n), nullptr) << n;
        EXPECT_FALSE(ist_bekanntes_werkzeug(r, n)) << n;
    }
    // One addend for each of the six sections from Office to Tokenverbrauch, 55 in all; a new
    // workplace tool changes its section's addend and the catalogue total above.
    EXPECT_EQ(arbeitsplatz_werkzeugdefinitionen(r).size(), 23u + 17 + 4 + 4 + 6 + 1);
    EXPECT_EQ(arbeitsplatz_werkzeugdefinitionen(r).back()->name, "agent.token_usage");
    EXPECT_NE(arbeitsplatz_werkzeugdefinition_finden(r, "files.read"), nullptr);
    // Desktop stands before Office in the section order and so lies outside the workplace list,
    // although its tools are registered.
    EXPECT_EQ(arbeitsplatz_werkzeugdefinition_finden(r, "desktop.print"), nullptr);
    EXPECT_TRUE(ist_dokumente_werkzeug(r, "dokumente.anhang"));
    // The answer follows the family's section, not the look of the name: `documents.compare`
    // sounds alike but belongs elsewhere.
    EXPECT_FALSE(ist_dokumente_werkzeug(r, "documents.compare"));
}

TEST(Werkzeugkatalog, BekanntIstGenauUndNurMitAusfuehrung) {
    const auto r = test::vollregister();
    // The near misses differ from `mail.lesen` by one capital, one missing letter or one trailing
    // space, so a lookup that trims, folds case or matches prefixes fails here. The connection
    // tool is unknown because connections are handed in per job and not registered.
    const struct {
        const char* name;
        bool bekannt;
    } faelle[] = {
        {"agent.create_topic", true},
        {"mail.lesen", true},
        {"ablauf.schritt", true},
        {"computer.click", true},
        {"anbindung.crm.suche", false},
        {"Mail.lesen", false},
        {"mail.lese", false},
        {"mail.lesen ", false},
        {"", false},
        {"quarantaene.verbinden", false},
    };
    for (const auto& f : faelle) EXPECT_EQ(ist_bekanntes_werkzeug(r, f.name), f.bekannt) << f.name;
    // A registry without families knows nothing.
    const auto leer = Werkzeugregister::aufbauen({});
    // An empty list of families is accepted and not refused. The assertion has to stop the test on
    // failure, because the result is dereferenced next.
    ASSERT_TRUE(leer);
    EXPECT_FALSE(ist_bekanntes_werkzeug(*leer, "mail.lesen"));
}

TEST(Werkzeugkatalog, EintragstextUndEigeneSchemata) {
    const auto r = test::vollregister();
    // Returns a copy of the entry, or a null value when the name is missing.
    const auto finden = [&](std::string_view name) {
        for (const auto& e : werkzeugkatalog(r))
            if (e["name"] == name) return e;
        return json();
    };
    const auto audit = core::json::dump(finden("agent.audit_log"));
    // `beschreibung` comes first because nlohmann::json keeps object keys sorted; the expected
    // text also demands that the umlaut is written as it is and not as an escape.
    EXPECT_TRUE(audit.starts_with("{\"beschreibung\":\"Liest das tatsächliche")) << audit;
    EXPECT_TRUE(core::json::dump(finden("agent.audit_log")["schema"])
                    .starts_with("{\"additionalProperties\":false,\"properties\""));
    // Two plain strings in braces become a JSON array, and array equality counts the order:
    // `kennung` before `anhang`.
    EXPECT_EQ(finden("mail.anhang_lesen")["schema"]["required"], json({"kennung", "anhang"}));
    EXPECT_EQ(finden("mail.anhang_speichern")["schema"], finden("mail.anhang_lesen")["schema"]);
    EXPECT_EQ(finden("gedaechtnis.aendern")["schema"], finden("gedaechtnis.vergessen")["schema"]);
    EXPECT_FALSE(finden("mitarbeiter.stand")["schema"].contains("additionalProperties"));
    // `auto` copies the schema out of the temporary entry; a reference into it would dangle after
    // this line.
    const auto einstellen = finden("mitarbeiter.einstellen")["schema"];
    EXPECT_EQ(einstellen["properties"]["tageslimit"],
              json({{"type", "integer"}, {"minimum", 10}, {"maximum", 2000}}));
    // With no required list an empty call is valid; the schema test at the end uses exactly that
    // as a valid sample.
    EXPECT_FALSE(einstellen.contains("required"));
    EXPECT_EQ(einstellen["additionalProperties"], false);
    // A core schema text that is no JSON object becomes the empty schema.
    EXPECT_EQ(kernwerkzeug_als_katalogeintrag({"x.y", "B", "[1]", "mail-lesen", false}).schema,
              json::object());
}

TEST(Werkzeugkatalog, AngebotJeAuftrag) {
    const auto r = test::vollregister();
    const auto hat = [](const json& angebot, std::string_view name) {
        for (const auto& e : angebot)
            if (e["name"] == name) return true;
        return false;
    };
    // Read together, the rows say that `ablauf.schritt` needs both a chat job and a titled plan,
    // while `agent.create_topic` needs a chat job or the proactive setting. Row three has a titled
    // plan without a chat and gets neither. Fields left out of a row stay false.
    const struct {
        Angebotslage lage;
        bool schritt, thema;
    } faelle[] = {
        {{.chat = true, .titelplaene = false}, false, true},
        {{.chat = true, .titelplaene = true}, true, true},
        {{.chat = false, .titelplaene = true, .proaktiv = false}, false, false},
        {{.chat = false, .proaktiv = true}, false, true},
    };
    for (const auto& f : faelle) {
        const auto a = werkzeugangebot(r, f.lage);
        EXPECT_EQ(hat(a, "ablauf.schritt"), f.schritt);
        EXPECT_EQ(hat(a, "agent.create_topic"), f.thema);
        // Expected in none of the four situations, although the catalogue holds the tool; the end
        // of this test confirms that it is still known.
        EXPECT_FALSE(hat(a, "computer.status"));
        EXPECT_TRUE(hat(a, "mail.lesen"));
    }
    Angebotslage mit{.chat = true};
    mit.anbindungen.push_back({"anbindung.crm.suche", "CRM", json::object()});
    const auto a = werkzeugangebot(r, mit);
    // Connection tools are appended after the built-in ones, so the single one given here must
    // come last.
    EXPECT_EQ(a.back()["name"], "anbindung.crm.suche");
    // Still known, though not offered.
    EXPECT_TRUE(ist_bekanntes_werkzeug(r, "ablauf.schritt"));
    EXPECT_TRUE(ist_bekanntes_werkzeug(r, "computer.status"));
}

// The catalogue's core entries carry what the host needs: `konto` on every
// schema with properties, the local calendar range, the task's source, the
// document attachments of the mail writers.
TEST(Werkzeugkatalog, KerneintraegeMitErweitertenSchemata) {
    // The rows come from the program's real core table, so a change to a schema there shows up
    // here. The right and the approval flag stay blank because a catalogue entry carries neither.
    std::vector<Kernzeile> zeilen;
    for (const auto& w : app::werkzeugruf::KERN_WERKZEUGE)
        zeilen.push_back(
            {std::string(w.name), std::string(w.beschreibung), std::string(w.schema), "", false});
    // Here `properties` is an array and not an object, so there is nowhere to add `konto`; the row
    // must come out unchanged.
    zeilen.push_back(
        {"ohne.eigenschaften", "d", R"({"type":"object","properties":[]})", "", false});
    // Text that does not parse must neither throw nor drop the row; the entry stays, with the
    // empty schema.
    zeilen.push_back({"kaputt.schema", "d", "{kaputt", "", false});
    const auto eintraege =
        kernwerkzeug_eintraege(zeilen, [](std::string_view n) { return n != "mail.lesen"; });
    // The map serves lookups by name, the vector keeps the order in which the entries arrived,
    // which the map would lose.
    std::map<std::string, json> nach_name;
    std::vector<std::string> reihenfolge;
    for (const auto& e : eintraege) {
        nach_name[e.name] = e.schema;
        reihenfolge.push_back(e.name);
    }
    // The filter refuses `mail.lesen` alone, so exactly one row is missing; the two artificial
    // rows are counted as offered.
    EXPECT_EQ(reihenfolge.size(), zeilen.size() - 1);
    EXPECT_FALSE(nach_name.contains("mail.lesen"));
    // Sorts by each name's position in the table, so the check holds when the entries follow table
    // order and leave gaps where rows were refused.
    EXPECT_TRUE(std::is_sorted(reihenfolge.begin(), reihenfolge.end(), [&](auto& a, auto& b) {
        const auto pos = [&](const std::string& n) {
            return std::find_if(zeilen.begin(), zeilen.end(),
                                [&](auto& z) { return z.name == n; }) -
                   zeilen.begin();
        };
        return pos(a) < pos(b);
    }));
    const auto& termine = nach_name.at("kalender.termine");
    // The local range takes the place of the millisecond range among the required fields, yet
    // `vonMs` and `bisMs` remain as optional properties, as the next check shows.
    EXPECT_EQ(termine["required"], json::array({"konto", "fromLocal", "toLocal"}));
    for (auto k : {"vonMs", "bisMs", "fromLocal", "toLocal"})
        EXPECT_TRUE(termine["properties"].contains(k)) << k;
    const auto& aufgabe = nach_name.at("aufgaben.speichern");
    EXPECT_FALSE(aufgabe["properties"].contains("text"));
    EXPECT_EQ(aufgabe["properties"]["quelle"]["description"],
              "Kennung der Mail, aus der die Aufgabe stammt; bei Hintergrund-Mailereignissen "
              "erforderlich");
    EXPECT_EQ(nach_name.at("mail.revise_draft")["properties"]["konto"],
              json({{"description", "Postfachadresse; bei Ereignissen immer deren Konto verwenden"},
                    {"type", "string"}}));
    // `maxItems` limits a call to twelve document attachments, the same for the three tools that
    // write mail.
    for (auto n : {"mail.senden", "mail.entwurf", "mail.revise_draft"})
        EXPECT_EQ(nach_name.at(n)["properties"]["dokumentAnhaenge"]["maxItems"], 12) << n;
    EXPECT_EQ(nach_name.at("ohne.eigenschaften"),
              json::parse(R"({"type":"object","properties":[]})"));
    EXPECT_EQ(nach_name.at("kaputt.schema"), json::object());
}

TEST(Werkzeugregister, FamilienOhneAusfuehrungOderDoppelteNamenWerdenAbgelehnt) {
    // Builds a family that is valid by default apart from what a case changes on purpose: its
    // definitions, its section or its body. `verteiler` is never set, so without `koerper` the
    // family has nothing to run its calls.
    auto mit = [](std::vector<Werkzeugdefinition> d,
                  Werkzeugabschnitt a = Werkzeugabschnitt::Internet, bool koerper = true) {
        return Werkzeugfamilie{.abschnitt = a,
                               .definitionen = std::move(d),
                               .koerper = koerper ? test::leerer_koerper() : Werkzeugkoerper{}};
    };
    std::vector<Werkzeugfamilie> ohne;
    ohne.push_back(
        mit({{"internet.lesen", "", json::object()}}, Werkzeugabschnitt::Internet, false));
    EXPECT_FALSE(Werkzeugregister::aufbauen(std::move(ohne)));
    // Each family is fine alone; the clash appears only across families, so names have to be
    // compared over the whole registry. The error text names the tool.
    std::vector<Werkzeugfamilie> doppelt;
    doppelt.push_back(mit({{"internet.lesen", "", json::object()}}));
    doppelt.push_back(mit({{"internet.lesen", "", json::object()}}));
    EXPECT_EQ(Werkzeugregister::aufbauen(std::move(doppelt)).error().text,
              "Werkzeug doppelt eingetragen: internet.lesen");
    // The Eigen section is reserved for the entries the catalogue defines itself; a foreign name
    // there is refused even though the family has a body.
    std::vector<Werkzeugfamilie> fremd;
    fremd.push_back(mit({{"eigen.neu", "", json::object()}}, Werkzeugabschnitt::Eigen));
    EXPECT_FALSE(Werkzeugregister::aufbauen(std::move(fremd)));
    // One definition but no entry in `kern`: the counts differ, and without that entry the tool's
    // right and approval rule would be unknown.
    std::vector<Werkzeugfamilie> kern;
    kern.push_back(mit({{"mail.lesen", "", json::object()}}, Werkzeugabschnitt::Kern));
    EXPECT_FALSE(Werkzeugregister::aufbauen(std::move(kern)));
}

TEST(Werkzeugklassen, Anbindungsnamen) {
    // Marks the length limit of the last part: 64 characters pass, 65 fail. The other rows demand
    // exactly three non-empty parts after the exact prefix `anbindung`; a capital or a hyphen in
    // the connection part is refused, an underscore in the tool part is allowed.
    const std::string p64(64, 'a');
    const struct {
        std::string name;
        bool ja;
    } faelle[] = {
        {"anbindung.crm.kunden_suchen", true}, {"anbindung.CRM.suche", false},
        {"anbindung.crm-1.suche", false},      {"anbindung.crm.suche.alt", false},
        {"anbindung..suche", false},           {"anbindung.crm.", false},
        {"anbindung.crm." + p64, true},        {"anbindung.crm." + p64 + "a", false},
        {"anbindungen.crm.suche", false},      {"anbindung.crm", false},
    };
    for (const auto& f : faelle) EXPECT_EQ(ist_anbindung_werkzeugname(f.name), f.ja) << f.name;
}

// Every tool a source can name reads by its card's German title: the whole catalogue, the core
// rows left out of it and the cards only older records name.
TEST(Werkzeugklassen, JedesWerkzeugHatEinenDeutschenNamen) {
    const auto r = test::vollregister();
    std::vector<std::string> namen_aller;
    for (const auto& e : werkzeugkatalog(r)) namen_aller.push_back(e["name"]);
    for (const auto& k : app::werkzeugruf::KERN_WERKZEUGE) namen_aller.emplace_back(k.name);
    for (const auto& k : mitarbeiterkarten()) namen_aller.emplace_back(k.name);
    // Guards the loop: with empty lists it would check nothing and still pass.
    ASSERT_GT(namen_aller.size(), 200u);
    std::map<std::string, std::string> titel_von;
    for (const auto& name : namen_aller) {
        const auto titel = werkzeug_benennen(name);
        EXPECT_NE(titel, "unbekanntes Werkzeug") << name;
        // A dot or an underscore in the title would mean that the raw tool name got through to the
        // reader.
        EXPECT_TRUE(titel.find_first_of("._") == std::string::npos) << name << ": " << titel;
        // Looks at the first byte only, so a title has to start with a plain capital; one starting
        // with an umlaut would fail. The emptiness check comes first because `front()` on an empty
        // string is undefined.
        EXPECT_TRUE(!titel.empty() && titel.front() >= 'A' && titel.front() <= 'Z')
            << name << ": " << titel;
        titel_von[name] = titel;
    }
    EXPECT_EQ(titel_von["mail.lesen"], "E-Mail lesen");
    EXPECT_EQ(titel_von["mail.verschieben"], "E-Mail verschieben");  // the journal's label
    // No card exists for a connection tool; its title is put together from the two parts of the
    // name, and the tool part keeps its underscore.
    EXPECT_EQ(werkzeug_benennen("anbindung.crm.kunden_suchen"),
              "Werkzeug „kunden_suchen“ der Anbindung „crm“");
    EXPECT_EQ(werkzeug_benennen("gibt.es_nicht"), "unbekanntes Werkzeug");
}

// Sources stored before the titles read as new ones do; everything else stays as stored.
TEST(Werkzeugklassen, GespeicherteQuellenLesbar) {
    // A source may hold several parts joined by "; ", and each is rewritten by itself: in the
    // third row two parts change and the last stays. "Werkzeugergebnis von X · Auftrag 3" also
    // gains the parentheses of the newer form. In the last mail row only the closing parenthesis
    // is translated; the same pattern inside the quoted subject belongs to the mail and stays.
    const struct {
        const char* gespeichert;
        const char* gezeigt;
    } faelle[] = {
        {"Mail „Rechnung 4711“ von a@x.de (mail.lesen · Auftrag 3)",
         "Mail „Rechnung 4711“ von a@x.de (E-Mail lesen · Auftrag 3)"},
        {"Werkzeugergebnis von mail.verschieben · Auftrag 3",
         "Werkzeugergebnis (E-Mail verschieben · Auftrag 3)"},
        {"Dokument „Angebot.pdf“ (dokumente.lesen · Auftrag 12); Werkzeugergebnis von "
         "kalender.termine · Auftrag 12; Antwort von Kel nach fremdem Text · Auftrag 12",
         "Dokument „Angebot.pdf“ (Dokument lesen · Auftrag 12); Werkzeugergebnis (Termine "
         "auflisten · Auftrag 12); Antwort von Kel nach fremdem Text · Auftrag 12"},
        {"Werkzeugergebnis von anbindung.crm.suche · Auftrag 2",
         "Werkzeugergebnis (Werkzeug „suche“ der Anbindung „crm“ · Auftrag 2)"},
        // Already readable, not a tool, or a tool no card names: as stored.
        {"Werkzeugergebnis (Termine auflisten · Auftrag 7)",
         "Werkzeugergebnis (Termine auflisten · Auftrag 7)"},
        {"Mail „x“ von a@x.de (Auswahl im Chat · Auftrag 7)",
         "Mail „x“ von a@x.de (Auswahl im Chat · Auftrag 7)"},
        {"chat · Auftrag 7", "chat · Auftrag 7"},
        {"Werkzeugergebnis von alt.entfernt · Auftrag 3",
         "Werkzeugergebnis von alt.entfernt · Auftrag 3"},
        {"Betreff (mail.lesen · Auftrag ohne Zahl)", "Betreff (mail.lesen · Auftrag ohne Zahl)"},
        {"Nutzerauftrag: merke dir (mail.lesen · Auftrag 1)",
         "Nutzerauftrag: merke dir (mail.lesen · Auftrag 1)"},
        {"Mail „(mail.lesen · Auftrag 1)“ von a@x.de (mail.lesen · Auftrag 2)",
         "Mail „(mail.lesen · Auftrag 1)“ von a@x.de (E-Mail lesen · Auftrag 2)"},
        {"", ""},
    };
    // Text starting with "Nutzerauftrag:" stays even with a fitting ending, and so does an ending
    // whose job has no number. A source already in readable form comes back unchanged.
    for (const auto& f : faelle)
        EXPECT_EQ(quelle_lesbar(f.gespeichert), f.gezeigt) << f.gespeichert;
}

TEST(Werkzeugklassen, LesendUndFreigabe) {
    const auto r = test::vollregister();
    // Reading and approval are separate answers: `files.preview_changes` is neither reading nor in
    // need of approval, `dateien.lesen` is both. An unknown name gets the strict pair, not reading
    // and approval needed.
    const struct {
        const char* name;
        bool lesend, freigabe;
    } faelle[] = {
        {"documents.create_presentation", false, false},
        {"documents.compare", true, false},
        {"files.read", true, false},
        {"files.preview_changes", false, false},
        {"files.apply_changes", false, true},
        {"computer.observe", true, false},
        {"computer.click", false, true},
        {"mail.entwurf", false, false},
        {"mail.senden", false, true},
        {"mail.lesen", true, false},
        {"dateien.lesen", true, true},
        {"unbekannt.werkzeug", false, true},
        {"ablauf.liste", true, false},
        {"ablauf.planen", false, false},
        {"desktop.action_status", true, false},
        {"desktop.print", false, false},
        {"office.write_range", false, false},
        {"agent.token_usage", true, false},
        {"gedaechtnis.merken", false, false},
        {"gedaechtnis.suchen", true, false},
        {"mail.anhang_speichern", false, true},
        {"internet.suchen", true, false},
        {"dokumente.erstellen", false, false},
        {"kalender.absagen", false, true},
    };
    for (const auto& f : faelle) {
        EXPECT_EQ(eingebautes_werkzeug_ist_lesend(r, f.name), f.lesend) << f.name;
        // The arguments are empty because they can change the answer: `kalender.anlegen` depends
        // on its attendees, tested separately below.
        EXPECT_EQ(werkzeug_braucht_freigabe(r, f.name, json::object()), f.freigabe) << f.name;
    }
    // Without a registered family even a reading name is unknown.
    const auto leer = Werkzeugregister::aufbauen({});
    // The class comes from the registered family, so the same name that reads in the full registry
    // is treated as unknown here.
    EXPECT_FALSE(eingebautes_werkzeug_ist_lesend(*leer, "files.read"));
    EXPECT_TRUE(werkzeug_braucht_freigabe(*leer, "files.read", json::object()));
    // Connection tools through their configuration, writing without one.
    EXPECT_FALSE(werkzeug_ist_lesend(r, "anbindung.crm.suche"));
    EXPECT_TRUE(
        werkzeug_ist_lesend(r, "anbindung.crm.suche", [](std::string_view) { return true; }));
    // The callback decides for connection tools only; a built-in reading tool stays reading even
    // when the callback says no.
    EXPECT_TRUE(werkzeug_ist_lesend(r, "files.read", [](std::string_view) { return false; }));
}

TEST(Werkzeugklassen, TerminMitTeilnehmern) {
    const auto r = test::vollregister();
    // Missing, null, an empty list and a blank string count as no attendees. Everything else asks
    // for approval, including 0, false and an empty object: a value of an unexpected type must not
    // slip past the user as "nobody invited".
    const struct {
        json argumente;
        bool freigabe;
    } faelle[] = {
        {json::object(), false},
        {{{"teilnehmer", nullptr}}, false},
        {{{"teilnehmer", json::array()}}, false},
        {{{"teilnehmer", "  "}}, false},
        {{{"teilnehmer", {"a@x.de"}}}, true},
        {{{"teilnehmer", "a@x.de"}}, true},
        {{{"teilnehmer", 0}}, true},
        {{{"teilnehmer", false}}, true},
        {{{"teilnehmer", json::object()}}, true},
    };
    for (const auto& f : faelle)
        EXPECT_EQ(werkzeug_braucht_freigabe(r, "kalender.anlegen", f.argumente), f.freigabe)
            << f.argumente.dump();
}

TEST(Werkzeugklassen, HauptkontoUndKalenderaenderung) {
    const auto r = test::vollregister();
    const std::optional<std::string> konto = "k1";
    // The main account fills `konto` when it is blank or not a string, so 5, null and `["k2"]` all
    // become "k1", while the given "k2" stays. Without a main account nothing is added.
    // `mail.lesen` and `planning.move_event` get no account either, so their arguments stay as
    // they were.
    const struct {
        const char* name;
        json vorher;
        std::optional<std::string> konto;
        json nachher;
    } faelle[] = {
        {"mail.entwurf", {{"konto", ""}}, konto, {{"konto", "k1"}}},
        {"mail.entwurf", {{"konto", 5}}, konto, {{"konto", "k1"}}},
        {"mail.entwurf", {{"konto", "k2"}}, konto, {{"konto", "k2"}}},
        {"mail.entwurf", json::object(), std::nullopt, json::object()},
        {"mail.lesen", json::object(), konto, json::object()},
        {"planning.move_event", json::object(), konto, json::object()},
        {"kalender.anlegen", {{"konto", " "}}, konto, {{"konto", "k1"}}},
        {"mail.entwurf", {{"konto", nullptr}}, konto, {{"konto", "k1"}}},
        {"mail.entwurf", {{"konto", json::array({"k2"})}}, konto, {{"konto", "k1"}}},
    };
    for (const auto& f : faelle) {
        // The call changes its arguments in place; the copy keeps the input for the failure
        // message.
        auto a = f.vorher;
        hauptkonto_einsetzen(r, f.name, a, f.konto);
        EXPECT_EQ(a, f.nachher) << f.name << " " << f.vorher.dump();
    }
    // A plan with a calendar tool that only reads, followed by malformed steps: no tool name, not
    // an object at all, a number or null as the name. They must be passed over without throwing.
    const std::vector<json> lesen{{{"werkzeug", "kalender.termine"}},
                                  {{"x", 1}},
                                  json(3),
                                  {{"werkzeug", 5}},
                                  {{"werkzeug", nullptr}}};
    EXPECT_FALSE(kalenderaenderung_enthalten(r, lesen));
    EXPECT_FALSE(kalenderaenderung_enthalten(r, {}));
    // One changing calendar step is enough, wherever it stands; here it comes second.
    const std::vector<json> aendern{{{"werkzeug", "mail.senden"}},
                                    {{"werkzeug", "kalender.anlegen"}}};
    EXPECT_TRUE(kalenderaenderung_enthalten(r, aendern));
}

// Every schema the catalogue offers compiles under Ajv as draft-07 and
// admits exactly the arguments its tool takes.
TEST(Werkzeugkatalog, SchemataUnterAjv) {
    const auto r = test::vollregister();
    // Maps a tool name to its samples: first the arguments the schema must admit, then those it
    // must refuse.
    std::map<std::string, std::pair<json, json>> proben;
    auto planen = [](json schritte, std::string titel = "T") {
        return json{{"titel", std::move(titel)}, {"ziel", "Z"}, {"schritte", std::move(schritte)}};
    };
    // Sixteen steps of 500 characters are the largest plan allowed. The assignment copies the
    // array, so the seventeenth step does not touch the valid one.
    json sechzehn = json::array(), siebzehn;
    for (int i = 0; i < 16; ++i) sechzehn.push_back(std::string(500, 'x'));
    siebzehn = sechzehn;
    siebzehn.push_back("x");
    // Valid samples sit right on the limits, 16 steps of 500 characters and a title of 200.
    // Invalid ones go one past them: 17 steps, none, 501 characters, 201 characters, and one
    // without `schritte`.
    proben["ablauf.planen"] = {
        json::array({planen(sechzehn), planen({"a"}, std::string(200, 'y'))}),
        json::array({planen(siebzehn), planen(json::array()), planen({std::string(501, 'x')}),
                     planen({"a"}, std::string(201, 'y')), json{{"titel", "T"}, {"ziel", "Z"}}})};
    proben["ablauf.liste"] = {json::array({json::object()}), json::array({json{{"x", 1}}})};
    // The two invalid samples differ from valid values in one word each, `weiter` as the action
    // and `datei` as the kind of evidence, so both fields must be closed lists.
    proben["ablauf.schritt"] = {
        json::array({json{{"id", 1},
                          {"version", 2},
                          {"schritt", 3},
                          {"aktion", "starten"},
                          {"belege", {{{"art", "aktion"}, {"id", 4}}}}}}),
        json::array({json{{"id", 1}, {"version", 2}, {"schritt", 3}, {"aktion", "weiter"}},
                     json{{"id", 1},
                          {"version", 2},
                          {"schritt", 3},
                          {"aktion", "starten"},
                          {"belege", {{{"art", "datei"}, {"id", 4}}}}}})};
    // Both limits are inclusive: 10 and 2000 pass, 9 and 2001 fail. The unknown key `x` is refused
    // as well.
    proben["mitarbeiter.einstellen"] = {
        json::array({json::object(), json{{"tageslimit", 10}}, json{{"tageslimit", 2000}}}),
        json::array({json{{"tageslimit", 9}}, json{{"tageslimit", 2001}}, json{{"x", true}}})};
    proben["mail.anhang_lesen"] = {json::array({json{{"kennung", "k"}, {"anhang", "a"}}}),
                                   json::array({json{{"konto", "k"}, {"kennung", "k"}}})};
    json liste = json::array();
    // Every catalogue schema goes into the file, also those without samples. Used samples are
    // removed, so whatever is left over afterwards names a tool the catalogue no longer has.
    for (const auto& e : werkzeugkatalog(r)) {
        json eintrag{{"name", e["name"]}, {"schema", e["schema"]}};
        if (auto it = proben.find(e["name"]); it != proben.end()) {
            eintrag["gueltig"] = it->second.first;
            eintrag["ungueltig"] = it->second.second;
            proben.erase(it);
        }
        liste.push_back(std::move(eintrag));
    }
    EXPECT_TRUE(proben.empty());
    platform::test::Testordner ordner;
    const auto datei = ordner.pfad() / "schemata.json";
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // Node opens the file.
    std::ofstream(datei) << liste.dump();
    // `getenv` gives null when the variable is not set; the fallback then expects the test to run
    // one level below the source directory.
    const char* quelle = std::getenv("KELVO_SOURCE_DIR");
    const std::string befehl = "node '" + std::string(quelle ? quelle : "..") +
                               "/mitarbeiter/testdata/schemata_pruefen.mjs' '" + datei.string() +
                               "'";
    // The script's exit status is the verdict; a missing `node` also gives a non-zero value, and
    // the printed command can be repeated by hand.
    EXPECT_EQ(std::system(befehl.c_str()), 0) << befehl;
}

}  // namespace
}  // namespace kelvo::mitarbeiter
