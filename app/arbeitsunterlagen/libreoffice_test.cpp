// LibreOffice opens every written package and converts it to PDF; pdfinfo counts what it made.

#include <gtest/gtest.h>

#include "app/arbeitsunterlagen/praesentation.hpp"
#include "app/arbeitsunterlagen/testdata/zuruecklesen.hpp"
#include "app/arbeitsunterlagen/unterlage.hpp"
#include "dokument/vorlage.hpp"

namespace kelvo::app {
namespace {

// The document and the workbook come from one Unterlage, the slides from a PresentationSpec
// through pptx_writer. The ampersand in the title has to be escaped wherever it lands in a
// package's XML, or that part is not well-formed.
TEST(LibreOfficeUmwandlung, OeffnetDocxXlsxUndPptx) {
    platform::test::Testordner ordner;
    const Unterlage u{"Bericht & Plan",
                      {{"Lage", "Zeile eins\nZeile zwei"}},
                      {{"Zahlen", {"Name", "Wert"}, {{"Nord", "1"}, {"Süd", "2"}}}}};
    PresentationSpec p{"Vortrag", {}};
    for (int i = 1; i <= 3; ++i)
        p.slides.push_back(
            {"Folie " + std::to_string(i), {"a", "b"}, "Notiz " + std::to_string(i)});
    auto docx = arbeitsunterlage_erstellen(u, "docx");
    auto xlsx = arbeitsunterlage_erstellen(u, "xlsx");
    auto pptx = pptx_writer(p);
    ASSERT_TRUE(docx && xlsx && pptx);
    // bytes is a reference into the results above, so docx, xlsx and pptx have to outlive this
    // table.
    const struct {
        const char* name;
        const std::string& bytes;
        const char* seiten;  // empty: at least one page
    } faelle[] = {
        {"bericht.docx", *docx, ""}, {"bericht.xlsx", *xlsx, ""}, {"vortrag.pptx", *pptx, "3"}};
    const auto profil = ordner / "profil";
    for (const auto& f : faelle) platform::test::datei_schreiben(ordner / f.name, f.bytes);
    // One office start converts all three, with a profile of its own.
    auto r = test::befehl_ausfuehren(
        ordner, "cd '" + ordner.pfad().string() + "' && soffice -env:UserInstallation=file://" +
                    profil.string() +
                    " --headless --norestore --convert-to pdf --outdir out bericht.docx "
                    "bericht.xlsx vortrag.pptx");
    ASSERT_EQ(r.status, 0) << r.ausgabe;
    for (const auto& f : faelle) {
        const std::string stamm = std::string(f.name).substr(0, std::string(f.name).find('.'));
        const auto pdf = ordner / "out" / (stamm + ".pdf");
        auto info = test::befehl_ausfuehren(ordner, "pdfinfo '" + pdf.string() + "'");
        ASSERT_EQ(info.status, 0) << f.name << ": " << info.ausgabe << r.ausgabe;
        const auto pos = info.ausgabe.find("Pages:");
        ASSERT_NE(pos, std::string::npos) << info.ausgabe;
        // The 6 is the length of "Pages:"; stoi then passes over the blanks and stops at the line
        // end.
        const auto seiten = std::stoi(info.ausgabe.substr(pos + 6));
        // Only the slide count is fixed: three slides give three pages, and their notes add none.
        // For the other two the count depends on the layout, so one page is enough.
        if (std::string_view(f.seiten).empty())
            EXPECT_GE(seiten, 1) << f.name;
        else
            EXPECT_EQ(std::to_string(seiten), f.seiten) << f.name;
    }
}

// A template as LibreOffice writes it: our DOCX saved again by Writer keeps its styles readable,
// with the inheritance resolved and the page of its one section.
TEST(LibreOfficeUmwandlung, VorlageAusWriterIstLesbar) {
    platform::test::Testordner ordner;
    auto docx = arbeitsunterlage_erstellen(Unterlage{"Vorlage", {{"Kopf", "Text"}}, {}}, "docx");
    ASSERT_TRUE(docx);
    platform::test::datei_schreiben(ordner / "ein.docx", *docx);
    auto r = test::befehl_ausfuehren(
        ordner, "cd '" + ordner.pfad().string() + "' && soffice -env:UserInstallation=file://" +
                    (ordner / "profil").string() +
                    " --headless --norestore --convert-to 'docx:MS Word 2007 XML' --outdir out "
                    "ein.docx");
    ASSERT_EQ(r.status, 0) << r.ausgabe;
    const auto bytes = platform::test::dateiinhalt(ordner / "out" / "ein.docx");
    // An exit status of 0 doesn't prove that a file was written, so the bytes are checked before
    // the import.
    ASSERT_FALSE(bytes.empty()) << r.ausgabe;
    auto v = dokument::docx_template_import({bytes.begin(), bytes.end()},
                                            dokument::paketgrenzen_standard());
    ASSERT_TRUE(v) << dokument::officefehler_text(v.error());
    EXPECT_EQ(v->sections, 1u);
    // Stops the test before the next line dereferences a page or a measure that has no value.
    ASSERT_TRUE(v->page && v->page->widthMm && v->page->heightMm);
    EXPECT_GT(*v->page->heightMm, *v->page->widthMm);
    // Without this flag a template that lost its Title style would pass, because the loop would
    // compare nothing.
    bool titel = false;
    for (const auto& f : v->styles)
        if (f.name == "Title") {
            titel = true;
            EXPECT_EQ(f.fontSize, 18.0);
            EXPECT_EQ(f.bold, true);
        }
    EXPECT_TRUE(titel);
}

}  // namespace
}  // namespace kelvo::app
