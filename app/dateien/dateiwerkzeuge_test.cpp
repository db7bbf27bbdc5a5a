#include "app/dateien/dateiwerkzeuge.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "app/dateien/ablage.hpp"
#include "core/json.hpp"
#include "platform/testdata/privates_netz.hpp"
#include "platform/testdata/testordner.hpp"

namespace kelvo::app {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using platform::test::datei_schreiben;

std::string ergebnis(const std::expected<json, std::string>& r) {
    return r ? r->dump() : "Fehler: " + r.error();
}

// A granted folder holding a link out, a folder bound over from outside, dot and hidden names
// and 5,001 entries; the file tools read beneath the grant and nowhere else.
TEST(Dateiwerkzeuge, NurUnterDerFreigabe) {
    const char* wurzel_env = std::getenv("KELVO_DATEIWERKZEUG_ORDNER");
    if (!platform::test::im_privaten_netz()) {
        platform::test::Testordner t;
        const auto wurzel = fs::canonical(t.pfad());
        datei_schreiben(wurzel / "frei" / "notiz.txt", "hallo");
        datei_schreiben(wurzel / "frei" / ".versteckt.txt", "x");
        datei_schreiben(wurzel / "frei" / "viele" / "platzhalter", "");
        fs::remove(wurzel / "frei" / "viele" / "platzhalter");
        for (int i = 0; i < 5'001; ++i)
            datei_schreiben(wurzel / "frei" / "viele" / ("d" + std::to_string(i) + ".txt"), "");
        datei_schreiben(wurzel / "draussen" / "geheim.txt", "geheim");
        fs::create_directories(wurzel / "frei" / "eingehaengt");
        fs::create_directory_symlink(wurzel / "draussen", wurzel / "frei" / "raus");
        const auto status = platform::test::privat_wiederholen(
            {.einbinden = {{wurzel / "draussen", wurzel / "frei" / "eingehaengt"}},
             .umgebung = {{"KELVO_DATEIWERKZEUG_ORDNER", wurzel.string()}}});
        if (!status) GTEST_SKIP() << platform::test::kKeinPrivatesNetz;
        EXPECT_EQ(*status, 0);
        return;
    }
    ASSERT_NE(wurzel_env, nullptr);
    const fs::path wurzel = wurzel_env;
    const fs::path frei = wurzel / "frei";
    const std::vector<fs::path> freigaben{frei};
    const auto ordner = [&](const fs::path& p) {
        return plugin_datei_lesen(Dateiwerkzeug::Ordner, "dateien.ordner", {{"pfad", p.string()}}, freigaben);
    };

    // Without a grant nothing is read, whatever the path.
    EXPECT_EQ(ergebnis(plugin_datei_lesen(Dateiwerkzeug::Ordner, "dateien.ordner", {{"pfad", frei.string()}}, {})),
              "Fehler: Der Ordner " + frei.string() + " ist für dieses Plugin nicht freigegeben.");
    EXPECT_EQ(ergebnis(ordner(frei / "raus")),
              "Fehler: Der Ordner " + (wurzel / "draussen").string() +
                  " ist für dieses Plugin nicht freigegeben.");
    EXPECT_EQ(dateiwerkzeug_ordner(Dateiwerkzeug::Lesen, "dateien.lesen", {{"pfad", (frei / "raus" / "geheim.txt").string()}})
                  .value_or(""),
              wurzel / "draussen");

    auto liste = ordner(frei);
    ASSERT_TRUE(liste) << liste.error();
    std::vector<std::string> namen;
    for (const auto& e : liste->at("eintraege")) namen.push_back(e.at("name"));
    // Folders first; the link is listed as itself; dot names never.
    EXPECT_EQ(namen, (std::vector<std::string>{"eingehaengt", "viele", "notiz.txt", "raus"}));
    EXPECT_FALSE(liste->at("gekuerzt").get<bool>());

    auto viele = ordner(frei / "viele");
    ASSERT_TRUE(viele) << viele.error();
    EXPECT_EQ(viele->at("eintraege").size(), 5'000U);
    EXPECT_TRUE(viele->at("gekuerzt").get<bool>());

    // A folder mounted inside the grant is part of what the user granted.
    auto eingehaengt = plugin_datei_lesen(Dateiwerkzeug::Lesen, "dateien.lesen", {{"pfad", (frei / "eingehaengt" / "geheim.txt").string()}}, freigaben);
    ASSERT_TRUE(eingehaengt) << eingehaengt.error();
    EXPECT_EQ(eingehaengt->at("art"), "klartext");

    auto notiz = plugin_datei_lesen(Dateiwerkzeug::Lesen, "dateien.lesen", {{"pfad", "  " + (frei / "notiz.txt").string() + "\t"}},
                                    freigaben);
    ASSERT_TRUE(notiz) << notiz.error();
    EXPECT_EQ(notiz->at("name"), "notiz.txt");
    EXPECT_EQ(ergebnis(plugin_datei_lesen(Dateiwerkzeug::Keins, "mail.liste", {{"pfad", "/"}}, freigaben)),
              "Fehler: Das Werkzeug mail.liste wurde falsch zugeordnet. Bitte Fenra Kelvo "
              "aktualisieren.");
}

TEST(Dateiwerkzeuge, FreigabeUndFrage) {
    const std::vector<fs::path> freigaben{"/a/b"};
    EXPECT_EQ(freigabe_fuer("/a/b", freigaben).value_or(""), "/a/b");
    EXPECT_EQ(freigabe_fuer("/a/b/c/d", freigaben).value_or(""), "/a/b");
    EXPECT_FALSE(freigabe_fuer("/a/bc", freigaben));
    EXPECT_FALSE(freigabe_fuer("/a", freigaben));
    EXPECT_EQ(ordnerfrage_text("Notizen", "/home/u/Dokumente"),
              "„Notizen“ möchte den Ordner /home/u/Dokumente mit seinen Unterordnern lesen — nur "
              "lesen, nichts ändern.");
}

}  // namespace
}  // namespace kelvo::app

namespace kelvo::app {
namespace {

// The tool's listing is the record's own JSON form, value for value.
TEST(Dateiwerkzeuge, ListeWieDerDatensatz) {
    platform::test::Testordner t;
    const auto ordner = fs::canonical(t.pfad());
    datei_schreiben(ordner / "a.txt", "abc");
    datei_schreiben(ordner / "unter" / "b.pptx", "");
    const std::vector<fs::path> freigaben{ordner};
    auto werkzeug = plugin_datei_lesen(Dateiwerkzeug::Ordner, "dateien.ordner", {{"pfad", ordner.string()}}, freigaben);
    ASSERT_TRUE(werkzeug) << werkzeug.error();
    auto satz = ordnerinhalt_lesen(ordner.string());
    ASSERT_TRUE(satz);
    EXPECT_EQ(*werkzeug, core::json::to_value(*satz));
    EXPECT_EQ(werkzeug->at("eintraege").size(), 2U);
}

}  // namespace
}  // namespace kelvo::app
