// LibreOffice opens every written package and converts it to PDF; pdfinfo counts what it made.

#include <gtest/gtest.h>

#include "app/arbeitsunterlagen/praesentation.hpp"
#include "app/arbeitsunterlagen/testdata/zuruecklesen.hpp"
#include "app/arbeitsunterlagen/unterlage.hpp"

namespace kelvo::app {
namespace {

TEST(LibreOfficeUmwandlung, OeffnetDocxXlsxUndPptx) {
    platform::test::Testordner ordner;
    const Unterlage u{"Bericht & Plan",
                      {{"Lage", "Zeile eins\nZeile zwei"}},
                      {{"Zahlen", {"Name", "Wert"}, {{"Nord", "1"}, {"Süd", "2"}}}}};
    PresentationSpec p{"Vortrag", {}};
    for (int i = 1; i <= 3; ++i)
        p.slides.push_back({"Folie " + std::to_string(i), {"a", "b"}, "Notiz " + std::to_string(i)});
    auto docx = arbeitsunterlage_erstellen(u, "docx");
    auto xlsx = arbeitsunterlage_erstellen(u, "xlsx");
    auto pptx = pptx_writer(p);
    ASSERT_TRUE(docx && xlsx && pptx);
    const struct {
        const char* name;
        const std::string& bytes;
        const char* seiten;  // empty: at least one page
    } faelle[] = {{"bericht.docx", *docx, ""}, {"bericht.xlsx", *xlsx, ""},
                  {"vortrag.pptx", *pptx, "3"}};
    const auto profil = ordner / "profil";
    for (const auto& f : faelle) platform::test::datei_schreiben(ordner / f.name, f.bytes);
    // One office start converts all three, with a profile of its own.
    auto r = test::befehl_ausfuehren(
        ordner, "cd '" + ordner.pfad().string() +
                    "' && soffice -env:UserInstallation=file://" + profil.string() +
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
        const auto seiten = std::stoi(info.ausgabe.substr(pos + 6));
        if (std::string_view(f.seiten).empty())
            EXPECT_GE(seiten, 1) << f.name;
        else
            EXPECT_EQ(std::to_string(seiten), f.seiten) << f.name;
    }
}

}  // namespace
}  // namespace kelvo::app
