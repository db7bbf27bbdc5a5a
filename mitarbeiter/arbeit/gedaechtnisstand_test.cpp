// The memory page's state view over a real mitarbeiter.db: its lists, their order and limits,
// and one snapshot under a writer that commits while the view is read.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <thread>

#include "app/anbindungen/katalog.hpp"
#include "core/json.hpp"
#include "mitarbeiter/arbeit/gedaechtnisstand.hpp"
#include "mitarbeiter/kontext/erinnerungen.hpp"
#include "mitarbeiter/kontext/intelligenz.hpp"
#include "mitarbeiter/kontext/themenakte.hpp"
#include "mitarbeiter/speicher/gespraeche/gespraeche.hpp"
#include "mitarbeiter/speicher/testdata/test_gedaechtnis.hpp"

namespace kelvo::mitarbeiter {
namespace {

using nlohmann::json;

std::vector<std::int64_t> ids(const json& liste, const char* feld = "id") {
    std::vector<std::int64_t> r;
    for (const auto& e : liste) r.push_back(e[feld].get<std::int64_t>());
    return r;
}

TEST(Intelligenzstand, EintraegeNachKonfliktenUndWissenDesKreises) {
    test::Faeden a;
    auto anderes = gespraech_anlegen(a.db, "Anderes Thema", 1);
    ASSERT_TRUE(anderes);
    const auto f = std::to_string(*anderes);
    a.sql(
        "INSERT INTO gedaechtnis_faeden(id,gespraech,titel) VALUES(3,1,'Ort');"
        // 3: locked, 4: no current version, 5: its thread is gone.
        "INSERT INTO gedaechtnis_erinnerungen(id,gespraech,faden,schluessel,aktuell,gesperrt) "
        "VALUES(3,1,3,'ort',1,1),(4,1,3,'leer',0,0),(5,1,77,'weg',1,0);"
        "INSERT INTO gedaechtnis_konflikte(erinnerung,alt,neu,grund,status,zeit) VALUES"
        "(1,1,10,'g','offen',1),(1,1,11,'g','offen',1),(3,1,12,'g','offen',1),"
        "(2,1,13,'g','geloest',1);"
        "INSERT INTO wissen(art,text,quelle,zeit,gespraech) VALUES"
        "('regel','Regel fremd','n',1," +
        f + "),('erinnerung','Erinnerung fremd','n',2," + f +
        "),('erinnerung','Eigene','n',3,1),('erinnerung','Frei','n',4,0);"
        "INSERT INTO meta VALUES('analyseHinweis:1','Analyse pausiert')");
    auto s = kontext::intelligenz_stand(a.db.verbindung, 1);
    ASSERT_TRUE(s) << s.error().text;
    EXPECT_EQ(ids((*s)["erinnerungen"]), (std::vector<std::int64_t>{1, 3, 2}));
    const auto& gesperrt = (*s)["erinnerungen"][1];
    EXPECT_EQ(gesperrt["gesperrt"], true);
    EXPECT_EQ(gesperrt["offeneKonflikte"], 1);
    EXPECT_EQ(gesperrt["thema"], "Ort");
    EXPECT_EQ(gesperrt["faden"], 3);
    EXPECT_TRUE(gesperrt["pflege"].is_object());
    EXPECT_TRUE(gesperrt["einordnung"].is_object());
    std::vector<std::string> texte;
    for (const auto& m : (*s)["manuell"]) texte.push_back(m["text"]);
    EXPECT_EQ(texte, (std::vector<std::string>{"Frei", "Eigene", "Regel fremd"}));
    EXPECT_EQ((*s)["manuell"][0]["vorgang"], "angelegt");
    EXPECT_EQ((*s)["hinweis"], "Analyse pausiert");
    EXPECT_EQ((*s)["revision"], a.revision());
    EXPECT_EQ((*s)["faeden"].size(), 3u);

    // 250 changes leave the newest 200; a conversation without notice has null.
    for (int i = 0; i < 250; ++i)
        a.sql("UPDATE wissen SET text='Frei " + std::to_string(i) + "' WHERE text LIKE 'Frei%'");
    auto neu = kontext::intelligenz_stand(a.db.verbindung, *anderes);
    ASSERT_TRUE(neu) << neu.error().text;
    EXPECT_EQ((*neu)["manuell"].size(), 200u);
    EXPECT_EQ((*neu)["manuell"][0]["text"], "Frei 249");
    EXPECT_TRUE((*neu)["hinweis"].is_null());
    EXPECT_EQ((*neu)["erinnerungen"], json::array());
    EXPECT_EQ((*neu)["pflegeProtokoll"], json::array());
}

TEST(Gedaechtnisstand, AbschnitteKontextUndFremderKreis) {
    test::Faeden a;
    std::string sql =
        "INSERT INTO gedaechtnis_abschnitte(id,gespraech,von,bis,inhalt,quelle_hash,"
        "modell,zeit,gesperrt) VALUES";
    for (int i = 1; i <= 150; ++i)
        sql += (i > 1 ? "," : "") + std::string("(") + std::to_string(i) + ",1," +
               std::to_string(i) + "," + std::to_string(i) + "," +
               (i == 149 ? "'kein json'" : "'{\"z\":1}'") + ",'','',5," + (i == 148 ? "1" : "0") +
               ")";
    a.sql(sql +
          ";INSERT INTO gedaechtnis_entfernt VALUES('abschnitt',150);"
          "INSERT INTO meta VALUES('kontextStand:1','')");
    auto s = gedaechtnis_stand(a.db, 0);
    ASSERT_TRUE(s) << s.error().text;
    const auto& abschnitte = (*s)["abschnitte"];
    ASSERT_EQ(abschnitte.size(), 100u);
    EXPECT_EQ(abschnitte[0]["id"], 149);
    EXPECT_TRUE(abschnitte[0]["inhalt"].is_null());
    EXPECT_EQ(abschnitte[1]["gesperrt"], true);
    EXPECT_EQ(abschnitte[2]["inhalt"]["z"], 1);
    EXPECT_EQ(abschnitte[99]["id"], 50);
    EXPECT_TRUE((*s)["kontext"].is_null());
    EXPECT_EQ((*s)["aufbewahrung"]["vollstaendig"], false);
    EXPECT_FALSE(a.db.verbindung.in_transaktion());

    a.sql("UPDATE meta SET wert='{kaputt' WHERE id='kontextStand:1'");
    EXPECT_TRUE((*gedaechtnis_stand(a.db, 0))["kontext"].is_null());
    // Another owner's circle: refused with the guard's text.
    a.sql("UPDATE gedaechtnis_kreise SET eigentuemer='jemand-anders'");
    auto fremd = gedaechtnis_stand(a.db, 0);
    ASSERT_FALSE(fremd);
    EXPECT_EQ(fremd.error().text, kontext::kFremderKreis);
}

// A writer adds a memory and raises the revision in one transaction, over and over, while the
// view is read on its own connection: every view's revision must be the one of its lists.
TEST(Gedaechtnisstand, RevisionGehoertZuDenListen) {
    test::Faeden a;
    const auto basis = a.revision();
    std::atomic<bool> fertig = false;
    std::string fehler;
    auto schreiben = [&](store::Verbindung& v, int i) -> Ergebnis<void> {
        auto t = store::Transaktion::beginnen(v, store::Transaktion::Art::Immediate);
        if (!t) return kontext::aus_speicher(t.error());
        if (auto r = v.ausfuehren(
                "INSERT INTO gedaechtnis_erinnerungen(id,gespraech,faden,schluessel,aktuell) "
                "VALUES(?,1,1,?,1)",
                i, "k" + std::to_string(i));
            !r)
            return kontext::aus_speicher(r.error());
        if (auto r = kontext::gedaechtnis_geaendert_melden(v, 1); !r) return r;
        if (auto c = t->commit(); !c) return kontext::aus_speicher(c.error());
        return {};
    };
    ASSERT_TRUE(schreiben(a.db.verbindung, 10));
    std::thread schreiber([&] {
        auto db = mitarbeiter_db_oeffnen(a.ordner.pfad());
        if (!db) fehler = db.error().text;
        for (int i = 11; db && i < 500 && fehler.empty(); ++i)
            if (auto r = schreiben(db->verbindung, i); !r) fehler = r.error().text;
        fertig = true;
    });
    auto leser = mitarbeiter_db_oeffnen(a.ordner.pfad());
    int gesehen = 0;
    do {
        if (!leser) break;
        leser->gespraech = 1;
        auto s = gedaechtnis_stand(*leser, 0);
        if (!s) {
            ADD_FAILURE() << s.error().text;
            break;
        }
        const auto& i = (*s)["intelligenz"];
        EXPECT_EQ((*s)["akte"]["revision"], i["revision"]);
        EXPECT_EQ(i["revision"].get<std::int64_t>() - basis,
                  static_cast<std::int64_t>(i["erinnerungen"].size()) - 2);
        gesehen = static_cast<int>(i["erinnerungen"].size());
    } while (!fertig);
    schreiber.join();
    ASSERT_TRUE(leser);
    EXPECT_EQ(fehler, "");
    EXPECT_GT(gesehen, 2);
}

// A statement of the topic file as the page's rows show it.
json seitenform(const json& aussage) {
    json aus = json::object();
    for (const char* k : {"begruendung", "beleg", "nummer", "quelle", "text", "version",
                          "widerspruch", "zeit", "zitat"})
        aus[k] = aussage.contains(k) ? aussage[k] : json(nullptr);
    return aus;
}

// A reference to the customer field of a CRM connection that is not configured, as stored.
std::string kundenreferenz() {
    app::Fachreferenz referenz;
    referenz.anbindung = "crm";
    referenz.werkzeug = "kunde";
    referenz.objekttyp = "Kunde";
    referenz.kennung = "K-1";
    referenz.argumente = json{{"id", "K-1"}};
    return core::json::dump(app::fachreferenz_als_json(referenz));
}

// The view is written as text without building it as a value: the text must be what the value
// form dumps to (keys in byte order, the same escapes), and each statement of the topic file the
// one the statement list builds, with its reason. Stored texts carry quotes, a line break, a
// control character, umlauts and a byte that is no UTF-8.
TEST(Gedaechtnisstand, TextIstDieWertform) {
    test::Faeden a;
    const auto referenztext = kundenreferenz();
    a.sql(
        "INSERT INTO gedaechtnis_versionen(id,erinnerung,nummer,text,beleg,zitat,quelle,zeit) "
        "VALUES(3,1,2,'120 \"neu\"'||char(10)||'ü'||char(1)," +
        std::to_string(a.m1) +
        ",CAST(X'5A69746174FF' AS TEXT),'Nutzer',3);"
        "INSERT INTO gedaechtnis_konflikte(erinnerung,alt,neu,grund,status,zeit) "
        "VALUES(1,1,3,'g','offen',3);"
        "INSERT INTO gedaechtnis_begruendungen VALUES(1,'Weil er \"100\" sagte – \\ ok');"
        "INSERT INTO gedaechtnis_ordnung(erinnerung,art,zustand) VALUES(2,'entscheidung',"
        "'erledigt');"
        "INSERT INTO gedaechtnis_pflege(erinnerung,wichtig,gueltig_bis,geprueft,version,status,"
        "hinweis) VALUES(1,1,99,7,1,'bestaetigt','Quelle \"CRM\"');"
        "INSERT INTO meta VALUES('analyseHinweis:1','Analyse \"pausiert\"');"
        "INSERT INTO meta VALUES('kontextStand:1','{\"genutzt\":5,\"grenze\":9}')");
    a.sql("INSERT INTO gedaechtnis_pflege(erinnerung,referenz) VALUES(2,'" + referenztext + "')");
    a.db.gespraech = 1;
    auto text = gedaechtnis_stand_text(a.db, 50);
    ASSERT_TRUE(text) << text.error().text;
    auto wert = core::json::parse(*text);
    ASSERT_TRUE(wert) << wert.error().text();
    EXPECT_EQ(core::json::dump(*wert), *text);
    auto stand = gedaechtnis_stand(a.db, 50);
    ASSERT_TRUE(stand) << stand.error().text;
    EXPECT_EQ(*stand, *wert);
    EXPECT_EQ((*stand)["kontext"], json::parse(R"({"genutzt":5,"grenze":9})"));
    EXPECT_EQ((*stand)["intelligenz"]["hinweis"], "Analyse \"pausiert\"");
    // The threads, revision and topic read once for both lists: each list as it reads them
    // itself, the topic file's statements cut to what the page's rows show.
    auto akte_allein = kontext::themenakte_bauen(a.db.verbindung, 1);
    ASSERT_TRUE(akte_allein) << akte_allein.error().text;
    for (auto& e : (*akte_allein)["erinnerungen"])
        for (auto& aussage : e["aussagen"]) aussage = seitenform(aussage);
    EXPECT_EQ(core::json::dump((*stand)["akte"]), core::json::dump(*akte_allein));
    auto listen_allein = kontext::intelligenz_stand(a.db.verbindung, 1);
    ASSERT_TRUE(listen_allein) << listen_allein.error().text;
    EXPECT_EQ(core::json::dump((*stand)["intelligenz"]), core::json::dump(*listen_allein));
    EXPECT_EQ((*stand)["thema"], (*akte_allein)["thema"]);

    // Statement for statement the list's own objects in the page's members, plus the reason.
    auto zeilen = kontext::erinnerungen_des_themas(a.db.verbindung, 1);
    ASSERT_TRUE(zeilen) << zeilen.error().text;
    std::map<std::int64_t, json> nach_version;
    for (const auto& z : *zeilen) nach_version[z["version"].get<std::int64_t>()] = z;
    std::size_t gezaehlt = 0;
    for (const auto& e : (*stand)["akte"]["erinnerungen"])
        for (auto aussage : e["aussagen"]) {
            const auto version = aussage["version"].get<std::int64_t>();
            EXPECT_EQ(aussage["begruendung"],
                      version == 1 ? json("Weil er \"100\" sagte – \\ ok") : json(nullptr));
            aussage.erase("begruendung");
            // As sent: a byte that is no UTF-8 goes out as U+FFFD either way.
            auto erwartet = seitenform(nach_version[version]);
            erwartet.erase("begruendung");
            EXPECT_EQ(core::json::dump(aussage), core::json::dump(erwartet)) << version;
            ++gezaehlt;
        }
    EXPECT_EQ(gezaehlt, zeilen->size());
    EXPECT_EQ(gezaehlt, 3u);
    const auto& aussagen = (*stand)["akte"]["erinnerungen"][0]["aussagen"];
    EXPECT_EQ(aussagen[0]["zitat"], "Zitat\xEF\xBF\xBD");
    // The care state stands once per memory, in the memory list, not in each statement.
    EXPECT_FALSE(aussagen[1].contains("pflege"));
    EXPECT_EQ(nach_version[aussagen[1]["version"].get<std::int64_t>()]["pflege"]["hinweis"],
              "Quelle \"CRM\"");

    // An entry carries the care state and order its current statement shows.
    const auto& akte = (*stand)["akte"]["erinnerungen"];
    const auto& eintraege = (*stand)["intelligenz"]["erinnerungen"];
    ASSERT_EQ(eintraege.size(), 2u);
    for (const auto& e : eintraege) {
        const auto& aktuell = nach_version[e["aktuell"].get<std::int64_t>()];
        EXPECT_EQ(e["pflege"], aktuell["pflege"]) << e["id"];
        EXPECT_EQ(e["einordnung"], aktuell["einordnung"]) << e["id"];
        EXPECT_EQ(e.contains("hinweis"), aktuell["pflege"]["erneutPruefen"] == true) << e["id"];
    }
    EXPECT_TRUE(nach_version[2]["pflege"]["referenz"].is_object());
    EXPECT_EQ(akte[1]["art"], "entscheidung");
    EXPECT_EQ(akte[1]["zustand"], "erledigt");
}

// The page's topic file takes each memory's care state from the memory lists instead of its
// statements: every reason a section's review can give must come out as the full file gives
// it. One section per case refers to one memory; their ranges hold no evidence, so only the
// recorded reference counts.
TEST(Gedaechtnisstand, PruefbedarfNimmtDenPflegestandDerListen) {
    test::Faeden a;
    const auto m = std::to_string(*nachricht_einfuegen(a.db, "nutzer", "Termin und Preis.", 3));
    a.sql(
        // 3: a field reference of a connection that is not set up, 4: expired, 5: corrected,
        // 6: locked, 7: confirmed in the chat only.
        "INSERT INTO gedaechtnis_erinnerungen(id,gespraech,faden,schluessel,aktuell,gesperrt) "
        "VALUES(3,1,1,'preis',4,0),(4,1,1,'termin',5,0),(5,1,2,'ort',7,0),(6,1,2,'zug',8,1),"
        "(7,1,2,'hotel',9,0);"
        "INSERT INTO gedaechtnis_versionen(id,erinnerung,nummer,text,beleg,zitat,quelle,zeit) "
        "VALUES(3,1,2,'120'," +
        m + ",'Preis','Nutzer',3),(4,3,1,'50'," + m + ",'Preis','Nutzer',3),(5,4,1,'Mai'," + m +
        ",'Termin','Nutzer',3),(6,5,1,'Rom'," + m + ",'Termin','Nutzer',3),(7,5,2,'Mailand'," + m +
        ",'Termin','Nutzer',3),(8,6,1,'IC'," + m + ",'Termin','Nutzer',3),(9,7,1,'Hafen'," + m +
        ",'Termin','Nutzer',3);"
        "INSERT INTO gedaechtnis_konflikte(erinnerung,alt,neu,grund,status,zeit) "
        "VALUES(1,1,3,'g','offen',3);"
        "INSERT INTO gedaechtnis_pflege(erinnerung,gueltig_bis) VALUES(4,1);"
        "INSERT INTO gedaechtnis_pflege(erinnerung,status) VALUES(7,'bestaetigt');"
        "INSERT INTO gedaechtnis_abschnitte(id,gespraech,von,bis,inhalt,quelle_hash,modell,zeit) "
        "SELECT value,1,900+value,900+value,'{}','','',1 FROM json_each('[1,2,3,4,5,6,7]');"
        "INSERT INTO gedaechtnis_bezuege VALUES('abschnitt',1,1,1,1),('abschnitt',2,1,2,2),"
        "('abschnitt',3,1,3,4),('abschnitt',4,1,4,5),('abschnitt',5,1,5,6),"
        "('abschnitt',6,1,6,8),('abschnitt',7,1,7,9)");
    a.sql("INSERT INTO gedaechtnis_pflege(erinnerung,referenz) VALUES(3,'" + kundenreferenz() +
          "')");
    a.db.gespraech = 1;
    const struct {
        std::int64_t abschnitt;
        const char* grund;  // none: no review needed
    } faelle[] = {
        {1, "Eine verwendete Erinnerung enthält einen offenen Widerspruch."},
        {2, nullptr},
        {3, "Die Fachquelle einer verwendeten Erinnerung muss erneut geprüft werden."},
        {4, "Die Fachquelle einer verwendeten Erinnerung muss erneut geprüft werden."},
        {5, "Eine verwendete Erinnerung wurde korrigiert."},
        {6, "Eine verwendete Quelle ist nicht mehr verfügbar oder diesem Thema zugeordnet."},
        {7, nullptr},
    };
    auto text = gedaechtnis_stand_text(a.db, 50);
    ASSERT_TRUE(text) << text.error().text;
    const auto stand = json::parse(*text);
    auto voll = kontext::themenakte_bauen(a.db.verbindung, 1);
    ASSERT_TRUE(voll) << voll.error().text;
    const auto& folgen = stand["akte"]["prueffolgen"];
    EXPECT_EQ(folgen, (*voll)["prueffolgen"]);
    for (const auto& f : faelle) {
        const auto it =
            std::ranges::find_if(folgen, [&](const json& p) { return p["id"] == f.abschnitt; });
        if (!f.grund) {
            EXPECT_EQ(it, folgen.end()) << f.abschnitt;
            continue;
        }
        ASSERT_NE(it, folgen.end()) << f.abschnitt;
        // A memory the topic no longer lists is named by none.
        const json erinnerung = f.abschnitt == 6 ? json(nullptr) : json(f.abschnitt);
        EXPECT_EQ((*it)["pruefbedarf"]["gruende"],
                  json::array({{{"erinnerung", erinnerung}, {"grund", f.grund}}}))
            << f.abschnitt;
    }
}

// The page reloads this view after every change and sends its revision back: a faster road must
// answer the same bytes. The fixture holds what changes a row's form: open and settled
// conflicts, a pinned, a locked, an expired and a decided memory, a reference to a field, a
// locked section, a section that used a corrected statement, threads, rules and upkeep steps.
TEST(Gedaechtnisstand, TextGleichtDemAufgenommenen) {
    const char* quelle = std::getenv("KELVO_SOURCE_DIR");
    ASSERT_NE(quelle, nullptr);
    const std::string pfad = std::string(quelle) + "/mitarbeiter/testdata/gedaechtnisstand.json";
    std::ifstream datei(pfad, std::ios::binary);
    ASSERT_TRUE(datei) << pfad;
    const std::string aufgenommen{std::istreambuf_iterator<char>(datei), {}};

    test::Faeden a;
    const auto m3 = *nachricht_einfuegen(a.db, "nutzer", "Hotel am Meer, Budget 120.", 3);
    const auto m4 = *nachricht_einfuegen(a.db, "nutzer", "Abflug um 9 Uhr.", 4);
    const auto referenztext = kundenreferenz();
    a.sql(
        "INSERT INTO gedaechtnis_faeden(id,gespraech,titel) VALUES(3,1,'Hotel \"Meer\"'),"
        "(4,1,'Flug');"
        // 3: pinned and expired, 4: locked, 5: decided, 6: its conflict settled.
        "INSERT INTO gedaechtnis_erinnerungen(id,gespraech,faden,schluessel,aktuell,gesperrt) "
        "VALUES(3,1,3,'hotel',4,0),(4,1,4,'abflug',5,1),(5,1,4,'flugzeit',6,0),"
        "(6,1,3,'zimmer',7,0);"
        "INSERT INTO gedaechtnis_versionen(id,erinnerung,nummer,text,beleg,zitat,quelle,zeit) "
        "VALUES(3,1,2,'120 \"neu\"'||char(10)||'ü'||char(1)," +
        std::to_string(a.m1) +
        ",CAST(X'5A69746174FF' AS TEXT),'Nutzer',3),(4,3,1,'Hotel am Meer'," + std::to_string(m3) +
        ",'Hotel am Meer','KI-Ableitung: m',3),(5,4,1,'9 Uhr'," + std::to_string(m4) +
        ",'Abflug um 9 Uhr','KI-Ableitung: m',4),(6,5,1,'Morgens'," + std::to_string(m4) +
        ",'um 9 Uhr','Nutzer',4),(7,6,1,'Meerblick'," + std::to_string(m3) +
        ",'am Meer','Nutzer',3),(8,6,2,'Innenhof'," + std::to_string(m3) +
        ",'Hotel','KI-Ableitung: m',3),(9,2,2,'Rom im Mai'," + std::to_string(a.m2) +
        ",'Rom','Nutzer',2);"
        "INSERT INTO gedaechtnis_zuordnung VALUES(" +
        std::to_string(m3) + ",3,0.9),(" + std::to_string(m4) +
        ",4,0.85);"
        "INSERT INTO gedaechtnis_konflikte(erinnerung,alt,neu,grund,status,zeit) VALUES"
        "(1,1,3,'g','offen',3),(6,7,8,'Abweichend','geloest',5),(2,2,9,'Monat','offen',6);"
        "INSERT INTO gedaechtnis_begruendungen VALUES(1,'Weil er \"100\" sagte – \\ ok'),"
        "(4,'Aus der Buchung');"
        "INSERT INTO gedaechtnis_ordnung(erinnerung,art,zustand) VALUES(2,'entscheidung',"
        "'erledigt'),(5,'entscheidung','aktiv');"
        "INSERT INTO gedaechtnis_pflege(erinnerung,wichtig,gueltig_bis,geprueft,version,status,"
        "hinweis) VALUES(1,1,99,7,1,'bestaetigt','Quelle \"CRM\"'),(3,1,50,NULL,0,'ungeprueft','');"
        "INSERT INTO gedaechtnis_abschnitte(id,gespraech,von,bis,inhalt,quelle_hash,modell,zeit,"
        "gesperrt) VALUES(1,1,1,2,'{\"zusammenfassung\":\"Budget und Rom\"}','','',5,0),"
        "(2,1,90,91,'{\"zusammenfassung\":\"Gesperrt\"}','','',6,1),(3,1,4,4,'kein "
        "json','','',7,0);"
        "INSERT INTO gedaechtnis_bezuege VALUES('abschnitt',1,1,2,2),('abschnitt',3,1,5,5);"
        "INSERT INTO gedaechtnis_pflege_protokoll(gespraech,revision,art,vorher,zeit) "
        "VALUES(1,1,'umbenennen','{\"titel\":\"Alt\"}',8);"
        "INSERT INTO wissen(art,text,quelle,zeit,gespraech) VALUES('regel','Rechnungen "
        "ablegen','Nutzer',1,0),('erinnerung','Budget \"knapp\"','KI',2,1);"
        "INSERT INTO meta VALUES('analyseHinweis:1','Analyse \"pausiert\"');"
        "INSERT INTO meta VALUES('kontextStand:1','{\"genutzt\":5,\"grenze\":9}')");
    a.sql("INSERT INTO gedaechtnis_pflege(erinnerung,referenz) VALUES(2,'" + referenztext + "')");
    a.db.gespraech = 1;
    auto text = gedaechtnis_stand_text(a.db, 1'000'000);
    ASSERT_TRUE(text) << text.error().text;
    EXPECT_EQ(*text, aufgenommen);
}

}  // namespace
}  // namespace kelvo::mitarbeiter
