/*
 * Packs small hand-written styles, bodies and themes into DOCX archives in memory, imports them
 * and compares the result with fixed expectations. The string helpers nest: single styles are
 * joined into a styles part, lesen zips that with a body and a theme and runs the import, and
 * finden picks a style out of the result. Accepted templates are checked for resolved styles,
 * page, section count and limitations, refused ones for the exact German error text. The last test
 * has a script write the template instead and needs /usr/bin/python3 with python-docx.
 */
#include "dokument/vorlage.hpp"

#include <sys/wait.h>

#include <cmath>
#include <cstdlib>

#include <gtest/gtest.h>

#include "dokument/testdata/zip_bauen.hpp"
#include "platform/testdata/testordner.hpp"

namespace kelvo::dokument {
namespace {

// Both root elements carry this declaration, since the w: prefix used throughout the fragments has
// to be bound.
constexpr std::string_view kW =
    R"(xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main")";

// The inner markup goes in unescaped, here and in the two builders below, so a test controls each
// element itself.
std::string stile(std::string_view innen) {
    return "<w:styles " + std::string(kW) + ">" + std::string(innen) + "</w:styles>";
}
std::string dokument_mit(std::string_view koerper) {
    return "<w:document " + std::string(kW) + "><w:body>" + std::string(koerper) +
           "</w:body></w:document>";
}
// With empty inner markup the style has no w:name; the import then reports the id as its name, as
// the expected list with Fest and Kind shows.
std::string stil(std::string_view id, std::string_view innen, std::string_view typ = "paragraph") {
    return "<w:style w:type=\"" + std::string(typ) + "\" w:styleId=\"" + std::string(id) + "\">" +
           std::string(innen) + "</w:style>";
}

// An empty styles or theme string leaves that part out of the archive instead of adding an empty
// one, so "" stands for a template without styles.xml.
Officeergebnis<DocxVorlage> lesen(std::string styles, std::string koerper = "<w:p/>",
                                  std::string thema = {}) {
    std::vector<testdaten::Eintrag> e{{"word/document.xml", dokument_mit(koerper)}};
    if (!styles.empty()) e.push_back({"word/styles.xml", std::move(styles)});
    if (!thema.empty()) e.push_back({"word/theme/theme1.xml", std::move(thema)});
    return docx_template_import(testdaten::zip_bauen(e), paketgrenzen_standard());
}

// Searches by the reported name, not the style id, and returns null when nothing matches. The
// pointer leads into v.styles and is good only as long as v lives unchanged.
const Formatvorlage* finden(const DocxVorlage& v, std::string_view name) {
    for (const auto& f : v.styles)
        if (f.name == name) return &f;
    return nullptr;
}

// S0 sets a size and each later style is based on the one before, so a chain of 32 styles has 31
// basedOn links from S31 down to S0.
std::string kette(int laenge) {
    std::string s;
    for (int i = 0; i < laenge; ++i)
        s += stil("S" + std::to_string(i),
                  i == 0 ? "<w:rPr><w:sz w:val=\"30\"/></w:rPr>"
                         : "<w:basedOn w:val=\"S" + std::to_string(i - 1) + "\"/>");
    return stile(s);
}

TEST(Vorlage, StileMitAufgeloesterVererbung) {
    const std::string thema =
        R"(<a:theme xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main"><a:themeElements><a:fontScheme><a:majorFont><a:latin typeface="Cambria"/></a:majorFont><a:minorFont><a:latin typeface="Calibri"/></a:minorFont></a:fontScheme></a:themeElements></a:theme>)";
    // Each style stands for one rule of the inheritance. The w:spacing inside the w:rPr of
    // Heading1 is letter spacing and must leave the paragraph's 12 and 6 points alone.
    auto v = lesen(
        stile("<w:docDefaults><w:rPrDefault><w:rPr><w:sz w:val=\"24\"/></w:rPr></w:rPrDefault>"
              "<w:pPrDefault><w:pPr><w:spacing "
              "w:after=\"160\"/></w:pPr></w:pPrDefault></w:docDefaults>" +
              stil("Normal",
                   "<w:name w:val=\"Normal\"/><w:rPr><w:rFonts "
                   "w:asciiTheme=\"minorHAnsi\"/></w:rPr>") +
              stil("Heading1",
                   "<w:name w:val=\"heading 1\"/><w:basedOn w:val=\"Normal\"/><w:pPr><w:jc "
                   "w:val=\"both\"/>"
                   "<w:spacing w:before=\"240\" w:after=\"120\" w:line=\"276\" "
                   "w:lineRule=\"auto\"/></w:pPr>"
                   "<w:rPr><w:rFonts w:asciiTheme=\"majorHAnsi\"/><w:b/><w:sz "
                   "w:val=\"22\"/><w:spacing w:val=\"20\"/></w:rPr>") +
              stil("Fest",
                   "<w:pPr><w:spacing w:line=\"240\" w:lineRule=\"exact\"/><w:jc "
                   "w:val=\"distribute\"/></w:pPr>") +
              stil("Kind",
                   "<w:basedOn w:val=\"Heading1\"/><w:pPr><w:spacing w:after=\"0\"/></w:pPr>"
                   "<w:rPr><w:rFonts w:ascii=\"Arial\" w:asciiTheme=\"majorHAnsi\"/><w:b "
                   "w:val=\"0\"/></w:rPr>") +
              stil("Tabelle", "<w:rPr><w:sz w:val=\"40\"/></w:rPr>", "table") +
              stil("AufTabelle", "<w:basedOn w:val=\"Tabelle\"/>") +
              stil("Waise", "<w:basedOn w:val=\"Fehlt\"/><w:i/>") +
              "<w:style w:styleId=\"OhneTyp\"/>" + stil("Doppelt", "<w:name w:val=\"alt\"/>") +
              stil("Doppelt", "<w:name w:val=\"neu\"/>") +
              stil("Zeichen", "<w:name w:val=\"Zeichen\"/>", "character")),
        "<w:p/>", thema);
    ASSERT_TRUE(v) << officefehler_text(v.error());
    // Ids set the order, not names: "neu" stands before "Fest" because its id is Doppelt.
    std::vector<std::string> namen;
    for (const auto& f : v->styles) namen.push_back(f.name);
    // Ascending style ids; table styles left out, the later of two equal ids kept.
    EXPECT_EQ(namen, (std::vector<std::string>{"AufTabelle", "neu", "Fest", "heading 1", "Kind",
                                               "Normal", "OhneTyp", "Waise", "Zeichen"}));
    const auto* h = finden(*v, "heading 1");
    ASSERT_TRUE(h);
    // w:sz counts half points, so 22 gives 11; w:before and w:after count twentieths of a point,
    // so 240 gives 12.
    EXPECT_EQ(h->fontSize, 11.0);
    EXPECT_EQ(h->spaceBeforePt, 12.0);
    EXPECT_EQ(h->spaceAfterPt, 6.0);
    // With the rule "auto" the line value counts 240ths of a single line: 276 / 240 = 1.15.
    EXPECT_DOUBLE_EQ(*h->lineSpacing, 1.15);
    EXPECT_EQ(h->alignment, "justify");
    EXPECT_EQ(h->fontFamily, "Cambria");
    EXPECT_EQ(h->bold, true);
    EXPECT_EQ(h->basedOn, "Normal");
    const auto* k = finden(*v, "Kind");
    // A written 0 is a value of its own and must not fall back to the parent's 6 points.
    EXPECT_EQ(k->spaceAfterPt, 0.0);
    EXPECT_EQ(k->spaceBeforePt, 12.0);  // the parent's, since only after was given
    // A font named outright wins over the theme reference on the same element.
    EXPECT_EQ(k->fontFamily, "Arial");
    // w:val="0" switches off the bold inherited from Heading1, which differs from leaving w:b out.
    EXPECT_EQ(k->bold, false);
    EXPECT_EQ(k->alignment, "justify");
    const auto* n = finden(*v, "Normal");
    EXPECT_EQ(n->fontFamily, "Calibri");
    // Normal sets neither size nor spacing, so both come from the document defaults: 24 half
    // points and 160 twentieths.
    EXPECT_EQ(n->fontSize, 12.0);
    EXPECT_EQ(n->spaceAfterPt, 8.0);
    const auto* fest = finden(*v, "Fest");
    // An exact height has no multiple of single spacing, and "distribute" has no counterpart among
    // the four alignments, so both stay unset; only the height is reported as a limitation.
    EXPECT_FALSE(fest->lineSpacing);
    EXPECT_FALSE(fest->alignment);
    // Based on a table style: only the document defaults.
    EXPECT_EQ(finden(*v, "AufTabelle")->fontSize, 12.0);
    // A parent id that does not exist is no error: the style keeps what it sets itself.
    EXPECT_EQ(finden(*v, "Waise")->italic, true);
    EXPECT_EQ(finden(*v, "OhneTyp")->kind, "paragraph");
    EXPECT_EQ(finden(*v, "Zeichen")->kind, "character");
    EXPECT_EQ(v->limitations,
              (std::vector<std::string>{
                  std::string(kVorlageUebernimmt),
                  "Formatvorlage Fest: feste Zeilenhöhe wird nicht in einen relativen "
                  "Zeilenabstand umgedeutet."}));
    // nlohmann::json sorts object keys by name, which fixes this order, and 11.0 keeps its point
    // because it is stored as floating point.
    EXPECT_EQ(
        formatvorlage_json(*h).dump(),
        R"({"alignment":"justify","basedOn":"Normal","bold":true,"fontFamily":"Cambria","fontSize":11.0,"kind":"paragraph","lineSpacing":1.15,"name":"heading 1","spaceAfterPt":6.0,"spaceBeforePt":12.0})");
}

// Without a theme part a theme font resolves to no font at all. A fixed height in the document
// defaults is reported too, with an empty style name before the colon; entry 0 is the standing
// sentence.
TEST(Vorlage, ThemenschriftOhneThemaUndFesteHoeheDerVorgaben) {
    auto v =
        lesen(stile("<w:docDefaults><w:pPrDefault><w:pPr><w:spacing w:line=\"300\" "
                    "w:lineRule=\"atLeast\"/></w:pPr></w:pPrDefault></w:docDefaults>" +
                    stil("A", "<w:rPr><w:rFonts w:asciiTheme=\"minorBidi\"/></w:rPr>")));
    ASSERT_TRUE(v);
    EXPECT_FALSE(v->styles.at(0).fontFamily);
    EXPECT_EQ(v->limitations.at(1),
              "Formatvorlage : feste Zeilenhöhe wird nicht in einen relativen Zeilenabstand "
              "umgedeutet.");
}

TEST(Vorlage, SeiteDesErstenAbschnitts) {
    // The w:pgSz outside any section is bait: its width of 1 must not reach the page. Two sections
    // end inside paragraphs and one at the end of the body, which makes three.
    auto v = lesen("",
                   "<w:pgSz w:w=\"1\"/><w:p><w:pPr><w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/>"
                   "<w:pgMar w:top=\"1417\" w:right=\"1417\" w:bottom=\"1134\" w:left=\"1417\"/>"
                   "</w:sectPr></w:pPr></w:p><w:p><w:pPr><w:sectPr><w:pgSz w:w=\"16838\" "
                   "w:h=\"11906\"/></w:sectPr></w:pPr></w:p><w:sectPr/>");
    ASSERT_TRUE(v);
    EXPECT_TRUE(v->styles.empty());
    EXPECT_EQ(v->sections, 3u);
    ASSERT_TRUE(v->page);
    // Compared exactly, so the import has to round as this expression does; sizes are in twips,
    // 1,440 to the inch.
    EXPECT_EQ(*v->page->widthMm, 11906 * 25.4 / 1440);
    EXPECT_NEAR(*v->page->widthMm, 210.00861, 1e-5);
    EXPECT_NEAR(*v->page->heightMm, 297.00361, 1e-5);
    EXPECT_NEAR(*v->page->topMm, 24.99430, 1e-5);
    EXPECT_EQ(v->limitations.back(),
              "Die Vorlage enthält mehrere Abschnitte; page beschreibt nur den ersten Abschnitt.");
    EXPECT_EQ(seitenmass_json(Seitenmass{}).dump(), "{}");

    auto ohne = lesen("", "<w:p/>");
    ASSERT_TRUE(ohne);
    EXPECT_FALSE(ohne->page);
    EXPECT_EQ(ohne->limitations.size(), 1u);
}

TEST(Vorlage, Ablehnungen) {
    const std::string vererbung =
        "Das Dokument ist nicht lesbar: Zyklische oder zu tiefe Vererbung der Formatvorlagen.";
    std::string viele, genug;
    // Builds one list just over the limit of 500 styles and one exactly at it.
    for (int i = 0; i < 501; ++i) {
        viele += stil("S" + std::to_string(i), "");
        if (i < 500) genug += stil("S" + std::to_string(i), "");
    }
    // The longest chain and the longest list that are still accepted; the table below takes one
    // more of each.
    EXPECT_TRUE(lesen(kette(32)));
    EXPECT_TRUE(lesen(stile(genug)));
    const struct {
        Officeergebnis<DocxVorlage> r;
        std::string erwartet;
    } faelle[] = {
        {lesen(kette(33)), vererbung},
        {lesen(
             stile(stil("A", "<w:basedOn w:val=\"B\"/>") + stil("B", "<w:basedOn w:val=\"A\"/>"))),
         vererbung},
        {lesen(stile(stil("A", "<w:basedOn w:val=\"A\"/>"))), vererbung},
        {lesen(stile(viele)),
         officefehler_text(Officefehler::zu_gross("mehr als 500 Formatvorlagen"))},
        {docx_template_import(testdaten::zip_bauen({{"xl/workbook.xml", "<w/>"}}),
                              paketgrenzen_standard()),
         "Die Datei ist kein gültiges Office-Dokument: Die Vorlage ist kein DOCX-Dokument."},
        {lesen("<!DOCTYPE x><w:styles/>"),
         officefehler_text(Officefehler{Officefehler::Art::Dokumenttyp, {}})},
    };
    // A cycle of two, a style based on itself and a chain that is too deep share one message.
    for (const auto& f : faelle) {
        ASSERT_FALSE(f.r) << f.erwartet;
        EXPECT_EQ(officefehler_text(f.r.error()), f.erwartet);
    }
}

TEST(Vorlage, ZahlenLesen) {
    EXPECT_EQ(gleitzahl_lesen("22"), 22.0);
    EXPECT_EQ(gleitzahl_lesen("-1.5e1"), -15.0);
    EXPECT_EQ(gleitzahl_lesen("+.5"), 0.5);
    // Each text breaks one rule: blanks around the number, an exponent without digits, words for
    // non-finite values, hexadecimal, a value beyond double, a point without digits.
    for (const char* kaputt : {"", " 1", "1 ", "1e", "inf", "nan", "0x1", "1e400", "."})
        EXPECT_FALSE(gleitzahl_lesen(kaputt)) << kaputt;
}

// A template as Word writes it, through python-docx: A4, three sections, theme fonts.
TEST(Vorlage, VonPythonDocxGeschrieben) {
    platform::test::Testordner ordner;
    const auto datei = ordner / "vorlage.docx";
    const std::string skript =
        "import docx,sys\n"
        "from docx.shared import Mm\n"
        "from docx.enum.section import WD_SECTION\n"
        "d=docx.Document()\n"
        "s=d.sections[0]; s.page_width=Mm(210); s.page_height=Mm(297)\n"
        "d.add_paragraph('eins'); d.add_section(WD_SECTION.NEW_PAGE); d.add_section()\n"
        "d.styles['Normal'].font.size=docx.shared.Pt(10.5)\n"
        "d.save(sys.argv[1])\n";
    platform::test::datei_schreiben(ordner / "bauen.py", skript);
    // The single quotes keep a folder name with blanks together as one argument for the shell.
    const int r = std::system(
        ("/usr/bin/python3 '" + (ordner / "bauen.py").string() + "' '" + datei.string() + "'")
            .c_str());
    ASSERT_TRUE(WIFEXITED(r) && WEXITSTATUS(r) == 0);
    const auto bytes = platform::test::dateiinhalt(datei);
    auto v = docx_template_import({bytes.begin(), bytes.end()}, paketgrenzen_standard());
    ASSERT_TRUE(v) << officefehler_text(v.error());
    EXPECT_EQ(v->sections, 3u);
    ASSERT_TRUE(v->page && v->page->widthMm);
    // Page sizes are stored in whole twips of about 0.018 mm, so 210 mm does not come back
    // exactly.
    EXPECT_NEAR(*v->page->widthMm, 210.0, 0.05);
    const auto* normal = finden(*v, "Normal");
    ASSERT_TRUE(normal);
    EXPECT_EQ(normal->fontSize, 10.5);
    const auto* titel = finden(*v, "Title");
    ASSERT_TRUE(titel);
    EXPECT_TRUE(titel->fontFamily);  // the major theme font
    EXPECT_LE(v->styles.size(), 500u);
}

}  // namespace
}  // namespace kelvo::dokument
