/*
 * Runs office_dokument_lesen on stored sample files and on tiny packages built in memory, and
 * compares the result as JSON, as single fields or as an error message. The built packages hold
 * just the parts the reader needs, which keeps each case down to the one detail it is about.
 * absaetze_lesen is also called directly on XML text, without a package around it.
 */
#include "dokument/inspektion.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "dokument/testdata/vorlage.hpp"
#include "dokument/testdata/zip_bauen.hpp"

namespace kelvo::dokument {
namespace {

using testdaten::Eintrag;

// Written out again instead of shared with the implementation, so a change of the user-facing
// wording makes these tests fail.
const std::string kGespeichert =
    "Gespeicherte Dateifassung; ungespeicherte Änderungen nur über den Euro-Office-Kontext lesen. "
    "Externe Verweise werden nicht abgerufen.";
const std::string kFolien =
    "Text und Sprechernotizen; Inhalte von Bildern, Diagrammen und eingebetteten Objekten sind "
    "nicht vollständig als Text enthalten.";

// The second slide has notes and the first has none, which covers both forms in the JSON and in
// the preview.
TEST(Inspektion, PraesentationMitNotizen) {
    auto o = office_dokument_lesen(testdaten::vorlage("folien.pptx"), paketgrenzen_standard());
    ASSERT_TRUE(o) << officefehler_text(o.error());
    EXPECT_EQ(core::json::to_json(*o),
              R"({"kind":"presentation","slides":[)"
              R"({"number":1,"part":"ppt/slides/slide1.xml","paragraphs":["A"],"notes":[]},)"
              R"({"number":2,"part":"ppt/slides/slide2.xml","paragraphs":["B"],"notes":["N"]}],)"
              R"("sheets":[],"macroParts":[],"limitations":[")" +
                  kGespeichert + R"(",")" + kFolien + R"("]})");
    // The preview ends with the last limitation and no line break after it.
    EXPECT_EQ(praesentation_vorschau_text(*o),
              "Textvorschau der Präsentation. Das Folienlayout ist in Euro-Office sichtbar.\n\n"
              "Folie 1\nA\n\nFolie 2\nB\n\nSprechernotizen\nN\n\n" +
                  kGespeichert + "\n" + kFolien);
}

// B1 holds the shared formula with its range; B2 only refers to it by index "0" and therefore has
// an empty formula and no range. C1 comes from the shared strings, C2 from text inside the cell.
TEST(Inspektion, MappeMitGemeinsamenFormeln) {
    auto o = office_dokument_lesen(testdaten::vorlage("formeln.xlsm"), paketgrenzen_standard());
    ASSERT_TRUE(o) << officefehler_text(o.error());
    EXPECT_EQ(o->kind, "spreadsheet");
    EXPECT_EQ(o->macroParts, std::vector<std::string>{"xl/vbaProject.bin"});
    // The saved-version notice, the macro notice and the workbook notice.
    ASSERT_EQ(o->limitations.size(), 3u);
    // Has to be an assertion, because the next check indexes the first sheet.
    ASSERT_EQ(o->sheets.size(), 1u);
    EXPECT_EQ(
        core::json::to_json(o->sheets[0].cells),
        R"([{"address":"A1","value":"1","valueType":"n","formula":null,"sharedFormulaIndex":null,"formulaRange":null},)"
        R"({"address":"B1","value":"2","valueType":"n","formula":"A1*2","sharedFormulaIndex":"0","formulaRange":"B1:B3"},)"
        R"({"address":"C1","value":"Tonkyoトウ","valueType":"s","formula":null,"sharedFormulaIndex":null,"formulaRange":null},)"
        R"({"address":"A2","value":"2","valueType":"n","formula":null,"sharedFormulaIndex":null,"formulaRange":null},)"
        R"({"address":"B2","value":"4","valueType":"n","formula":"","sharedFormulaIndex":"0","formulaRange":null},)"
        R"({"address":"C2","value":"inline","valueType":"inlineStr","formula":null,"sharedFormulaIndex":null,"formulaRange":null}])");
}

// Builds a workbook with one sheet "a" made of the given cells and shared strings. The type
// "x/worksheet" is enough because only its ending is compared, and the target "w.xml" is resolved
// relative to xl/.
std::vector<std::uint8_t> mappe_mit(std::string_view zellen, std::string_view texte) {
    return testdaten::zip_bauen(
        {{"xl/workbook.xml",
          R"(<workbook><sheets><sheet name="a" r:id="r1"/></sheets></workbook>)"},
         {"xl/_rels/workbook.xml.rels",
          R"(<Relationships><Relationship Id="r1" Type="x/worksheet" Target="w.xml"/></Relationships>)"},
         {"xl/w.xml", "<worksheet><row>" + std::string(zellen) + "</row></worksheet>"},
         {"xl/sharedStrings.xml", std::string(texte)}});
}

TEST(Inspektion, TextverweiseUndZellgrenze) {
    const std::string vier =
        "<sst><si><t>a</t></si><si><t>b</t></si><si><t>c</t></si><si><t>d</t></si></sst>";
    // Four strings make 3 the last valid index, while the same index fails with three. One leading
    // plus is accepted; a minus sign or a missing value is not. A bad reference yields the
    // placeholder text and doesn't fail the read.
    const struct {
        std::string zelle;
        std::string texte;
        std::string wert;
    } faelle[] = {
        {R"(<c t="s"><v>3</v></c>)", vier, "d"},
        {R"(<c t="s"><v>+2</v></c>)", vier, "c"},
        {R"(<c t="s"><v>3</v></c>)", "<sst><si/><si/><si/></sst>", "[Ungültiger Textverweis]"},
        {R"(<c t="s"><v>-1</v></c>)", vier, "[Ungültiger Textverweis]"},
        {R"(<c t="s"></c>)", vier, "[Ungültiger Textverweis]"},
    };
    for (const auto& f : faelle) {
        auto o = office_dokument_lesen(mappe_mit(f.zelle, f.texte), paketgrenzen_standard());
        ASSERT_TRUE(o);
        EXPECT_EQ(o->sheets.at(0).cells.at(0).value, f.wert);
        // The cells have no r attribute, so the address stays empty.
        EXPECT_EQ(o->sheets.at(0).cells.at(0).address, "");
    }
    auto g = paketgrenzen_standard();
    g.max_zellen = 2;
    // Two cells are exactly at the limit and pass; the third one exceeds it.
    EXPECT_TRUE(office_dokument_lesen(mappe_mit("<c/><c/>", vier), g));
    EXPECT_EQ(officefehler_text(office_dokument_lesen(mappe_mit("<c/><c/><c/>", vier), g).error()),
              "Das Dokument ist grösser, als der Betrachter zulässt (die Zahl der Tabellenzellen). "
              "Zum Ansehen bitte in einem Office-Programm öffnen.");
}

TEST(Inspektion, ArtenUndGrenzen) {
    std::string liste, rels;
    // All 201 relationships point to a part that doesn't exist. The expected message is the one on
    // the slide count, so this also shows that the count is checked before the first slide is
    // opened.
    for (int i = 1; i <= 201; ++i) {
        liste += "<p:sldId r:id=\"s" + std::to_string(i) + "\"/>";
        rels += "<Relationship Id=\"s" + std::to_string(i) +
                "\" Type=\"x/slide\" Target=\"slides/fehlt.xml\"/>";
    }
    // The Word package is refused. With both main parts present the presentation wins, and
    // "presentation 0 2" stands for its kind, no slides and two limitations.
    const struct {
        std::vector<Eintrag> teile;
        std::string ergebnis;
    } faelle[] = {
        {{{"word/document.xml", "<a/>"}},
         "Die Datei ist kein gültiges Office-Dokument: Erwartet wird eine Tabellenmappe oder "
         "Präsentation."},
        {{{"ppt/presentation.xml", "<p/>"}, {"xl/workbook.xml", "<w/>"}}, "presentation 0 2"},
        {{{"ppt/presentation.xml", "<p:presentation>" + liste + "</p:presentation>"},
          {"ppt/_rels/presentation.xml.rels", "<Relationships>" + rels + "</Relationships>"}},
         "Das Dokument ist grösser, als der Betrachter zulässt (mehr als 200 Folien). Zum Ansehen "
         "bitte in einem Office-Programm öffnen."},
    };
    for (const auto& f : faelle) {
        auto o = office_dokument_lesen(testdaten::zip_bauen(f.teile), paketgrenzen_standard());
        // Joins kind, slide count and limitation count into one string, so successes and error
        // messages fit into the same table.
        const auto ergebnis = o ? o->kind + " " + std::to_string(o->slides.size()) + " " +
                                      std::to_string(o->limitations.size())
                                : officefehler_text(o.error());
        EXPECT_EQ(ergebnis, f.ergebnis);
    }
}

TEST(Inspektion, AbsaetzeEinerFolie) {
    auto a = absaetze_lesen(
        "<p:sld><a:p/><a:p><a:r><a:t>x</a:t></a:r><a:br/><a:fld><a:t>3</a:t></a:fld></a:p>"
        "<a:p><a:r><a:t>rest</a:t></a:r></p:sld>",
        100);
    EXPECT_FALSE(a);  // unclosed paragraph: a syntax error
    // The same paragraphs, properly closed. The empty one gives "", and in the second the line
    // break falls between "x" and the field's text "3", which is read like ordinary text because
    // it also sits in a t element.
    a = absaetze_lesen(
        "<s><a:p/><a:p><a:r><a:t>x</a:t></a:r><a:br/><a:fld><a:t>3</a:t></a:fld></a:p></s>", 100);
    ASSERT_TRUE(a);
    EXPECT_EQ(*a, (std::vector<std::string>{"", "x\n3"}));
}

}  // namespace
}  // namespace kelvo::dokument
