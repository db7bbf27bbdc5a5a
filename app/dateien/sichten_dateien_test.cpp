/*
 * Pins the exact JSON of the file views and related answer types by comparing whole strings, so a
 * renamed key, a changed order or a dropped null fails a test. Two writers are covered:
 * dateiansicht_als_json followed by dump for the tool form, and core::json::to_json for the
 * command form. The way back is checked through from_json, from_value and lesefehler. Each test
 * builds its own values and depends on no other test.
 */
#include "app/dateien/sichten_dateien.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/testdata/datensaetze.hpp"

namespace kelvo::app {
namespace {

using core::test::lesefehler;
using core::test::schluessel;

// The tool form: members in byte order, marks only when true, empty lists kept.
TEST(SichtenDateien, DateiansichtAlsJson) {
    Dokument dok;
    // The second member of Lauf is written as "fett" and the third as "kursiv". Members left as {}
    // count as unset and must not show up in the output at all.
    dok.bloecke.push_back(BlockAbsatz{StilUeberschrift{2}, {Lauf{"Titel", true, {}, {}, {}}}});
    // Initialised as depth 0, then numbered true, yet the expected text has "nummeriert" before
    // "tiefe", because this form sorts keys.
    dok.bloecke.push_back(BlockAbsatz{StilListe{0, true}, {Lauf{"eins", {}, {}, {}, {}}}});
    // The nesting is rows, cells, paragraphs, runs. Paragraphs inside a cell carry no
    // "art":"absatz", since they are plain Absatz values and not one of several block kinds.
    dok.bloecke.push_back(BlockTabelle{
        {{Tabellenzelle{{Absatz{StilStandard{}, {Lauf{"Zelle", {}, true, {}, {}}}}}}}}});
    EXPECT_EQ(
        core::json::dump(dateiansicht_als_json(AnsichtText{"Bericht.docx", dok})),
        R"({"art":"text","dokument":{"bloecke":[)"
        R"({"art":"absatz","laeufe":[{"fett":true,"text":"Titel"}],)"
        R"("stil":{"art":"ueberschrift","grad":2}},)"
        R"({"art":"absatz","laeufe":[{"text":"eins"}],)"
        R"("stil":{"art":"liste","nummeriert":true,"tiefe":0}},)"
        R"({"art":"tabelle","zeilen":[[{"absaetze":[{"laeufe":[{"kursiv":true,"text":"Zelle"}],)"
        R"("stil":{"art":"standard"}}]}]]}],"warnungen":[]},"name":"Bericht.docx"})");
    Mappe mappe;
    // The first cell leaves both marks unset and shrinks to its text alone; the second sets both,
    // and its number stays the string "3".
    mappe.blaetter.push_back(
        Blatt{"Tabelle1", {{Mappenzelle{"a", {}, {}}, Mappenzelle{"3", true, true}}}});
    mappe.warnungen.push_back(Warnung{"formeln", 1, "Eine Formel"});
    EXPECT_EQ(
        core::json::dump(dateiansicht_als_json(AnsichtMappe{"z.xlsx", mappe})),
        R"({"art":"mappe","mappe":{"blaetter":[{"name":"Tabelle1","zeilen":[[{"text":"a"},)"
        R"({"formel":true,"text":"3","zahl":true}]]}],"warnungen":[{"anzahl":1,"art":"formeln",)"
        R"("text":"Eine Formel"}]},"name":"z.xlsx"})");
    // Absent and empty stay distinct: the missing date is written as null, the empty cc and body
    // as "". Here "truncated" is written even when false, unlike the marks of a run or cell.
    EXPECT_EQ(
        core::json::dump(dateiansicht_als_json(
            AnsichtEmail{"m.eml", {"Betreff", "a@x", "b@x", "", std::nullopt, "", {}, false}})),
        R"({"art":"email","email":{"attachments":[],"body":"","cc":"","date":null,)"
        R"("sender":"a@x","subject":"Betreff","to":"b@x","truncated":false},"name":"m.eml"})");
}

// The command form: every key in declared order, absent values as null,
// empty lists as [].
TEST(SichtenDateien, BefehlsformMitAllenSchluesseln) {
    // The JSON is already produced while this table is initialised; the loop below only compares.
    const struct {
        const char* name;
        std::string json;
        // Adjacent raw literals are joined without a separator, so the line breaks in the table
        // are not part of the expected JSON.
        const char* erwartet;
    } faelle[] = {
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
    };
    // One side is a std::string, so the texts are compared and not the pointers. The name tells
    // which row failed.
    for (const auto& f : faelle) EXPECT_EQ(f.json, f.erwartet) << f.name;
}

TEST(SichtenDateien, DateiansichtLiestSichZurueck) {
    const DateiansichtDto ansicht = AnsichtBild{"b.png", {"image/png", "iVBO", 4}};
    // The target type names no alternative; the reader has to pick AnsichtBild from "art" in the
    // text.
    const auto gelesen = core::json::from_json<DateiansichtDto>(core::json::to_json(ansicht));
    ASSERT_TRUE(gelesen);
    EXPECT_EQ(*gelesen, ansicht);
    // The message lists the accepted names in a fixed order, so adding, renaming or reordering a
    // view kind means changing this text too.
    EXPECT_EQ(lesefehler<DateiansichtDto>(nlohmann::json::parse(R"({"art":"audio","name":"x"})")),
              "unknown variant `audio`, expected one of `email`, `text`, `mappe`, `klartext`, "
              "`bild`, `pdf`, `video`");
}

TEST(SichtenDateien, ChangeLiestNurBekannteSchluessel) {
    // "Action" with a capital must not be taken for "action", and "extra" must be ignored without
    // an error. "source", "error" and "modifiedAt" are left out on purpose and have to read as
    // absent.
    const auto gelesen = core::json::from_value<Change>(nlohmann::json::parse(
        R"({"Action":"x","action":"copy","destination":"/d","fingerprint":{"bytes":1,"sha256":"s"},)"
        R"("status":"fertig","completedAt":5,"extra":true})"));
    ASSERT_TRUE(gelesen);
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(
        *gelesen,
        (Change{"copy", std::nullopt, "/d", {1, std::nullopt, "s"}, "fertig", std::nullopt, 5}));
}

TEST(SichtenDateien, SchluesselUndReihenfolgeDerAntworten) {
    // schluessel gives the keys as one comma-separated string, so a swapped order fails just as a
    // renamed key does.
    const struct {
        const char* name;
        std::string ist;
        const char* soll;
    } faelle[] = {
        {"DateiortDto", schluessel<DateiortDto>(), "name,pfad,laufwerk"},
        {"BildInhalt", schluessel<BildInhalt>(), "art,daten,bytes"},
        {"PdfInhalt", schluessel<PdfInhalt>(), "daten,bytes"},
        {"AnhangVonPlatteDto", schluessel<AnhangVonPlatteDto>(), "name,art,groesse,daten"},
    };
    for (const auto& f : faelle) EXPECT_EQ(f.ist, f.soll) << f.name;
}

}  // namespace
}  // namespace kelvo::app
