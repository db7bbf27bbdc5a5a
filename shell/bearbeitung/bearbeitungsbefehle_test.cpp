// Local files through the viewer's real reader: its gate, its texts and its
// limit hold for the editor too, and a refused file leaves no session.
#include "shell/bearbeitung/bearbeitungsbefehle.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "app/bearbeitung/bearbeitung.hpp"
#include "app/bearbeitung/testdata/editorpaket.hpp"
#include "shell/dateien/betrachter.hpp"

namespace kelvo::shell {
namespace {

namespace fs = std::filesystem;

// Calls the app function directly with the viewer's reader, without bridge or state. All cases
// share one session store, so a session left by any refused file would show up at the end.
TEST(BearbeitungDatei, DerBetrachterEntscheidetWasGelesenWird) {
    app::test::Editorpaketwerkstatt werkstatt;
    const auto paket = werkstatt.paket();
    app::Bearbeitungsablage ablage;
    const fs::path ordner = werkstatt.ordner / "dateien";
    // The editor itself takes pptx; the refusal comes from the viewer, which cannot show it.
    platform::test::datei_schreiben(ordner / "x.pptx", "PK folien");
    platform::test::datei_schreiben(ordner / "Bericht.docx", "PK bericht");
    // A folder with an accepted ending gets past the check of the name and has to be recognised on
    // disk.
    fs::create_directories(ordner / "mappe.xlsx");
    {
        std::ofstream gross(ordner / "gross.docx", std::ios::binary);
        // Seeking to the limit and writing one byte gives a file of limit plus one without writing
        // the rest. Rounded to MB the excess vanishes, so the message names 60 MB twice.
        gross.seekp(static_cast<std::streamoff>(app::kBearbeitungHoechstBytes));
        gross.put('x');
    }
    struct Fall {
        std::string name;
        std::string text;
    };
    for (const auto& f : std::initializer_list<Fall>{
             {"x.pptx", "„x.pptx“ kann Fenra Kelvo nicht selbst anzeigen."},
             {"mappe.xlsx", "„mappe.xlsx“ ist keine Datei."},
             {"fehlt.docx",
              "„fehlt.docx“ liess sich nicht lesen: Die Datei oder der Ordner existiert nicht"},
             {"gross.docx", "„gross.docx“ ist 60 MB gross — der Betrachter nimmt bis 60 MB."},
         }) {
        auto r = app::bearbeitung_datei(ablage, paket, ordner / f.name, &betrachterdatei_lesen, 1);
        ASSERT_FALSE(r) << f.name;
        EXPECT_EQ(r.error().text(), f.text);
    }
    EXPECT_TRUE((*ablage.sitzungen.sperren())->empty());
    // The counter-check: the same store and reader accept a proper file, so the refusals above are
    // due to the files.
    auto gut =
        app::bearbeitung_datei(ablage, paket, ordner / "Bericht.docx", &betrachterdatei_lesen, 1);
    ASSERT_TRUE(gut) << gut.error().text();
    EXPECT_EQ(app::bearbeitung_dokument(ablage, gut->schluessel)->inhalt, "PK bericht");
}

}  // namespace
}  // namespace kelvo::shell
