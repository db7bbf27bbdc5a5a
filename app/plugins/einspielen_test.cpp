#include "app/plugins/einspielen.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>

#include "app/plugins/installiert.hpp"
#include "app/plugins/signatur.hpp"
#include "app/plugins/testdata/pakete.hpp"
#include "platform/testdata/testordner.hpp"

namespace kelvo::app {
namespace {

namespace fs = std::filesystem;
using platform::test::dateiinhalt;

std::string sha256_der_datei(const fs::path& p) { return core::sha256_hex(dateiinhalt(p)); }

// A signed package is checked and unpacked, then waits: nothing the loader follows changes
// before it is put in place; then it is current, with its integrity list checked.
TEST(PluginEinspielen, SigniertesPaketWartetUndWirdDannAktuell) {
    test::Paketwerkstatt w;
    const auto zip = w.archiv("gut", w.quelle("gut"));
    auto p = plugin_paket_vorbereiten(zip, zip.string(), signatur_neben(zip));
    ASSERT_TRUE(p.has_value()) << p.error().text();
    EXPECT_EQ(p->sha256, sha256_der_datei(zip));
    EXPECT_EQ(p->geprueft, 3U);
    EXPECT_EQ(p->dateien, 5U);  // the three, plugin.json and dateien.sha256
    EXPECT_FALSE(fs::exists(w.plugins / "testplugin" / "aktuell.txt"));
    EXPECT_FALSE(plugin_laden("testplugin").has_value());

    auto e = plugin_paket_einsetzen(*p);
    ASSERT_TRUE(e.has_value()) << e.error().text();
    EXPECT_EQ(dateiinhalt(w.plugins / "testplugin" / "aktuell.txt"), "1.0.0\n");
    EXPECT_EQ(w.inhalt(), (std::vector<std::string>{
                              "testplugin", "testplugin/1.0.0", "testplugin/1.0.0/app.js",
                              "testplugin/1.0.0/bilder", "testplugin/1.0.0/bilder/logo.svg",
                              "testplugin/1.0.0/dateien.sha256", "testplugin/1.0.0/index.html",
                              "testplugin/1.0.0/plugin.json", "testplugin/aktuell.txt",
                              "testplugin/herausgeber.pub"}));
    auto geladen = plugin_laden("testplugin");
    ASSERT_TRUE(geladen.has_value()) << geladen.error().text();
    EXPECT_EQ(paket_pruefen(geladen->ordner, geladen->manifest).value_or(0), 3U);

    // A second version keeps the first beside it.
    const auto neu = w.archiv("neu", w.quelle("neu", {{"index.html", "x"}}, "", "1.1.0"));
    auto zweite = plugin_install_archive(neu);
    ASSERT_TRUE(zweite.has_value()) << zweite.error().text();
    EXPECT_EQ(zweite->andere_fassungen, std::vector<std::string>{"1.0.0"});
    EXPECT_EQ(dateiinhalt(w.plugins / "testplugin" / "aktuell.txt"), "1.1.0\n");
}

// Refusals before and while unpacking: each with its text, and nothing new under the plugin
// folder afterwards (no staging folder, no plugin folder).
TEST(PluginEinspielen, AbgelehntePaketeLassenNichtsZurueck) {
    test::Paketwerkstatt w;
    const auto q = w.quelle("q");
    const auto ohne = w.archiv("ohne", q, "", "");
    const auto fremd = w.archiv("fremd", q, "", "fremd");
    const auto geaendert = w.archiv("geaendert", q);
    {
        // One byte inverted: a fixed byte written there can be what stood there already.
        std::fstream f(geaendert, std::ios::in | std::ios::out | std::ios::binary);
        f.seekg(40);
        const auto alt = static_cast<char>(f.get());
        f.seekp(40);
        f.put(static_cast<char>(~alt));
    }
    const auto boese = w.archiv("boese", q, "--zusatz ../evil.txt=boese");
    const auto oben = w.archiv("oben", q, "--oben paket");
    const auto luege = w.archiv("luege", w.quelle("luege", {{"index.html", "i"}}),
                                "--fuellung gross.bin=10485760 --groesse gross.bin=1024");
    const auto crc = w.archiv("crc", q, "--crc app.js");
    // minisign's comment line drops leading zeros of the key id; the message shows all 16 digits.
    const auto fremd_id = [&] {
        const auto text = dateiinhalt(w.ordner / "fremd.pub");
        const auto anfang = text.find("key ") + 4;
        const auto id = text.substr(anfang, text.find('\n', anfang) - anfang);
        return std::string(16 - std::min<std::size_t>(id.size(), 16), '0') + id;
    }();

    const struct {
        fs::path zip;
        std::string text;
    } faelle[] = {
        {ohne, "Ablage: Zu " + ohne.string() + " fehlt die Signatur " + ohne.string() +
                   ".minisig — Fenra Kelvo spielt nur Pakete ein, die ein vertrauenswürdiger "
                   "Herausgeber signiert hat."},
        {fremd, "Ablage: Die Signatur von " + fremd.string() +
                    " stammt von keinem vertrauenswürdigen Schlüssel (Schlüssel " + fremd_id +
                    ")."},
        {geaendert, "Ablage: Die Signatur passt nicht zu " + geaendert.string() +
                        " — das Archiv ist verändert worden oder stammt nicht vom Herausgeber."},
        {boese,
         "Ablage: Das Plugin-Manifest ist unbrauchbar: „Archiveintrag“ ist kein Pfad im "
         "Paket (../evil.txt)."},
        {oben, "Ablage: Im Archiv fehlt plugin.json — das ist kein Fenra Kelvo-Plugin."},
        {luege,
         "Ablage: gross.bin liess sich nicht entpacken: Der Eintrag ist grösser, als das "
         "Archiv angibt."},
        {crc, "Ablage: app.js liess sich nicht entpacken: CRC error"},
    };
    for (const auto& f : faelle) {
        auto p = plugin_paket_vorbereiten(f.zip, f.zip.string(), signatur_neben(f.zip));
        ASSERT_FALSE(p.has_value()) << f.zip;
        EXPECT_EQ(p.error().text(), f.text) << f.zip;
        for (const auto& e : w.inhalt()) EXPECT_EQ(e.find(".neu-"), std::string::npos) << e;
        EXPECT_FALSE(fs::exists(w.plugins / ".." / "evil.txt"));
    }
    // Refused before the manifest was read: not even the plugin's folder exists.
    for (const auto& zip : {ohne, fremd, geaendert, oben}) {
        (void)plugin_paket_vorbereiten(zip, zip.string(), signatur_neben(zip));
        EXPECT_TRUE(w.inhalt().empty()) << zip;
    }
}

// The user says no: a new plugin leaves no folder that the list would show as a broken package;
// a refused second version leaves the installed one as it was.
TEST(PluginEinspielen, NeinLaesstKeinenOrdnerZurueck) {
    test::Paketwerkstatt w;
    const auto zip = w.archiv("gut", w.quelle("gut"));
    auto p = plugin_paket_vorbereiten(zip, zip.string(), signatur_neben(zip));
    ASSERT_TRUE(p.has_value()) << p.error().text();
    plugin_paket_verwerfen(*p);
    EXPECT_EQ(w.inhalt(), std::vector<std::string>{});

    ASSERT_TRUE(plugin_install_archive(zip).has_value());
    const auto neu = w.archiv("neu", w.quelle("neu", {{"index.html", "x"}}, "", "1.1.0"));
    auto zweite = plugin_paket_vorbereiten(neu, neu.string(), signatur_neben(neu));
    ASSERT_TRUE(zweite.has_value()) << zweite.error().text();
    plugin_paket_verwerfen(*zweite);
    EXPECT_EQ(dateiinhalt(w.plugins / "testplugin" / "aktuell.txt"), "1.0.0\n");
    EXPECT_FALSE(fs::exists(w.plugins / "testplugin" / ".neu-1.1.0"));
    EXPECT_TRUE(plugin_laden("testplugin").has_value());
}

// Entry names as archives write them: backslashes are slashes, a name ending in a slash only
// makes a folder, a name of slashes alone is skipped; the size limit counts what the entries
// declare, before anything is written.
TEST(PluginEinspielen, EintragsnamenUndGrenze) {
    test::Paketwerkstatt w;
    const auto q = w.quelle("q");
    const auto namen =
        w.archiv("namen", q, R"(--zusatz 'extra\x.txt=x' --zusatz leer/= --zusatz //=)");
    auto p = plugin_install_archive(namen);
    ASSERT_TRUE(p.has_value()) << p.error().text();
    const auto v = w.plugins / "testplugin" / "1.0.0";
    EXPECT_EQ(dateiinhalt(v / "extra" / "x.txt"), "x");
    EXPECT_TRUE(fs::is_directory(v / "leer"));
    EXPECT_TRUE(fs::is_empty(v / "leer"));

    const auto gross = w.archiv("gross", w.quelle("gross", {{"index.html", "i"}}, "", "2.0.0"),
                                "--zusatz a.bin=a --groesse a.bin=4000000000");
    auto r = plugin_install_archive(gross);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(
        r.error().text(),
        "Ablage: Das Archiv ist entpackt grösser als 3814 MB — das nimmt Fenra Kelvo nicht an.");
    EXPECT_FALSE(fs::exists(w.plugins / "testplugin" / ".neu-2.0.0"));
}

// A refused package leaves the installed version as it was.
TEST(PluginEinspielen, AbgelehnteFassungLaesstDieAktuelleStehen) {
    test::Paketwerkstatt w;
    ASSERT_TRUE(plugin_install_archive(w.archiv("alt", w.quelle("alt"))).has_value());
    // A listed file that differs from its digest fails the integrity check.
    auto q = w.quelle("kaputt", {{"index.html", "i"}}, "", "2.0.0");
    platform::test::datei_schreiben(q / "index.html", "anders");
    auto r = plugin_install_archive(w.archiv("kaputt", q));
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(
        r.error().text(),
        "Ablage: index.html stimmt nicht mit der Prüfliste überein — das Paket ist beschädigt.");
    EXPECT_EQ(dateiinhalt(w.plugins / "testplugin" / "aktuell.txt"), "1.0.0\n");
    EXPECT_FALSE(fs::exists(w.plugins / "testplugin" / ".neu-2.0.0"));
    EXPECT_FALSE(fs::exists(w.plugins / "testplugin" / "2.0.0"));
}

// minisign's comment line drops leading zeros of the key id; the texts show all 16 digits.
std::string schluessel_id(const test::Paketwerkstatt& w, const std::string& name) {
    const auto text = dateiinhalt(w.ordner / (name + ".pub"));
    const auto anfang = text.find("key ") + 4;
    const auto id = text.substr(anfang, text.find('\n', anfang) - anfang);
    return std::string(16 - std::min<std::size_t>(id.size(), 16), '0') + id;
}

// A package of "testplugin" in `fassung` asking for `rechte` (a JSON list).
fs::path paket_mit_rechten(test::Paketwerkstatt& w, const std::string& name,
                           const std::string& fassung, const std::string& rechte) {
    return test::Paketwerkstatt::quelle_schreiben(
        w.ordner / ("quelle-" + name), {{"index.html", "<p>" + name + "</p>"}},
        R"({"kennung":"testplugin","name":"Testplugin","fassung":")" + fassung +
            R"(","schema":"plugtest","einstieg":"index.html","vertrag":2,"rechte":)" + rechte +
            ",");
}

// An installed plugin changes only with the key that signed its installed version, goes back to
// an older version only when the user chose that one, and names the rights it did not ask for.
TEST(PluginEinspielen, NurDerselbeHerausgeberUndKeineStilleAeltereFassung) {
    test::Paketwerkstatt w;
    w.schluessel_machen("zweit");
    {
        std::ofstream vertraut(w.daten / "plugin-schluessel.pub", std::ios::app);
        vertraut << dateiinhalt(w.ordner / "zweit.pub");
    }
    const auto erst = w.archiv("erst", paket_mit_rechten(w, "erst", "1.0.0", R"(["mail-lesen"])"));
    ASSERT_TRUE(plugin_install_archive(erst).has_value());

    const auto rechte = R"(["mail-lesen","mail-schreiben"])";
    const auto fremd =
        w.archiv("fremd", paket_mit_rechten(w, "fremd", "0.5.0", rechte), "", "zweit");
    const auto alt = w.archiv("alt", paket_mit_rechten(w, "alt", "0.5.0", rechte));
    const auto neu = w.archiv("neu", paket_mit_rechten(w, "neu", "1.10.0", rechte));
    const std::string anderer =
        "Ablage: „testplugin“ ist mit dem Schlüssel " + schluessel_id(w, "vertraut") +
        " eingespielt, dieses Paket aber mit dem Schlüssel " + schluessel_id(w, "zweit") +
        " signiert. Ein Paket eines anderen Herausgebers spielt Fenra Kelvo nicht über das "
        "installierte — wer wechseln will, entfernt das Plugin zuerst.";
    const std::string aelter =
        "Ablage: „testplugin“ 0.5.0 ist älter als die installierte Fassung 1.0.0. Eine ältere "
        "Fassung spielt Fenra Kelvo nur ein, wenn du genau diese Fassung beim Plugin ausgewählt "
        "hast.";
    const struct {
        fs::path zip;
        std::optional<std::string> gewaehlt;
        std::string text;
    } abgelehnt[] = {
        {fremd, std::nullopt, anderer},
        {fremd, "0.5.0", anderer},
        {alt, std::nullopt, aelter},
        {alt, "1.0.0", aelter},
    };
    for (const auto& f : abgelehnt) {
        auto p = plugin_paket_vorbereiten(f.zip, f.zip.string(), signatur_neben(f.zip), f.gewaehlt);
        ASSERT_FALSE(p.has_value()) << f.zip;
        EXPECT_EQ(p.error().text(), f.text);
        EXPECT_EQ(dateiinhalt(w.plugins / "testplugin" / "aktuell.txt"), "1.0.0\n");
        EXPECT_FALSE(fs::exists(w.plugins / "testplugin" / ".neu-0.5.0"));
    }
    // Chosen by the user, the older version comes, with its new right named for the consent.
    auto gewaehlt = plugin_paket_vorbereiten(alt, alt.string(), signatur_neben(alt), "0.5.0");
    ASSERT_TRUE(gewaehlt.has_value()) << gewaehlt.error().text();
    EXPECT_EQ(gewaehlt->neue_rechte, std::vector<std::string>{"mail-schreiben"});
    EXPECT_EQ(zustimmungstext(*gewaehlt),
              "„" + gewaehlt->manifest.name +
                  "“ 0.5.0 ist geprüft und älter als die installierte Fassung 1.0.0, die es "
                  "ersetzt. Es wartet auf deine Zustimmung.");
    plugin_paket_verwerfen(*gewaehlt);
    // A newer version (1.10.0 after 1.0.0, by number) needs no choice.
    auto neuer = plugin_paket_vorbereiten(neu, neu.string(), signatur_neben(neu));
    ASSERT_TRUE(neuer.has_value()) << neuer.error().text();
    EXPECT_EQ(zustimmungstext(*neuer),
              "„" + neuer->manifest.name + "“ 1.10.0 ist geprüft und wartet auf deine Zustimmung.");
    EXPECT_EQ(neuer->neue_rechte, std::vector<std::string>{"mail-schreiben"});
    ASSERT_TRUE(plugin_paket_einsetzen(*neuer).has_value());
    auto danach = plugin_paket_vorbereiten(neu, neu.string(), signatur_neben(neu));
    ASSERT_TRUE(danach.has_value()) << danach.error().text();
    EXPECT_TRUE(danach->neue_rechte.empty());
    plugin_paket_verwerfen(*danach);
    // The key stands beside the versions; removing the plugin lets another publisher's in.
    EXPECT_EQ(schluessel_lesen(dateiinhalt(w.plugins / "testplugin" / "herausgeber.pub")).size(),
              1U);
    ASSERT_TRUE(plugin_paket_entfernen("testplugin").has_value());
    auto anderes = plugin_paket_vorbereiten(fremd, fremd.string(), signatur_neben(fremd));
    ASSERT_TRUE(anderes.has_value()) << anderes.error().text();
    EXPECT_TRUE(anderes->neue_rechte.empty());
}

// The same version again: its files are replaced in one swap, and nothing of the old tree, the
// staging folder or a folder moved aside stays behind.
TEST(PluginEinspielen, DieselbeFassungNochEinmalTauschtInEinemSchritt) {
    test::Paketwerkstatt w;
    ASSERT_TRUE(plugin_install_archive(w.archiv("eins", w.quelle("eins"))).has_value());
    const auto zwei = w.archiv("zwei", w.quelle("zwei", {{"index.html", "zwei"}}));
    auto e = plugin_install_archive(zwei);
    ASSERT_TRUE(e.has_value()) << e.error().text();
    EXPECT_TRUE(e->andere_fassungen.empty());
    EXPECT_EQ(dateiinhalt(w.plugins / "testplugin" / "1.0.0" / "index.html"), "zwei");
    EXPECT_EQ(w.inhalt(), (std::vector<std::string>{
                              "testplugin", "testplugin/1.0.0", "testplugin/1.0.0/dateien.sha256",
                              "testplugin/1.0.0/index.html", "testplugin/1.0.0/plugin.json",
                              "testplugin/aktuell.txt", "testplugin/herausgeber.pub"}));
}

// At start, what a reinstall cut short left: a package beside a broken or missing current version
// takes its place; every other staging folder goes; a version moved aside comes back to an
// empty place.
TEST(PluginEinspielen, ResteBeimStartWerdenFertigOderGehen) {
    test::Paketwerkstatt w;
    const auto t = w.plugins / "testplugin";
    const auto zip = w.archiv("gut", w.quelle("gut"));
    const auto zwei = w.archiv("zwei", w.quelle("zwei", {{"index.html", "2"}}, "", "2.0.0"));
    const auto vorbereiten = [&](const fs::path& z) {
        auto p = plugin_paket_vorbereiten(z, z.string(), signatur_neben(z));
        ASSERT_TRUE(p.has_value()) << p.error().text();
    };
    const auto geprueft = [&] {
        auto p = plugin_laden("testplugin");
        return p && paket_pruefen(p->ordner, p->manifest).value_or(0) == 3U;
    };
    const auto uebrig = [&] {
        std::vector<std::string> aus;
        for (const auto& e : fs::directory_iterator(t))
            if (e.path().filename().string().starts_with(".")) aus.push_back(e.path().filename());
        return aus;
    };
    ASSERT_TRUE(plugin_install_archive(zip).has_value());

    const struct {
        const char* fall;
        std::function<void()> kaputt;
    } faelle[] = {
        {"halb geloescht", [&] { fs::remove(t / "1.0.0" / "app.js"); }},
        {"ganz weg", [&] { fs::remove_all(t / "1.0.0"); }},
        {"beiseite gelegt", [&] { fs::rename(t / "1.0.0", t / ".alt-1.0.0"); }},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.fall);
        vorbereiten(zip);  // the agreed package of the same version, waiting as .neu-1.0.0
        f.kaputt();
        EXPECT_FALSE(geprueft());
        plugin_reste_aufraeumen();
        EXPECT_TRUE(geprueft());
        EXPECT_EQ(uebrig(), std::vector<std::string>{});
    }
    // A package of another version never agreed to goes; the working version stays.
    vorbereiten(zwei);
    plugin_reste_aufraeumen();
    EXPECT_TRUE(geprueft());
    EXPECT_EQ(dateiinhalt(t / "aktuell.txt"), "1.0.0\n");
    EXPECT_EQ(uebrig(), std::vector<std::string>{});
}

}  // namespace
}  // namespace kelvo::app
