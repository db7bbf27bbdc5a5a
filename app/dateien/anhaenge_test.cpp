/*
 * Checks the attachment functions against a test provider that serves four fixed bytes and counts
 * its downloads. The count shows which refusals come before the download and that repeated saves
 * share one. Files go to temporary folders, and the tray test also redirects XDG_RUNTIME_DIR, so
 * it has to do that before the first call that asks for the tray. The drag checks then run against
 * the file which anhang_bereitstellen has really written.
 */
#include "app/dateien/anhaenge.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "app/dateien/anhangfaecher.hpp"
#include "app/laufzeit/testdata/test_anbieter.hpp"
#include "platform/testdata/testordner.hpp"

namespace kelvo::app {
namespace {

namespace fs = std::filesystem;

// The test keeps its own pointer to the provider that the register uses, so calls made through
// state can be counted on anbieter afterwards.
struct Anhangszustand {
    std::shared_ptr<test::TestAnbieter> anbieter = std::make_shared<test::TestAnbieter>();
    Betrieb state;
    Anhangszustand() {
        anbieter->anhang = {{'%', 'P', 'D', 'F'}, "application/pdf"};
        state.anhaenge = anhangsregister_fuer_konto("anna@beispiel.de", anbieter);
    }
};

TEST(Anhaenge, SavingTwiceAsksThenReplaces) {
    Anhangszustand z;
    platform::test::Testordner t;
    const auto ordner = t.pfad().string();
    // The wished name carries a blank at each end, and the path expected below has none, so this
    // also covers trimming.
    auto erst = anhang_ablegen(z.state, "m1", std::nullopt, "1", "Angebot.pdf", ordner,
                               " Angebot.pdf ", false);
    ASSERT_TRUE(erst) << erst.error();
    EXPECT_EQ(*erst, (t.pfad() / "Angebot.pdf").string());
    // Without a wish the cleaned attachment name is used, which leads to the same file as the
    // first save and so to the question instead of a write.
    auto zweit = anhang_ablegen(z.state, "m1", std::nullopt, "1", "Angebot.pdf", ordner,
                                std::nullopt, false);
    EXPECT_EQ(zweit.error(), "SCHON_DA:" + *erst);
    EXPECT_TRUE(anhang_ablegen(z.state, "m1", std::nullopt, "1", "Angebot.pdf", ordner,
                               std::nullopt, true));
    // One download served all three within its window.
    EXPECT_EQ(z.anbieter->anzahl("fetch_attachment"), 1);
}

TEST(Anhaenge, RefusalsBeforeAnyDownload) {
    Anhangszustand z;
    platform::test::Testordner t;
    // The attachment name is harmless here and the wish is not, which shows that the ending is
    // judged on the name to be written.
    auto exe = anhang_ablegen(z.state, "m1", std::nullopt, "1", "a.pdf", t.pfad().string(),
                              "rechnung.exe", false);
    ASSERT_FALSE(exe);
    EXPECT_NE(exe.error().find("rechnung.exe"), std::string::npos);
    auto oeffnen = anhang_oeffnen(z.state, "m1", std::nullopt, "1", "setup.exe");
    ASSERT_FALSE(oeffnen);
    EXPECT_NE(oeffnen.error().find("ist eine ausführbare Datei (exe)"), std::string::npos);
    // What a Linux desktop runs is refused the same way, saving with the
    // saving text, and nothing lands in the folder or the tray.
    auto desktop = anhang_ablegen(z.state, "m1", std::nullopt, "1", "Einladung.desktop",
                                  t.pfad().string(), std::nullopt, false);
    EXPECT_EQ(desktop.error(),
              "„Einladung.desktop“ traegt die Endung desktop — solche Dateien "
              "legt Fenra Kelvo nicht an.");
    auto sh = anhang_oeffnen(z.state, "m1", std::nullopt, "1", "install.sh");
    ASSERT_FALSE(sh);
    EXPECT_NE(sh.error().find("ist eine ausführbare Datei (sh)"), std::string::npos);
    // Holds for all four refusals above; a check moved behind laden would raise this count.
    EXPECT_EQ(z.anbieter->anzahl("fetch_attachment"), 0);
    EXPECT_TRUE(fs::is_empty(t.pfad()));
}

// A name past the file system's limit is shortened, not a failed save.
TEST(Anhaenge, LangerNameWirdGekuerztAbgelegt) {
    Anhangszustand z;
    platform::test::Testordner t;
    const std::string name = std::string(300, 'x') + ".pdf";
    auto pfad = anhang_ablegen(z.state, "m1", std::nullopt, "1", name, t.pfad().string(),
                               std::nullopt, false);
    ASSERT_TRUE(pfad) << pfad.error();
    // The input has 304 characters. 251 plus the four of ".pdf" make 255, the usual limit for one
    // name on Linux, so the cut falls in the stem and the ending survives.
    EXPECT_EQ(fs::path(*pfad).filename(), std::string(251, 'x') + ".pdf");
}

TEST(Anhaenge, ProvidedFileLiesInTheTrayAndOnlyTrayFilesAreDragged) {
    platform::test::Testordner laufzeit;
    platform::test::Umgebung umgebung;
    // The tray's place is read from the environment on each call, so this must come before the
    // first use. It keeps the test out of the user's real tray.
    umgebung.setzen("XDG_RUNTIME_DIR", laufzeit.pfad().string());
    Anhangszustand z;
    // /etc/hosts resolves, so the call gets as far as the tray, which nothing has created yet. The
    // same path gives the other refusal once the tray exists.
    EXPECT_EQ(ziehbarer_anhang("/etc/hosts").error(), "Der Ablageordner für Anhänge fehlt.");
    auto pfad = anhang_bereitstellen(z.state, "m1", " ", "1", "con.txt");
    ASSERT_TRUE(pfad) << pfad.error();
    auto ziehbar = ziehbarer_anhang(*pfad);
    ASSERT_TRUE(ziehbar) << ziehbar.error();
    EXPECT_EQ(*ziehbar, fs::canonical(*pfad));
    EXPECT_EQ(ziehbarer_anhang("/etc/hosts").error(),
              "Gezogen werden nur Anhänge aus dem eigenen Ablagefach von Fenra Kelvo.");
    // The compartment lies inside the tray and passes the path comparison; it is refused because
    // it is a directory.
    EXPECT_EQ(ziehbarer_anhang(fs::path(*pfad).parent_path().string()).error(),
              "Gezogen werden nur Anhänge aus dem eigenen Ablagefach von Fenra Kelvo.");
    // A link inside the tray that points out of it.
    fs::create_symlink("/etc/hosts", fs::path(*pfad).parent_path() / "verweis");
    // The link is resolved before the comparison, so its target counts and not the place where it
    // lies.
    EXPECT_EQ(ziehbarer_anhang((fs::path(*pfad).parent_path() / "verweis").string()).error(),
              "Gezogen werden nur Anhänge aus dem eigenen Ablagefach von Fenra Kelvo.");
    // "con" is a reserved device name on Windows, and the cleaned name gets an underscore in
    // front.
    EXPECT_EQ(fs::path(*pfad).filename(), "_con.txt");
    // The layout is tray, compartment, file, so two steps up from the file lead back to the tray.
    EXPECT_EQ(fs::path(*pfad).parent_path().parent_path(), anhang_ablageordner());
    platform::test::Testordner t;
    std::ofstream(t.pfad() / "fremd.txt") << "x";
    EXPECT_EQ(ziehbarer_anhang((t.pfad() / "fremd.txt").string()).error(),
              "Gezogen werden nur Anhänge aus dem eigenen Ablagefach von Fenra Kelvo.");
    // This file was never created, so resolving it fails before any comparison with the tray.
    EXPECT_EQ(ziehbarer_anhang((t.pfad() / "weg.txt").string()).error(),
              "Der Anhang liegt nicht mehr bereit — noch einmal versuchen.");
}

}  // namespace
}  // namespace kelvo::app
