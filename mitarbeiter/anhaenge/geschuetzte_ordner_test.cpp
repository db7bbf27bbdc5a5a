/*
 * Checks the path splitting on its own and the folder check against real temporary directories.
 * The fixture points HOME and XDG_CONFIG_HOME into one temporary folder and uses a second as the
 * data folder, so the outcome does not depend on the configuration of whoever runs the tests. Each
 * case compares the complete answer, either the resolved path or the full German refusal.
 */
#include "mitarbeiter/anhaenge/geschuetzte_ordner.hpp"

#include <gtest/gtest.h>

#include <sys/mount.h>

#include <cstdlib>
#include <filesystem>

#include "platform/testdata/testordner.hpp"

namespace kelvo::mitarbeiter {
namespace {

namespace fs = std::filesystem;
using Teile = std::vector<std::string>;

// The table covers the purely textual splitting, where the paths need not exist. "Ablage/.." keeps
// "Ablage" because ".." removes nothing once a single entry is left.
TEST(Pfadformen, Komponenten) {
    struct Fall {
        std::string pfad;
        Teile teile;
    };
    const std::vector<Fall> faelle = {
        {"/etc", {"/", "etc"}},           {"/", {"/"}},
        {"/a/./b/../C", {"/", "a", "C"}}, {"/../../x", {"/", "x"}},
        {"//a///b/", {"/", "a", "b"}},    {"a/b", {"a", "b"}},
        {"Ablage/..", {"Ablage"}},
    };
    for (const auto& f : faelle) EXPECT_EQ(pfad_komponenten(f.pfad), f.teile) << f.pfad;
    // The three ways to get no components: a relative path, the root alone and a path that does
    // not resolve.
    EXPECT_FALSE(pfad_kanonisch_komponenten("etc"));
    EXPECT_FALSE(pfad_kanonisch_komponenten("/"));
    EXPECT_FALSE(pfad_kanonisch_komponenten("/gibt/es/nicht"));
    EXPECT_EQ(pfad_kanonisch_komponenten("/etc/../etc/."), (Teile{"/", "etc"}));
    EXPECT_EQ(pfad_anzeigen("/a/b"), "/a/b");
}

// A home folder, a data folder and the environment that the check reads at each call.
struct Geschuetzt : ::testing::Test {
    platform::test::Testordner heim;
    platform::test::Testordner daten;
    platform::test::Umgebung umgebung;
    void SetUp() override {
        umgebung.setzen("HOME", heim.pfad().string());
        umgebung.setzen("XDG_CONFIG_HOME", (heim / "konf").string());
        // The folders have to exist before a check, because a protected folder that does not
        // resolve is left out of the list.
        fs::create_directories(heim / "konf" / "autostart");
        fs::create_directories(heim / "konf" / "systemd" / "user");
        fs::create_directories(heim / "Ablage");
    }
    // Folds both outcomes into one string so that a table can hold them; "Nein: " marks a refusal.
    std::string pruefen(const std::string& ordner) {
        auto r = protected_path_kind(ordner, daten.pfad());
        return r ? *r : "Nein: " + r.error().text;
    }
    // Expects the resolved path in the message, so for a link the caller passes its target.
    static std::string verweigert(const std::string& pfad, std::string_view art) {
        return "Nein: „" + pfad + "“ ist " + std::string(art) +
               ". Dorthin wird auf diesem Weg nichts gespeichert; bitte einen anderen Ordner "
               "wählen.";
    }
};

// Repeated from the implementation, where the constant is local to its file; a change of wording
// has to be made in both places.
constexpr std::string_view kAutostart =
    "ein Autostart-Ordner — was dort liegt, startet bei der nächsten Anmeldung";

TEST_F(Geschuetzt, Ablehnungen) {
    fs::create_directories(heim / "Sicherung" / "Start Menu" / "Programs" / "STARTUP");
    fs::create_directories(heim / "Microsoft" / "Excel" / "XLSTART");
    std::ofstream(heim / "datei.txt") << "x";
    // Both links lie in a permitted place and lead into a protected one, so a check of the path as
    // written would let them through.
    fs::create_symlink("/etc", heim / "zu-etc");
    fs::create_symlink(heim / "konf" / "autostart", heim / "zum-autostart");
    const std::string h = heim.pfad().string();
    // The first four rows fail on the text alone, without a look at the file system. The row for
    // datei.txt also shows that surrounding blanks are trimmed before the path is used and quoted.
    const std::vector<std::pair<std::string, std::string>> faelle = {
        {"  ", "Nein: Zielordner fehlt."},
        {"//server/frei",
         "Nein: Anhänge werden auf diesem Weg nur in lokalen Ordnern gespeichert. "
         "Bitte für Netzwerkablagen den Dateimanager verwenden."},
        {"\\\\server\\frei",
         "Nein: Anhänge werden auf diesem Weg nur in lokalen Ordnern "
         "gespeichert. Bitte für Netzwerkablagen den Dateimanager verwenden."},
        {"Ablage/2024",
         "Nein: „Ablage/2024“ ist kein vollständiger Pfad. Bitte den Zielordner ab "
         "„/“ angeben."},
        {" " + h + "/datei.txt ", "Nein: „" + h + "/datei.txt“ ist kein Ordner."},
        {"/etc", verweigert("/etc", "ein Systemordner")},
        {"/etc/ssl/../ssl", verweigert("/etc/ssl", "ein Systemordner")},
        {"/usr/share", verweigert("/usr/share", "ein Systemordner")},
        {h + "/zu-etc", verweigert("/etc", "ein Systemordner")},
        {h + "/konf/autostart", verweigert(h + "/konf/autostart", kAutostart)},
        {h + "/zum-autostart", verweigert(h + "/konf/autostart", kAutostart)},
        {h + "/konf/systemd/user", verweigert(h + "/konf/systemd/user", kAutostart)},
        {h + "/Sicherung/Start Menu/Programs/STARTUP",
         verweigert(h + "/Sicherung/Start Menu/Programs/STARTUP",
                    "ein Autostart-Ordner — was dort liegt, startet Windows bei der nächsten "
                    "Anmeldung")},
        {h + "/Microsoft/Excel/XLSTART",
         verweigert(h + "/Microsoft/Excel/XLSTART",
                    "ein Startordner von Office — was dort liegt, lädt Word oder Excel bei jedem "
                    "Start mit")},
        {daten.pfad().string(),
         verweigert(daten.pfad().string(), "der Datenordner von Fenra Kelvo")},
    };
    // The folder is appended to the failure message to tell which row of the table broke.
    for (const auto& [ordner, erwartet] : faelle) EXPECT_EQ(pruefen(ordner), erwartet) << ordner;
}

TEST_F(Geschuetzt, ErlaubteOrdner) {
    const std::string h = heim.pfad().string();
    EXPECT_EQ(pruefen(h + "/Ablage"), h + "/Ablage");
    EXPECT_EQ(pruefen(h + "/Ablage/."), h + "/Ablage");
    // A sibling whose name only begins like a protected folder.
    fs::create_directories(heim / "konf" / "autostart-alt");
    EXPECT_EQ(pruefen(h + "/konf/autostart-alt"), h + "/konf/autostart-alt");
    // Without XDG_CONFIG_HOME the autostart folder is ~/.config/autostart.
    umgebung.setzen("XDG_CONFIG_HOME", std::nullopt);
    // The same folder is refused in Ablehnungen; only the variable made it protected.
    EXPECT_EQ(pruefen(h + "/konf/autostart"), h + "/konf/autostart");
    // Created first, since the fallback folder is protected only while it exists.
    fs::create_directories(heim / ".config" / "autostart");
    EXPECT_EQ(pruefen(h + "/.config/autostart"), verweigert(h + "/.config/autostart", kAutostart));
}

// A data folder that holds the home folder would protect all of it; then it is not protected.
TEST_F(Geschuetzt, DatenordnerUeberDemHeimordner) {
    umgebung.setzen("HOME", (daten / "heim").string());
    fs::create_directories(daten / "heim" / "Ablage");
    // Without the exception this folder would be refused as lying below the data folder.
    EXPECT_EQ(pruefen((daten / "heim" / "Ablage").string()), (daten / "heim" / "Ablage").string());
}

}  // namespace
}  // namespace kelvo::mitarbeiter
