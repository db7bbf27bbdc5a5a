/*
 * Runs loading, integrity check, listing, licence reading and removal of plugins, and the editor
 * lookup, against real files. Each test first creates a Paketwerkstatt; the functions under test
 * get only ids and find its plugin folder themselves, so it has to exist before the first call and
 * stay alive to the end. hinlegen lays down packages that load, then the tests damage or edit
 * those files directly and expect the next call to see the new state. Messages that end in a
 * system text or a hash are compared by their beginning only.
 */
#include "app/plugins/installiert.hpp"

#include <gtest/gtest.h>

#include "app/plugins/pluginliste.hpp"
#include "app/plugins/testdata/pakete.hpp"
#include "platform/testdata/stiller_fensterhost.hpp"
#include "platform/testdata/testordner.hpp"

namespace kelvo::app {
namespace {

namespace fs = std::filesystem;
using platform::test::datei_schreiben;

// An installed package written by hand: its version folder with the three files, the integrity
// list and a manifest whose checksum fits.
fs::path hinlegen(test::Paketwerkstatt& w, const std::string& kennung, const std::string& fassung,
                  const std::string& liste_zusatz = "") {
    const auto q = w.quelle(kennung + fassung, {{"index.html", "i"}, {"a/b.js", "b"}}, "", fassung);
    const auto ziel = w.plugins / kennung / fassung;
    fs::create_directories(ziel);
    fs::copy(q, ziel, fs::copy_options::recursive);
    if (!liste_zusatz.empty()) {
        auto liste = platform::test::dateiinhalt(ziel / "dateien.sha256") + liste_zusatz;
        datei_schreiben(ziel / "dateien.sha256", liste);
        auto m = platform::test::dateiinhalt(ziel / "plugin.json");
        // The manifest keeps the SHA-256 of the list as 64 hex digits behind the 7 characters of
        // "sha256:". Exchanging exactly those 64 leaves the rest of the JSON in place. Without
        // this step a longer list would be refused for not fitting the manifest, and the added
        // lines would never be judged.
        const auto pos = m.find("sha256:") + 7;
        m.replace(pos, 64, core::sha256_hex(liste));
        datei_schreiben(ziel / "plugin.json", m);
    }
    // The source manifest carries the id "testplugin"; its first occurrence, 10 bytes, gives way
    // to the wanted id. The checksum is taken over the list, not over plugin.json, so it still
    // fits after this edit.
    if (kennung != "testplugin") {
        auto m = platform::test::dateiinhalt(ziel / "plugin.json");
        m.replace(m.find("testplugin"), 10, kennung);
        datei_schreiben(ziel / "plugin.json", m);
    }
    // The blank in front and the CR LF behind are deliberate input: loading has to strip both
    // before the text can name the version folder.
    datei_schreiben(w.plugins / kennung / "aktuell.txt", " " + fassung + "\r\n");
    return ziel;
}

// A window host in browser mode on port 4711.
struct Host : platform::test::StillerFensterhost {
    Host()
        : StillerFensterhost(platform::Modus::browser, [](std::string_view s) {
              return "http://" + std::string(s) + ".localhost:4711";
          }) {}
};

TEST(InstalliertePlugins, LadenUndPruefen) {
    test::Paketwerkstatt w;
    const auto ordner = hinlegen(w, "testplugin", "1.0");
    auto p = plugin_laden("testplugin");
    ASSERT_TRUE(p.has_value()) << p.error().text();
    EXPECT_EQ(p->ordner, ordner);
    // The two files are index.html and a/b.js. A failed check would show up as 99, a count this
    // package cannot reach.
    EXPECT_EQ(paket_pruefen(p->ordner, p->manifest).value_or(99), 2U);

    // A file changed after installation, and a list that no longer fits the manifest.
    datei_schreiben(ordner / "a" / "b.js", "anders");
    EXPECT_EQ(plugin_pruefen_ausfuehren("testplugin").error(),
              "Ablage: a/b.js stimmt nicht mit der Prüfliste überein — das Paket ist beschädigt.");
    // The content "x" is no valid list line either, yet the expected text is the mismatch with the
    // manifest: the list's own hash is compared before its lines are read.
    datei_schreiben(ordner / "dateien.sha256", "x");
    EXPECT_TRUE(
        plugin_pruefen_ausfuehren("testplugin")
            .error()
            .starts_with(
                "Ablage: Die Prüfliste von „Testplugin“ passt nicht zum Manifest (erwartet "));

    // The current version named but missing, or a file instead of a folder.
    datei_schreiben(w.plugins / "ohnefassung" / "aktuell.txt", "9.9.9\n");
    // Here the path of version 1 exists but is a regular file. It must give the same text as a
    // missing folder, so a test for mere existence would not do.
    datei_schreiben(w.plugins / "dateifassung" / "aktuell.txt", "1");
    datei_schreiben(w.plugins / "dateifassung" / "1", "{}");
    const struct {
        std::string kennung;
        std::string text;
    } faelle[] = {
        {"ohnefassung", "Ablage: „ohnefassung“ verweist auf die Fassung 9.9.9, aber " +
                            (w.plugins / "ohnefassung" / "9.9.9").string() + " gibt es nicht."},
        {"dateifassung", "Ablage: „dateifassung“ verweist auf die Fassung 1, aber " +
                             (w.plugins / "dateifassung" / "1").string() + " gibt es nicht."},
        {"../x",
         "Ablage: Das Plugin-Manifest ist unbrauchbar: „kennung“ enthält Zeichen, die dort "
         "nicht stehen dürfen (../x)."},
        {"fehlt", "Ablage: „fehlt“ ist nicht installiert (" +
                      (w.plugins / "fehlt" / "aktuell.txt").string() + " liess sich nicht lesen: "},
    };
    // Only the beginning is compared because the case "fehlt" ends in the operating system's own
    // error text.
    for (const auto& f : faelle)
        EXPECT_TRUE(plugin_pruefen_ausfuehren(f.kennung).error().starts_with(f.text))
            << plugin_pruefen_ausfuehren(f.kennung).error();
}

TEST(InstalliertePlugins, PruefListeRandfaelle) {
    test::Paketwerkstatt w;
    // Each case appends `zusatz` to a valid list. Blank lines, also with CR or spaces, are
    // skipped; one space instead of two between hash and name spoils a line; a path with ".."
    // fails the manifest's path rule under the label "dateien.sha256"; a named file has to exist.
    const struct {
        std::string zusatz;
        std::string text;  // empty: passes
    } faelle[] = {
        {"\r\n   \r\n", ""},
        {core::sha256_hex("i") + " index.html\n", "Ablage: Unbrauchbare Zeile in dateien.sha256: "},
        {core::sha256_hex("i") + "  ../index.html\n",
         "Ablage: Das Plugin-Manifest ist unbrauchbar: „dateien.sha256“ ist kein Pfad im Paket "
         "(../index.html)."},
        {core::sha256_hex("i") + "  weg.txt\n",
         "Ablage: weg.txt fehlt im Paket oder ist unlesbar: "},
    };
    int n = 0;
    for (const auto& f : faelle) {
        // The ids p0 to p3 give each case a package of its own, so no case sees the files of an
        // earlier one.
        const auto k = "p" + std::to_string(n++);
        const auto ordner = hinlegen(w, k, "1", f.zusatz);
        auto p = plugin_laden(k);
        // Loading succeeds even with an unusable line in the list; the lines are judged only by
        // paket_pruefen below.
        ASSERT_TRUE(p.has_value()) << p.error().text();
        auto r = paket_pruefen(p->ordner, p->manifest);
        if (f.text.empty()) {
            EXPECT_TRUE(r.has_value()) << r.error().text();
        } else {
            ASSERT_FALSE(r.has_value()) << f.zusatz;
            EXPECT_TRUE(r.error().text().starts_with(f.text)) << r.error().text();
        }
    }
    // A link in the package never leads the check outside it.
    const auto ordner = hinlegen(w, "link", "1", core::sha256_hex("geheim") + "  raus.txt\n");
    // The content matches the hash in the list, so a check that followed the link would pass. The
    // failure expected below can therefore only come from the link itself.
    datei_schreiben(w.ordner / "geheim.txt", "geheim");
    fs::create_symlink(w.ordner / "geheim.txt", ordner / "raus.txt");
    auto p = plugin_laden("link");
    ASSERT_TRUE(p.has_value());
    EXPECT_FALSE(paket_pruefen(p->ordner, p->manifest).has_value());
}

TEST(InstalliertePlugins, ListeUndEntfernen) {
    test::Paketwerkstatt w;
    hinlegen(w, "testplugin", "1.9");
    // The second call rewrites aktuell.txt, which makes 1.10 the current version while the folder
    // of 1.9 stays on disk.
    hinlegen(w, "testplugin", "1.10");
    datei_schreiben(w.plugins / "testplugin" / "1.10" / "LIZENZEN.md", "# Teile");
    fs::create_directories(w.plugins / "handgemacht");
    datei_schreiben(w.plugins / "lose.txt", "x");

    auto liste = plugins_auflisten();
    // One entry is testplugin, once despite its two versions, the other the failure text for the
    // folder "handgemacht", which has no aktuell.txt. The loose file lose.txt is no entry at all.
    ASSERT_EQ(liste.size(), 2U);
    const Host host;
    const auto eintraege = plugin_eintraege_bauen(liste, Editorpaket(std::string("kein Editor")),
                                                  PluginsBeimStart{}, host);
    std::map<std::string, PluginDto> nach_name;
    // An entry that failed to load has no id, so it is filed under its display name.
    for (const auto& e : eintraege) nach_name[e.kennung.empty() ? e.name : e.kennung] = e;
    ASSERT_TRUE(nach_name.contains("Unbrauchbares Paket"));
    EXPECT_TRUE(nach_name["Unbrauchbares Paket"].klage.starts_with(
        "Ablage: „handgemacht“ ist nicht installiert ("));
    const auto& t = nach_name["testplugin"];
    EXPECT_EQ(t.fassung, "1.10");
    EXPECT_EQ(t.lizenzdateien, std::vector<std::string>{"LIZENZEN.md"});
    // Without pages of its own the origin is the window host's, even when installed after start.
    EXPECT_EQ(t.ursprung, "http://plugtest.localhost:4711");
    EXPECT_FALSE(t.ui.has_value());
    EXPECT_FALSE(t.laeuft);
    EXPECT_EQ(t.rechte.size(), 1U);

    EXPECT_EQ(plugin_lizenzdatei_lesen("testplugin", "LIZENZEN.md").value_or(""), "# Teile");
    // File names are matched exactly against the permitted ones: "lizenz.txt" is refused outright,
    // whereas "LIZENZ.txt" below is permitted and merely absent from this package.
    EXPECT_EQ(plugin_lizenzdatei_lesen("testplugin", "lizenz.txt").error().text(),
              "Ablage: „lizenz.txt“ ist keine Lizenzdatei eines Plugins.");
    EXPECT_TRUE(plugin_lizenzdatei_lesen("testplugin", "LIZENZ.txt")
                    .error()
                    .text()
                    .starts_with("Ablage: „Testplugin“ legt LIZENZ.txt nicht bei ("));

    EXPECT_EQ(
        plugin_paket_entfernen("Abc").error().text(),
        "Ablage: Das Plugin-Manifest ist unbrauchbar: „kennung“ enthält Zeichen, die dort nicht "
        "stehen dürfen (Abc).");
    // The id rule has to refuse this before the disk is consulted. A text saying "ist nicht
    // installiert" would mean that the path had already been looked up.
    EXPECT_EQ(plugin_paket_entfernen("../plugins").error().text().find("ist nicht installiert"),
              std::string::npos);
    EXPECT_EQ(plugin_paket_entfernen("nirgends").error().text(),
              "Ablage: „nirgends“ ist nicht installiert.");
    // Measured before the removal, since afterwards there is nothing left to measure; the reported
    // bytes must equal the whole plugin folder.
    const auto groesse = ordner_groesse(w.plugins / "testplugin");
    auto weg = plugin_paket_entfernen("testplugin");
    ASSERT_TRUE(weg.has_value()) << weg.error().text();
    // Removal takes every version folder, not just the current one, and names them all.
    EXPECT_EQ(weg->fassungen, (std::vector<std::string>{"1.10", "1.9"}));
    EXPECT_EQ(weg->bytes, groesse);
    EXPECT_GT(weg->bytes, 0U);
    EXPECT_FALSE(fs::exists(w.plugins / "testplugin"));
    EXPECT_TRUE(fs::exists(w.plugins / "lose.txt"));
}

// The editor package is the plugin "euro-office" with the scheme "editor"; the answer of
// `plugin_editor` comes from what start-up found.
TEST(InstalliertePlugins, Editorpaket) {
    test::Paketwerkstatt w;
    // This failure is kept and used again at the end, when the package is already installed.
    auto ohne = editor_plugin_pruefen();
    ASSERT_TRUE(std::holds_alternative<std::string>(ohne));
    EXPECT_TRUE(
        std::get<std::string>(ohne).starts_with("Ablage: „euro-office“ ist nicht installiert ("));

    const auto ordner = hinlegen(w, "euro-office", "8.1");
    auto falsch = editor_plugin_pruefen();
    ASSERT_TRUE(std::holds_alternative<std::string>(falsch));
    EXPECT_EQ(
        std::get<std::string>(falsch),
        "„Testplugin“ will das Protokoll „plugtest“, Fenra Kelvo meldet aber „editor“ an — ein "
        "Schema ist ein Ursprung und steht beim Start fest. Dieses Paket passt nicht zu dieser "
        "Fassung.");
    auto m = platform::test::dateiinhalt(ordner / "plugin.json");
    m.replace(m.find("plugtest"), 8, "editor");
    // The text goes in before the last character, the closing brace of the JSON object. The keys
    // are given as xlsx, docx on purpose: the answer below lists them sorted, as docx, xlsx.
    m.insert(m.size() - 1, R"(,"vorlagen":{"xlsx":"v/b.xlsx","docx":"v/a.docx"})");
    datei_schreiben(ordner / "plugin.json", m);
    auto gut = editor_plugin_pruefen();
    ASSERT_TRUE(std::holds_alternative<InstalliertesPlugin>(gut)) << std::get<std::string>(gut);

    const Host host;
    const auto da = plugin_editor(gut, host);
    EXPECT_TRUE(da.da);
    EXPECT_EQ(da.ursprung, "http://editor.localhost:4711");
    EXPECT_EQ(da.einstieg, "http://editor.localhost:4711/index.html");
    EXPECT_EQ(da.vorlagen, (std::vector<std::string>{"docx", "xlsx"}));
    // The package is on disk by now, but the answer follows the result passed in: it reports the
    // editor as absent, with the old failure as its complaint. The origin is still given, as it
    // depends on the scheme and the host alone.
    const auto fehlt = plugin_editor(ohne, host);
    EXPECT_FALSE(fehlt.da);
    EXPECT_EQ(fehlt.name, "Editor");
    EXPECT_EQ(fehlt.ursprung, "http://editor.localhost:4711");
    EXPECT_EQ(fehlt.einstieg, "");
    EXPECT_EQ(fehlt.klage, std::get<std::string>(ohne));
}

}  // namespace
}  // namespace kelvo::app
