/*
 * Exercises xlsx_to_text end to end, mostly on workbooks that are assembled as XML strings and
 * zipped in memory by testdaten::zip_bauen, so a case shows its whole input. Most tests turn the
 * result into one string, compact JSON from zeilen or a list of sheet names, and compare that with
 * the expected text. Two tests check against an outside reading instead: a stored workbook with
 * its expected JSON, and a CSV export made by soffice during the test. The last test calls
 * formatcode_ist_datum directly, without a workbook.
 */
#include "dokument/xlsx/xlsx.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "dokument/testdata/vorlage.hpp"
#include "dokument/testdata/zip_bauen.hpp"
#include "platform/testdata/testordner.hpp"

namespace kelvo::dokument {
namespace {

using testdaten::Eintrag;

// Goes into the root tags of worksheet and styles parts. Several workbook parts below leave it
// out, so the tests also rely on the reader taking elements that have no namespace.
constexpr std::string_view kNs =
    R"(xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main")";

// The argument is pasted in unescaped, so it must be well-formed row elements with any special
// characters already written as entities.
std::string blatt(std::string_view daten) {
    return "<worksheet " + std::string(kNs) + "><sheetData>" + std::string(daten) +
           "</sheetData></worksheet>";
}

// A workbook of one sheet with a styles part whose cell formats are the given numFmtIds.
std::vector<std::uint8_t> mappe_bauen(std::string_view daten, std::string_view xfs = "",
                                      std::vector<Eintrag> weitere = {}) {
    // The lone xf under cellStyleXfs is a trap: a cell's s index counts only the entries of
    // cellXfs. If the reader counted both lists, s="1" would land one entry too early, on numFmtId
    // 0 in the date test, and 45000 would stay a number instead of becoming 15.03.2023. The two
    // custom formats, 164 and 165, are defined in each workbook but take effect only when xfs
    // refers to them.
    std::vector<Eintrag> e{
        {"xl/workbook.xml", R"(<workbook><sheets><sheet name="T"/></sheets></workbook>)"},
        {"xl/worksheets/sheet1.xml", blatt(daten)},
        {"xl/styles.xml",
         "<styleSheet " + std::string(kNs) +
             R"(><numFmts><numFmt numFmtId="164" formatCode="0.0 &quot;Stück&quot;"/>)"
             R"(<numFmt numFmtId="165" formatCode="mm:ss"/></numFmts>)"
             R"(<cellStyleXfs><xf numFmtId="14"/></cellStyleXfs><cellXfs>)" +
             std::string(xfs) + "</cellXfs></styleSheet>"}};
    // Extra parts are appended, not merged, so an entry named like one of the three above would
    // put that name in the list twice.
    for (auto& w : weitere) e.push_back(std::move(w));
    return testdaten::zip_bauen(e);
}

// A failed conversion becomes "! " and the error text, so a comparison reports the reason instead
// of reading a result that isn't there. JSON leaves out unset marks, which is why a date cell
// reads {"text":"15.03.2023"} with no "zahl". A sheet index out of range throws through at().
std::string zeilen(const Officeergebnis<Mappe>& m, std::size_t blatt = 0) {
    if (!m) return "! " + officefehler_text(m.error());
    return core::json::to_json(m->blaetter.at(blatt).zeilen);
}

TEST(Xlsx, WerteWieOpenpyxlSieLiest) {
    auto m = xlsx_to_text(testdaten::vorlage("mappe.xlsx"), paketgrenzen_standard());
    ASSERT_TRUE(m) << officefehler_text(m.error());
    ASSERT_EQ(m->blaetter.size(), 2u);
    EXPECT_EQ(m->blaetter[0].name, "Umsatz");
    EXPECT_EQ(m->blaetter[1].name, "Leer");
    EXPECT_TRUE(m->blaetter[1].zeilen.empty());
    // The JSON maps a cell reference to its text. If the file can't be opened, the parse throws
    // and the test fails.
    std::ifstream in(std::string(KELVO_DOKUMENT_TESTDATEN) + "/mappe.erwartet.json");
    const auto erwartet = nlohmann::json::parse(in);
    // The loop needs the named object: items() only refers to the parsed JSON, so calling it on a
    // temporary would leave the loop with a dangling reference. Only cells listed in the JSON are
    // compared.
    for (const auto& [zelle, text] : erwartet.items()) {
        // "B3" gives column 1 and, from the digits after the letter, row 2, both counted from
        // zero. This handles one-letter columns only, so the expected file must stay within A to
        // Z.
        const auto spalte = static_cast<std::size_t>(zelle[0] - 'A');
        const auto zeile = static_cast<std::size_t>(std::stoi(zelle.substr(1)) - 1);
        EXPECT_EQ(m->blaetter[0].zeilen.at(zeile).at(spalte).text, text.get<std::string>())
            << zelle;
    }
    // The mark is an optional, so "not a number" is checked as nullopt, not as false.
    EXPECT_EQ(m->blaetter[0].zeilen[0][0].zahl, std::nullopt);  // a date is no plain number
    EXPECT_EQ(m->blaetter[0].zeilen[1][1].zahl, true);
    EXPECT_EQ(m->blaetter[0].zeilen[2][2].formel, true);
    ASSERT_EQ(m->warnungen.size(), 1u);
    EXPECT_EQ(m->warnungen[0].art, "formeln");
}

TEST(Xlsx, DatenZahlenUndTypen) {
    // Cell formats: 0 none, 1 numFmtId 14, 2 numFmtId 22, 3 custom unit, 4 custom mm:ss.
    const std::string xfs =
        R"(<xf numFmtId="0"/><xf numFmtId="14"/><xf numFmtId="22"/><xf numFmtId="164"/><xf numFmtId="165"/>)";
    // Serials under the 1900 system: 59 is 28.02. and 61 is 01.03.; 60 stands for a 29 February
    // that 1900 never had, so it stays as the text "60" without a number mark. A fraction is cut
    // to whole minutes, not rounded: 0.9999999 of a day is 1439.9999 minutes, shown as 23:59, so
    // the date can't slip to the next day. Below 1 only the time appears, as in 0.0625 * 24 = 1.5
    // hours, "01:30".
    const struct {
        // One c element without an r attribute, so its place follows from its order and it becomes
        // the first cell of the row. An s index past the five formats, such as 9, counts as no
        // format, and the value stays a plain number. The format decides only whether a value is a
        // date, not its layout: under mm:ss the serial 2 still reads 02.01.1900.
        std::string zelle;
        // JSON of that single cell, which the loop wraps in the brackets of sheet and row; empty
        // if the cell must yield no text. Number texts are expected exactly as stored: "1.50"
        // keeps its zero and "1E-3" its exponent.
        std::string erwartet;
    } faelle[] = {
        {R"(<c s="1"><v>45000</v></c>)", R"({"text":"15.03.2023"})"},
        {R"(<c s="2"><v>45000.5</v></c>)", R"({"text":"15.03.2023 12:00"})"},
        {R"(<c s="1"><v>45000.9999999</v></c>)", R"({"text":"15.03.2023 23:59"})"},
        {R"(<c s="1"><v>1</v></c>)", R"({"text":"01.01.1900"})"},
        {R"(<c s="1"><v>59</v></c>)", R"({"text":"28.02.1900"})"},
        {R"(<c s="1"><v>61</v></c>)", R"({"text":"01.03.1900"})"},
        {R"(<c s="1"><v>60</v></c>)", R"({"text":"60"})"},
        {R"(<c s="1"><v>0.5</v></c>)", R"({"text":"12:00"})"},
        {R"(<c s="4"><v>0.0625</v></c>)", R"({"text":"01:30"})"},
        {R"(<c s="4"><v>2</v></c>)", R"({"text":"02.01.1900"})"},
        {R"(<c s="3"><v>2</v></c>)", R"({"text":"2","zahl":true})"},
        {R"(<c s="9"><v>45000</v></c>)", R"({"text":"45000","zahl":true})"},
        {R"(<c><v>1.50</v></c>)", R"({"text":"1.50","zahl":true})"},
        {R"(<c><v>1E-3</v></c>)", R"({"text":"1E-3","zahl":true})"},
        {R"(<c><v>+7</v></c>)", R"({"text":"+7","zahl":true})"},
        {R"(<c><v>INF</v></c>)", R"({"text":"INF","zahl":true})"},
        {R"(<c><v>zwölf</v></c>)", R"({"text":"zwölf"})"},
        {R"(<c t="b"><v>1</v></c>)", R"({"text":"WAHR"})"},
        {R"(<c t="b"><v>0</v></c>)", R"({"text":"FALSCH"})"},
        {R"(<c t="b"><v>true</v></c>)", R"({"text":"FALSCH"})"},
        {R"(<c t="e"><v>#DIV/0!</v></c>)", R"({"text":"#DIV/0!"})"},
        {R"(<c t="str"><f>A1</f><v>3</v></c>)", R"({"text":"3","formel":true})"},
        {R"(<c><f>1+2</f><v>3</v></c>)", R"({"text":"3","zahl":true,"formel":true})"},
        {R"(<c t="inlineStr"><is><r><t>a</t></r><r><t>b</t></r></is></c>)", R"({"text":"ab"})"},
        {R"(<c t="s"><v>1</v></c>)", R"({"text":"Zwei"})"},
        {R"(<c t="s"><v>+0</v></c>)", R"({"text":"EinsYo"})"},
        {R"(<c t="s"><v>7</v></c>)", ""},
        {R"(<c t="s"><v>-1</v></c>)", ""},
    };
    // Only indexes 0 and 1 exist, so the cells pointing at 7 and -1 check that an index outside
    // the table gives an empty text rather than an error. The first string joins its two runs to
    // "EinsYo" and must leave out the phonetic text under rPh.
    const Eintrag texte{
        "xl/sharedStrings.xml",
        R"(<sst><si><r><t>Eins</t></r><r><t>Yo</t></r><rPh><t>ヨ</t></rPh></si><si><t>Zwei</t></si></sst>)"};
    for (const auto& f : faelle) {
        auto m = xlsx_to_text(mappe_bauen("<row>" + f.zelle + "</row>", xfs, {texte}),
                              paketgrenzen_standard());
        // An empty text leaves a row of empty cells, which the sheet's end removes.
        EXPECT_EQ(zeilen(m), f.erwartet.empty() ? "[]" : "[[" + f.erwartet + "]]") << f.zelle;
    }
}

TEST(Xlsx, ZeilenSpaltenUndGrenzen) {
    // Gaps are filled so that positions hold: C1 after A1 puts an empty cell at B1, and row 3
    // after row 1 puts an empty row between them. Empty rows at the end are removed, as with row
    // 4. If a reference occurs twice, the later cell wins.
    const struct {
        std::string daten;
        std::string erwartet;
    } faelle[] = {
        {R"(<row r="1"><c r="A1"><v>1</v></c><c r="C1"><v>3</v></c></row>)",
         R"([[{"text":"1","zahl":true},{"text":""},{"text":"3","zahl":true}]])"},
        {R"(<row r="1"><c><v>1</v></c></row><row r="3"><c><v>3</v></c></row><row r="4"><c><v></v></c></row>)",
         R"([[{"text":"1","zahl":true}],[],[{"text":"3","zahl":true}]])"},
        {R"(<row><c r="IV1"><v>x</v></c><c r="IW1"><v>y</v></c><c r="ZZZZZ1"><v>z</v></c></row>)",
         ""},
        {R"(<row><c r="A1"><v>a</v></c><c r="A1"><v>b</v></c></row>)", R"([[{"text":"b"}]])"},
        {R"(<row><c><v></v></c></row>)", "[]"},
    };
    for (const auto& f : faelle) {
        auto m = xlsx_to_text(mappe_bauen(f.daten), paketgrenzen_standard());
        // Handled apart because its JSON would list 256 cells. IV is column 9 * 26 + 22 = 256, the
        // last one kept; IW and ZZZZZ lie beyond it and must be dropped without widening the row.
        if (f.daten.find("IV1") != std::string::npos) {
            ASSERT_TRUE(m);
            ASSERT_EQ(m->blaetter[0].zeilen.size(), 1u);
            EXPECT_EQ(m->blaetter[0].zeilen[0].size(), 256u);
            EXPECT_EQ(m->blaetter[0].zeilen[0][255].text, "x");
            continue;
        }
        EXPECT_EQ(zeilen(m), f.erwartet) << f.daten;
    }

    // Row 20,001 ends the sheet; the cell limit ends each later sheet at its first cell.
    auto m = xlsx_to_text(
        mappe_bauen(R"(<row r="20000"><c><v>a</v></c></row><row r="20001"><c><v>b</v></c></row>)"),
        paketgrenzen_standard());
    ASSERT_TRUE(m);
    // The single cell in row 20000 yields 19,999 empty rows before it, so the size equals the
    // row's number, and the row after it adds nothing but the warning.
    EXPECT_EQ(m->blaetter[0].zeilen.size(), 20000u);
    EXPECT_EQ(m->warnungen.at(0).art, "abgeschnitten");

    auto g = paketgrenzen_standard();
    // The limit counts cells across the whole workbook, not per sheet. The first sheet uses up
    // both cells and stops at its third, so the two later sheets have nothing left, yet they still
    // appear in the result with their names.
    g.max_zellen = 2;
    const std::string zwei = R"(<row><c><v>1</v></c><c><v>2</v></c><c><v>3</v></c></row>)";
    m = xlsx_to_text(testdaten::zip_bauen(
                         {{"xl/workbook.xml",
                           R"(<workbook><sheet name="a"/><sheet name="b"/><sheet/></workbook>)"},
                          {"xl/worksheets/sheet1.xml", blatt(zwei)},
                          {"xl/worksheets/sheet2.xml", blatt(zwei)},
                          {"xl/worksheets/sheet3.xml", blatt(zwei)}}),
                     g);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->blaetter.size(), 3u);
    EXPECT_EQ(m->blaetter[0].zeilen.size(), 0u);  // the row in progress is dropped
    EXPECT_EQ(m->blaetter[2].name, "Ohne Namen");
    // The cuts are gathered in one warning whose count is three, matching one cut in each of the
    // three sheets.
    EXPECT_EQ(m->warnungen.at(0).anzahl, 3u);
}

// The workbook's relationships name each sheet's part; without that part the fixed names
// sheetN.xml stand in. Each case lists its sheets as name=first cell.
TEST(Xlsx, BlattnamenUndFehlendeTeile) {
    // Declares the r prefix that the r:id attributes need. It leaves sheets and workbook open, so
    // a case using it must close both.
    constexpr std::string_view kBuch =
        R"(<workbook xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets>)";
    const auto beziehungen = [](std::string_view eintraege) {
        return Eintrag{
            "xl/_rels/workbook.xml.rels",
            R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)" +
                std::string(eintraege) + "</Relationships>"};
    };
    // The target may be relative to the xl folder, as in "worksheets/sheet1.xml", or start with a
    // slash and count from the package root; the cases use both.
    const auto verweis = [](std::string_view id, std::string_view art, std::string_view ziel) {
        return R"(<Relationship Id=")" + std::string(id) +
               R"(" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/)" +
               std::string(art) + R"(" Target=")" + std::string(ziel) + R"("/>)";
    };
    // Uses an inline string so that a case needs no shared strings part, and one cell is enough to
    // tell which part a sheet was read from.
    const auto zelle = [](std::string_view text) {
        return blatt(R"(<row><c t="inlineStr"><is><t>)" + std::string(text) +
                     "</t></is></c></row>");
    };
    // In the first case "Erstes" refers to rId2, which leads to sheet2.xml, so it must show
    // "zwei"; pairing names with part numbers would swap the two. Without relationships, a listed
    // sheet whose part is absent is left out, as "b" is, and parts with no listed name are called
    // "Blatt N" in the order found, so a lone sheet2.xml becomes "Blatt 1". A broken styles part
    // is tolerated, but broken shared strings fail the whole conversion, since cells take their
    // text from them.
    const struct {
        std::vector<Eintrag> teile;
        // Either name=first cell for each sheet, joined by commas, or "! " and the error.
        std::string namen;
    } faelle[] = {
        // The sheets' order differs from their parts' numbers.
        {{{"xl/workbook.xml",
           std::string(kBuch) +
               R"(<sheet name="Erstes" r:id="rId2"/><sheet name="Zweites" r:id="rId1"/></sheets></workbook>)"},
          beziehungen(verweis("rId1", "worksheet", "worksheets/sheet1.xml") +
                      verweis("rId2", "worksheet", "worksheets/sheet2.xml")),
          {"xl/worksheets/sheet1.xml", zelle("eins")},
          {"xl/worksheets/sheet2.xml", zelle("zwei")}},
         "Erstes=zwei,Zweites=eins"},
        // Only a second part, and a chart sheet before it that has no cells to show.
        {{{"xl/workbook.xml",
           std::string(kBuch) +
               R"(<sheet name="Diagramm" r:id="rId1"/><sheet name="Daten" r:id="rId2"/></sheets></workbook>)"},
          beziehungen(verweis("rId1", "chartsheet", "chartsheets/sheet1.xml") +
                      verweis("rId2", "worksheet", "/xl/worksheets/sheet2.xml")),
          {"xl/chartsheets/sheet1.xml", "<chartsheet/>"},
          {"xl/worksheets/sheet2.xml", zelle("x")}},
         "Daten=x"},
        {{{"xl/workbook.xml", R"(<workbook><sheet name="a"/><sheet name="b"/></workbook>)"},
          {"xl/worksheets/sheet1.xml", zelle("1")}},
         "a=1"},
        {{{"xl/worksheets/sheet1.xml", zelle("1")}, {"xl/worksheets/sheet2.xml", zelle("2")}},
         "Blatt 1=1,Blatt 2=2"},
        {{{"xl/worksheets/sheet2.xml", zelle("2")}}, "Blatt 1=2"},
        {{{"xl/workbook.xml", "<workbook/>"}, {"xl/worksheets/sheet1.xml", zelle("1")}},
         "Blatt 1=1"},
        {{{"xl/workbook.xml", "<workbook/>"}},
         "! Im Dokument fehlt der Teil „xl/worksheets/sheet1.xml“ — es ist unvollständig oder "
         "beschädigt."},
        {{{"xl/workbook.xml",
           std::string(kBuch) + R"(<sheet name="a" r:id="rId1"/></sheets></workbook>)"},
          beziehungen(verweis("rId1", "worksheet", "worksheets/blatt.xml"))},
         "! Im Dokument fehlt der Teil „xl/worksheets/blatt.xml“ — es ist unvollständig oder "
         "beschädigt."},
        {{{"xl/worksheets/sheet1.xml", zelle("1")}, {"xl/styles.xml", "<kaputt>"}}, "Blatt 1=1"},
        {{{"xl/worksheets/sheet1.xml", zelle("1")}, {"xl/sharedStrings.xml", "<kaputt>"}},
         "! NichtLesbar"},
    };
    for (const auto& f : faelle) {
        auto m = xlsx_to_text(testdaten::zip_bauen(f.teile), paketgrenzen_standard());
        std::string namen;
        if (!m) {
            // For this kind of error only the kind is compared, not its wording. The errors about
            // an absent part are compared in full because they must name the right path.
            namen = m.error().art == Officefehler::Art::NichtLesbar
                        ? "! NichtLesbar"
                        : "! " + officefehler_text(m.error());
        } else {
            for (const auto& b : m->blaetter)
                namen += (namen.empty() ? "" : ",") + b.name + "=" +
                         (b.zeilen.empty() ? "" : b.zeilen[0].at(0).text);
            // Leaving out a chart sheet or a sheet without its part, and ignoring broken styles,
            // must happen without a warning.
            EXPECT_TRUE(m->warnungen.empty());
        }
        EXPECT_EQ(namen, f.namen);
    }
}

// A workbook of the 1904 date system counts its serials from 1 January 1904.
TEST(Xlsx, Datumssystem1904) {
    // Only the workbook part varies between the two calls; the cells are the same, so any
    // difference in the dates comes from the date system.
    const auto mappe = [](std::string_view buch) {
        return testdaten::zip_bauen(
            {{"xl/workbook.xml", std::string(buch)},
             {"xl/worksheets/sheet1.xml",
              blatt(
                  R"(<row><c s="1"><v>43538</v></c><c s="1"><v>43538.75</v></c><c s="1"><v>0.25</v></c></row>)")},
             {"xl/styles.xml",
              "<styleSheet " + std::string(kNs) +
                  R"(><cellXfs><xf numFmtId="0"/><xf numFmtId="22"/></cellXfs></styleSheet>)"}});
    };
    auto m = xlsx_to_text(
        mappe(
            R"(<workbook><workbookPr date1904="1"/><sheets><sheet name="T"/></sheets></workbook>)"),
        paketgrenzen_standard());
    // The 1904 count starts 1462 days later than the 1900 one: 43538 + 1462 = 45000, the serial
    // that gives 15.03.2023 in the test above. The 0.25 has no day part, so it reads 06:00 under
    // both systems.
    EXPECT_EQ(zeilen(m),
              R"([[{"text":"15.03.2023"},{"text":"15.03.2023 18:00"},{"text":"06:00"}]])");
    // The attribute is present but false, so the reader must look at its value and not merely find
    // it.
    m = xlsx_to_text(
        mappe(
            R"(<workbook><workbookPr date1904="false"/><sheets><sheet name="T"/></sheets></workbook>)"),
        paketgrenzen_standard());
    EXPECT_EQ(zeilen(m),
              R"([[{"text":"14.03.2019"},{"text":"14.03.2019 18:00"},{"text":"06:00"}]])");
}

// LibreOffice as the second reader: a 1904 workbook whose sheets' order differs from their
// parts' numbers, exported sheet by sheet as shown; ours must give each sheet its own name,
// cells and dates.
TEST(Xlsx, WieLibreOfficeSieLiest) {
    // Serves twice: as the namespace of the r prefix and, with a slash and a kind added, as the
    // type of a relationship.
    constexpr std::string_view kBeziehungsNs =
        "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    const std::string arten = "application/vnd.openxmlformats-officedocument.spreadsheetml.";
    const auto verweis = [&](std::string_view id, std::string_view art, std::string_view ziel) {
        return R"(<Relationship Id=")" + std::string(id) + R"(" Type=")" +
               std::string(kBeziehungsNs) + "/" + std::string(art) + R"(" Target=")" +
               std::string(ziel) + R"("/>)";
    };
    const std::string rels_kopf =
        R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)";
    // This package also carries the content types and the root relationships, which the other
    // workbooks omit, because soffice has to open the same bytes. Its date formats are spelled out
    // as DD.MM.YYYY and HH:MM, so the export shows dates in the layout xlsx_to_text uses and the
    // texts can be compared directly.
    const auto paket = testdaten::zip_bauen({
        {"[Content_Types].xml",
         R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
         R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
         R"(<Default Extension="xml" ContentType="application/xml"/>)"
         R"(<Override PartName="/xl/workbook.xml" ContentType=")" +
             arten +
             R"(sheet.main+xml"/>)"
             R"(<Override PartName="/xl/worksheets/sheet1.xml" ContentType=")" +
             arten +
             R"(worksheet+xml"/>)"
             R"(<Override PartName="/xl/worksheets/sheet2.xml" ContentType=")" +
             arten +
             R"(worksheet+xml"/>)"
             R"(<Override PartName="/xl/styles.xml" ContentType=")" +
             arten + R"(styles+xml"/></Types>)"},
        {"_rels/.rels",
         rels_kopf + verweis("rId1", "officeDocument", "xl/workbook.xml") + "</Relationships>"},
        {"xl/workbook.xml",
         "<workbook " + std::string(kNs) + R"( xmlns:r=")" + std::string(kBeziehungsNs) +
             R"("><workbookPr date1904="1"/><sheets><sheet name="Erstes" sheetId="1" r:id="rId2"/>)"
             R"(<sheet name="Zweites" sheetId="2" r:id="rId1"/></sheets></workbook>)"},
        {"xl/_rels/workbook.xml.rels",
         rels_kopf + verweis("rId1", "worksheet", "worksheets/sheet1.xml") +
             verweis("rId2", "worksheet", "worksheets/sheet2.xml") +
             verweis("rId3", "styles", "styles.xml") + "</Relationships>"},
        {"xl/styles.xml",
         "<styleSheet " + std::string(kNs) +
             R"(><numFmts count="3"><numFmt numFmtId="164" formatCode="DD.MM.YYYY"/>)"
             R"(<numFmt numFmtId="165" formatCode="DD.MM.YYYY HH:MM"/><numFmt numFmtId="166" formatCode="HH:MM"/></numFmts>)"
             R"(<fonts count="1"><font/></fonts><fills count="1"><fill/></fills><borders count="1"><border/></borders>)"
             R"(<cellStyleXfs count="1"><xf/></cellStyleXfs><cellXfs count="4"><xf numFmtId="0"/>)"
             R"(<xf numFmtId="164" applyNumberFormat="1"/><xf numFmtId="165" applyNumberFormat="1"/>)"
             R"(<xf numFmtId="166" applyNumberFormat="1"/></cellXfs></styleSheet>)"},
        {"xl/worksheets/sheet1.xml",
         blatt(R"(<row r="1"><c r="A1" t="inlineStr"><is><t>eins</t></is></c></row>)")},
        {"xl/worksheets/sheet2.xml",
         blatt(
             R"(<row r="1"><c r="A1" t="inlineStr"><is><t>zwei</t></is></c><c r="B1" s="1"><v>43538</v></c>)"
             R"(<c r="C1" s="2"><v>43538.75</v></c><c r="D1" s="3"><v>0.25</v></c></row>)")},
    });
    platform::test::Testordner ordner;
    {
        // The inner block ends the stream's life here, so the file is flushed and closed before
        // soffice opens it.
        std::ofstream aus(ordner / "mappe.xlsx", std::ios::binary);
        aus.write(reinterpret_cast<const char*>(paket.data()),
                  static_cast<std::streamsize>(paket.size()));
    }
    // Separator, quote, UTF-8, from line 1, …, contents as shown, every sheet to a file of its own.
    const std::string befehl =
        "cd '" + ordner.pfad().string() + "' && soffice -env:UserInstallation=file://" +
        (ordner / "profil").string() +
        " --headless --norestore --convert-to 'csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,"
        "true,true,false,false,-1' --outdir out mappe.xlsx 2>&1";
    std::string ausgabe;
    FILE* rohr = ::popen(befehl.c_str(), "r");
    ASSERT_NE(rohr, nullptr);
    char puffer[4096];
    // Reads until the pipe ends before pclose waits for the process; with the pipe left undrained,
    // a talkative child could block on a full buffer.
    for (std::size_t n; (n = std::fread(puffer, 1, sizeof puffer, rohr)) > 0;)
        ausgabe.append(puffer, n);
    // If soffice isn't installed, the shell returns a nonzero status and the test fails here
    // rather than being skipped.
    ASSERT_EQ(::pclose(rohr), 0) << ausgabe;

    auto m = xlsx_to_text(paket, paketgrenzen_standard());
    ASSERT_TRUE(m) << officefehler_text(m.error());
    ASSERT_EQ(m->blaetter.size(), 2u);
    for (const auto& b : m->blaetter) {
        // The export names its files after the sheets, so a wrong sheet name on our side already
        // fails at opening the file.
        std::ifstream ein(ordner / "out" / ("mappe-" + b.name + ".csv"));
        ASSERT_TRUE(ein) << b.name << ": " << ausgabe;
        std::stringstream libre;
        libre << ein.rdbuf();
        std::string unsere;
        // Joins the cells without any quoting, which matches the CSV only while the texts hold no
        // comma, quote or line break. The first sheet gives "zwei,15.03.2023,15.03.2023
        // 18:00,06:00".
        for (const auto& z : b.zeilen) {
            for (std::size_t i = 0; i < z.size(); ++i) unsere += (i ? "," : "") + z[i].text;
            unsere += "\n";
        }
        EXPECT_EQ(unsere, libre.str()) << b.name;
    }
    // The loop finds files by name and would pass with the sheets in either order, so the
    // workbook's order is checked separately.
    EXPECT_EQ(m->blaetter[0].name, "Erstes");
}

TEST(Xlsx, Formatcodes) {
    // This code and the next three hold none of the letters d, m, y, h or s that date and time
    // codes are written with.
    EXPECT_FALSE(formatcode_ist_datum("0.00"));
    EXPECT_FALSE(formatcode_ist_datum("General"));
    EXPECT_FALSE(formatcode_ist_datum("#,##0"));
    EXPECT_FALSE(formatcode_ist_datum("0.00E+00"));
    // Quoted text is literal: the d, y and s in "days" must not make this a date. The backslash in
    // the next code does the same for the single letter after it.
    EXPECT_FALSE(formatcode_ist_datum("0 \"days\""));
    EXPECT_FALSE(formatcode_ist_datum("0\\d"));
    EXPECT_TRUE(formatcode_ist_datum("mm:ss"));
    EXPECT_TRUE(formatcode_ist_datum("[Red]0.00"));
}

}  // namespace
}  // namespace kelvo::dokument
