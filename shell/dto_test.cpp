#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <type_traits>

#include "core/json.hpp"
#include "core/testdata/datensaetze.hpp"
#include "core/utf8.hpp"
#include "shell/dto_datei.hpp"
#include "shell/dto_mail.hpp"

namespace kelvo::shell {
namespace {

using core::test::lesefehler;
using core::test::lesefehler_text;
using core::test::mit;
using core::test::schluessel;
using nlohmann::json;

// The command form: every key in declared order, absent values as null,
// empty lists as [].
TEST(Dto, BefehlsformMitAllenSchluesseln) {
    MailZeileDto zeile;
    zeile.id = "m1";
    zeile.receivedAt = -5;
    AnlassDto aufgabe{"aufgabe",    std::nullopt, std::nullopt, std::nullopt,
                      std::nullopt, std::nullopt, false};
    PostausgangDto ausgang;
    ausgang.versuche = 3;
    const struct {
        const char* name;
        std::string json;
        const char* erwartet;
    } faelle[] = {
        {"zeile_ohne_anlass_und_kategorien", core::json::to_json(zeile),
         R"({"id":"m1","folder":"","thread":"","fromLabel":"","fromEmail":"","initials":"",)"
         R"("an":"","subject":"","preview":"","receivedAt":-5,"isRead":false,"isFlagged":false,)"
         R"("hasAttachments":false,"antwort":"","anlass":null,"kategorien":[]})"},
        {"aufgabe_ohne_faelligkeit", core::json::to_json(aufgabe),
         R"({"art":"aufgabe","start":null,"ende":null,"ort":null,"einladung":null,)"
         R"("zusage":null,"beantwortbar":false})"},
        {"postausgang_ohne_fehler", core::json::to_json(ausgang),
         R"({"background":false,"account":"","marke":"","text":"","betreff":"","an":"",)"
         R"("versuche":3,"fehler":null,"haengt":false,"eingereihtMs":0})"},
        {"adresse_ohne_name", core::json::to_json(AdresseDto{std::nullopt, "a@b.de"}),
         R"({"name":null,"email":"a@b.de"})"},
        {"leere_seite", core::json::to_json(MailSeiteDto{{}, 17}), R"({"messages":[],"total":17})"},
        {"suche_ohne_klage", core::json::to_json(SuchergebnisDto{}),
         R"({"treffer":[],"gesamt":0,"bedeutung":"unverfuegbar","klage":"","aufbauOffen":0,)"
         R"("bereich":""})"},
        {"plugin_ohne_seiten", core::json::to_json(mit<PluginDto>([](auto& p) {
             p.kennung = "p";
             p.laeuft = true;
             p.rechte = {{"mail-lesen", "Mail lesen"}};
         })),
         R"({"ui":null,"kennung":"p","name":"","fassung":"","lizenz":"","quelltext":"",)"
         R"("endungen":[],"ordner":"","laeuft":true,"klage":"","lizenzdateien":[],)"
         R"("nachschub":"","ursprung":"","rechte":[["mail-lesen","Mail lesen"]]})"},
        {"klartext_ansicht",
         core::json::to_json(DateiansichtDto{AnsichtKlartext{"a.txt", {"Hallo", "utf-8", {}}}}),
         R"({"art":"klartext","name":"a.txt","klartext":{"text":"Hallo","kodierung":"utf-8",)"
         R"("warnungen":[]}})"},
        {"video_ohne_adresse",
         core::json::to_json(DateiansichtDto{AnsichtVideo{"v.mp4", {"video/mp4", "AAA=", 2, ""}}}),
         R"({"art":"video","name":"v.mp4","video":{"art":"video/mp4","daten":"AAA=","bytes":2,)"
         R"("url":""}})"},
        {"verzeichnis_ohne_eltern",
         core::json::to_json(OrdnerInhaltDto{"/",
                                             "/",
                                             std::nullopt,
                                             {{"a", "/a", false, std::nullopt, std::nullopt, true}},
                                             false}),
         R"({"pfad":"/","name":"/","aufwaerts":null,"eintraege":[{"name":"a","pfad":"/a",)"
         R"("ordner":false,"groesse":null,"geaendert":null,"zeigbar":true}],"gekuerzt":false})"},
        {"mcp_konfig",
         core::json::to_json(
             McpKonfigDto{true, {Datenrecht::quarantaene_lesen, Datenrecht::dateien_lesen}, {}}),
         R"({"aktiv":true,"rechte":["quarantaene-lesen","dateien-lesen"],"automatisch":[]})"},
        {"schritt_noch_nicht_gelaufen",
         core::json::to_json(Change{"move",
                                    std::nullopt,
                                    "/b",
                                    {3, std::nullopt, "ab"},
                                    "offen",
                                    std::nullopt,
                                    std::nullopt}),
         R"({"action":"move","source":null,"destination":"/b","fingerprint":{"bytes":3,)"
         R"("modifiedAt":null,"sha256":"ab"},"status":"offen","error":null,"completedAt":null})"},
        {"kalenderfarben_sortiert",
         core::json::to_json(
             std::map<std::string, std::string>{{"z@x", "#000000"}, {"a@x", "#ffffff"}}),
         R"({"a@x":"#ffffff","z@x":"#000000"})"},
        {"kein_vermerk", core::json::to_json(std::optional<app::EntwurfVermerkDto>{}), "null"},
    };
    for (const auto& f : faelle) EXPECT_EQ(f.json, f.erwartet) << f.name;
}

// The value form keeps the same keys and values, in byte order of the keys.
TEST(Dto, WertformSortiertDieSchluessel) {
    EXPECT_EQ(core::json::dump(core::json::to_value(AnhangDto{"1", "a.pdf", 9, "application/pdf"})),
              R"({"art":"application/pdf","groesse":9,"id":"1","name":"a.pdf"})");
}

TEST(Dto, GespeicherteEinschaetzungLesen) {
    const auto ohne_rest = core::json::from_json<AssistDto>(
        R"({"priority":"Hoch","bullets":["a"],"needsReply":true,"model":"m"})"
        "\n");
    ASSERT_TRUE(ohne_rest);
    EXPECT_EQ(*ohne_rest, (AssistDto{"Hoch", {"a"}, true, "m", std::nullopt, false}));

    EXPECT_EQ(lesefehler_text<AssistDto>(
                  R"({"priority":"H","bullets":[],"needsReply":"ja","model":"m"})"),
              "invalid type: string \"ja\", expected a boolean at line 1 column 46");
    EXPECT_EQ(lesefehler_text<AssistDto>(R"(["H",[],false])"),
              "invalid length 3, expected struct AssistDto with 6 elements at line 1 column 14");
    EXPECT_NE(lesefehler_text<AssistDto>(
                  R"({"priority":"H","bullets":[],"needsReply":false,"model":"m"}{})"),
              "(gelesen)");
}

TEST(Dto, BriefingPlanLesen) {
    const auto array = core::json::from_value<BriefingPlan>(
        json::parse(R"([true,"07:00","Europe/Vienna",false,4])"));
    const auto objekt = core::json::from_value<BriefingPlan>(json::parse(
        R"({"gespraech":4,"werktags":false,"zeitzone":"Europe/Vienna","uhrzeit":"07:00","aktiv":true})"));
    ASSERT_TRUE(array);
    ASSERT_TRUE(objekt);
    EXPECT_EQ(*array, *objekt);
    EXPECT_EQ(core::json::from_value<BriefingPlan>(json::parse("{}")), BriefingPlan{});
    EXPECT_EQ(lesefehler<BriefingPlan>(json::parse("true")),
              "invalid type: boolean `true`, expected struct BriefingPlan");
}

TEST(Dto, DateiansichtLiestSichZurueck) {
    const DateiansichtDto ansicht = AnsichtBild{"b.png", {"image/png", "iVBO", 4}};
    const auto gelesen = core::json::from_json<DateiansichtDto>(core::json::to_json(ansicht));
    ASSERT_TRUE(gelesen);
    EXPECT_EQ(*gelesen, ansicht);
    EXPECT_EQ(lesefehler<DateiansichtDto>(json::parse(R"({"art":"audio","name":"x"})")),
              "unknown variant `audio`, expected one of `email`, `text`, `mappe`, `klartext`, "
              "`bild`, `pdf`, `video`");
}

TEST(Dto, ChangeLiestNurBekannteSchluessel) {
    const auto gelesen = core::json::from_value<Change>(json::parse(
        R"({"Action":"x","action":"copy","destination":"/d","fingerprint":{"bytes":1,"sha256":"s"},)"
        R"("status":"fertig","completedAt":5,"extra":true})"));
    ASSERT_TRUE(gelesen);
    EXPECT_EQ(
        *gelesen,
        (Change{"copy", std::nullopt, "/d", {1, std::nullopt, "s"}, "fertig", std::nullopt, 5}));
}

TEST(Dto, BedeutungstrefferEinfuegen) {
    const auto treffer = [](std::string konto, std::string id) {
        SuchtrefferDto t;
        t.konto = std::move(konto);
        t.id = std::move(id);
        return t;
    };
    SuchergebnisDto ergebnis;
    ergebnis.treffer = {treffer("a", "1"), treffer("a", "2")};
    ergebnis.gesamt = 40;
    bedeutungstreffer_einfuegen(
        ergebnis, {treffer("a", "2"), treffer("b", "2"), treffer("c", "9"), treffer("c", "9")});
    std::vector<std::string> reihe;
    for (const auto& t : ergebnis.treffer) reihe.push_back(t.konto + "/" + t.id);
    EXPECT_EQ(reihe, (std::vector<std::string>{"a/1", "a/2", "b/2", "c/9", "c/9"}));
    EXPECT_EQ(ergebnis.gesamt, 43u);
    EXPECT_EQ(ergebnis.bedeutung, "beigetragen");

    SuchergebnisDto nichts;
    nichts.treffer = {treffer("a", "1")};
    nichts.gesamt = 1;
    bedeutungstreffer_einfuegen(nichts, {treffer("a", "1")});
    EXPECT_EQ(nichts.gesamt, 1u);
    EXPECT_EQ(nichts.bedeutung, "nichts");
}

TEST(Dto, WeiterleitungStand) {
    const auto anhang = [](std::string zustand) {
        WeiterleitungAnhangDto a;
        a.zustand = std::move(zustand);
        return a;
    };
    const std::string fehlt =
        "Diese Nachricht trägt Anhänge, deren Liste hier noch fehlt — Fenra Kelvo schlägt sie "
        "beim Anbieter nach. Sie erscheinen gleich.";
    const struct {
        const char* name;
        std::vector<std::string> zustaende;
        bool liste_fehlt;
        bool laeuft, sendbar;
        std::string klage;
    } faelle[] = {
        {"alle_bereit", {"bereit", "bereit"}, false, false, true, ""},
        {"einer_fehlgeschlagen", {"bereit", "fehler"}, false, false, false, ""},
        {"fehlgeschlagener_verworfen", {"bereit", "verworfen"}, false, false, true, ""},
        {"einer_holt", {"holt", "fehler"}, false, true, false, ""},
        {"einer_offen", {"offen"}, false, true, false, ""},
        {"liste_fehlt_leer", {}, true, true, false, fehlt},
        {"liste_fehlt_bereit", {"bereit"}, true, true, false, fehlt},
    };
    for (const auto& f : faelle) {
        std::vector<WeiterleitungAnhangDto> anhaenge;
        for (const auto& z : f.zustaende) anhaenge.push_back(anhang(z));
        const auto stand = weiterleitung_stand_bauen("mk", anhaenge, f.liste_fehlt);
        EXPECT_EQ(stand.laeuft, f.laeuft) << f.name;
        EXPECT_EQ(stand.sendbar, f.sendbar) << f.name;
        EXPECT_EQ(stand.klage, f.klage) << f.name;
        EXPECT_EQ(stand.marke, "mk");
        EXPECT_EQ(stand.anhaenge, anhaenge);
    }
}

TEST(Dto, SchluesselUndReihenfolgeDerAntworten) {
    const struct {
        const char* name;
        std::string ist;
        const char* soll;
    } faelle[] = {
        {"AnhangDto", schluessel<AnhangDto>(), "id,name,groesse,art"},
        {"SuchtrefferDto", schluessel<SuchtrefferDto>(),
         "id,konto,ordner,ordnerName,subject,fromLabel,receivedAt,gelesen,ausschnitt,quelle,"
         "hatAnhang,anlass"},
        {"AntwortFundDto", schluessel<AntwortFundDto>(),
         "id,folder,folderName,subject,an,receivedAt,woher"},
        {"WeiterleitungAnhangDto", schluessel<WeiterleitungAnhangDto>(),
         "anhang,name,groesse,art,zustand,klage"},
        {"EntwurfVermerkDto", schluessel<app::EntwurfVermerkDto>(), "betreff,text,wannMs"},
        {"AssistDto", schluessel<AssistDto>(),
         "priority,bullets,needsReply,model,uebergangen,ausAblage"},
        {"KategorieFarbeDto", schluessel<KategorieFarbeDto>(), "name,farbe,gewaehlt"},
        {"MeldungPostfachDto", schluessel<MeldungPostfachDto>(), "adresse,name,an"},
        {"DateiortDto", schluessel<DateiortDto>(), "name,pfad,laufwerk"},
        {"McpWerkzeugDto", schluessel<McpWerkzeugDto>(), "name,beschreibung,recht,bestaetigung"},
        {"McpFrageDto", schluessel<McpFrageDto>(), "marke,werkzeug,text,argumente"},
        {"ModellVergleichDto", schluessel<ModellVergleichDto>(),
         "name,denken,dauerMs,eingabeToken,ausgabeToken,probe,fehler"},
        {"BriefingPlan", schluessel<BriefingPlan>(), "aktiv,uhrzeit,zeitzone,werktags,gespraech"},
        {"PlanungskalenderEintrag", schluessel<PlanungskalenderEintrag>(), "parent,address,name"},
        {"UiBeitrag", schluessel<UiBeitrag>(), "id,ort,titel,icon,seite"},
        {"PluginUi", schluessel<PluginUi>(), "vertrag,beitraege"},
        {"MailVorschau", schluessel<MailVorschau>(),
         "subject,sender,to,cc,date,body,attachments,truncated"},
        {"BildInhalt", schluessel<BildInhalt>(), "art,daten,bytes"},
        {"PdfInhalt", schluessel<PdfInhalt>(), "daten,bytes"},
        {"AntwortSucheDto", schluessel<AntwortSucheDto>(), "treffer,hinweis"},
        {"WeiterleitungStandDto", schluessel<WeiterleitungStandDto>(),
         "marke,anhaenge,laeuft,sendbar,klage"},
        {"AnhangVonPlatteDto", schluessel<AnhangVonPlatteDto>(), "name,art,groesse,daten"},
    };
    for (const auto& f : faelle) EXPECT_EQ(f.ist, f.soll) << f.name;
}

// Widths the interface relies on where a count could be taken for another.
static_assert(std::is_same_v<decltype(ModellVergleichDto::eingabeToken), std::uint32_t>);
static_assert(std::is_same_v<decltype(ModellVergleichDto::dauerMs), std::uint64_t>);

}  // namespace
}  // namespace kelvo::shell
