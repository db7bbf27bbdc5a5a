/*
 * Checks the file tools against real folders: which paths a grant covers, what a listing holds and
 * how refusals read. The first test runs in two passes: outside the private environment it builds
 * the tree and starts itself again inside, where a folder is mounted into the grant, and only that
 * second pass makes the assertions. The tree's root travels between the passes in an environment
 * variable. The last test compares the tool's listing with the record that `ordnerinhalt_lesen`
 * returns for the same path.
 */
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

// Folds answer and failure into one string, so a single comparison covers both; the prefix keeps
// an error text from passing as an answer.
std::string ergebnis(const std::expected<std::string, std::string>& r) {
    return r ? *r : "Fehler: " + r.error();
}

// The tool's answer as a value, or null after a failure (whose text the caller shows).
json wert(const std::expected<std::string, std::string>& r) { return r ? json::parse(*r) : json(); }

// A granted folder holding a link out, a folder bound over from outside, dot and hidden names
// and 5,001 entries; the file tools read beneath the grant and nowhere else.
TEST(Dateiwerkzeuge, NurUnterDerFreigabe) {
    const char* wurzel_env = std::getenv("KELVO_DATEIWERKZEUG_ORDNER");
    // First pass: builds the tree and hands over. `t` lives until the inner run has returned, so
    // the folder is still there while the second pass reads it.
    if (!platform::test::im_privaten_netz()) {
        platform::test::Testordner t;
        // The refusals name canonical folders, so the expected paths must start from a canonical
        // root too, even if the temporary folder is reached through a link.
        const auto wurzel = fs::canonical(t.pfad());
        datei_schreiben(wurzel / "frei" / "notiz.txt", "hallo");
        datei_schreiben(wurzel / "frei" / ".versteckt.txt", "x");
        // The placeholder is removed again so that the folder holds exactly the 5,001 files of the
        // loop, one more than a listing returns.
        datei_schreiben(wurzel / "frei" / "viele" / "platzhalter", "");
        fs::remove(wurzel / "frei" / "viele" / "platzhalter");
        for (int i = 0; i < 5'001; ++i)
            datei_schreiben(wurzel / "frei" / "viele" / ("d" + std::to_string(i) + ".txt"), "");
        // Lies beside the grant and is reached in two ways below: through the link `raus`, which
        // is refused, and through the mount `eingehaengt`, which is allowed.
        datei_schreiben(wurzel / "draussen" / "geheim.txt", "geheim");
        // The mount point has to exist before the inner run binds `draussen` over it.
        fs::create_directories(wurzel / "frei" / "eingehaengt");
        fs::create_directory_symlink(wurzel / "draussen", wurzel / "frei" / "raus");
        return platform::test::privat_ausfuehren(
            {.einbinden = {{wurzel / "draussen", wurzel / "frei" / "eingehaengt"}},
             .umgebung = {{"KELVO_DATEIWERKZEUG_ORDNER", wurzel.string()}}});
    }
    // Second pass: the variable is set by the first pass, so null here means the handover failed,
    // and nothing below could run.
    ASSERT_NE(wurzel_env, nullptr);
    const fs::path wurzel = wurzel_env;
    const fs::path frei = wurzel / "frei";
    const std::vector<fs::path> freigaben{frei};
    const auto ordner = [&](const fs::path& p) {
        return plugin_datei_lesen(Dateiwerkzeug::Ordner, "dateien.ordner", {{"pfad", p.string()}},
                                  freigaben);
    };

    // Without a grant nothing is read, whatever the path.
    EXPECT_EQ(ergebnis(plugin_datei_lesen(Dateiwerkzeug::Ordner, "dateien.ordner",
                                          {{"pfad", frei.string()}}, {})),
              "Fehler: Der Ordner " + frei.string() + " ist für dieses Plugin nicht freigegeben.");
    // By its spelling the path lies beneath the grant, but the check goes by the resolved folder,
    // so the refusal names the link's target.
    EXPECT_EQ(ergebnis(ordner(frei / "raus")), "Fehler: Der Ordner " +
                                                   (wurzel / "draussen").string() +
                                                   " ist für dieses Plugin nicht freigegeben.");
    // Finding the folder takes no grants and refuses nothing here; it only resolves the file's
    // parent through the link, which gives the caller the real folder to check or ask about.
    EXPECT_EQ(dateiwerkzeug_ordner(Dateiwerkzeug::Lesen, "dateien.lesen",
                                   {{"pfad", (frei / "raus" / "geheim.txt").string()}})
                  .value_or(""),
              wurzel / "draussen");

    const auto gelesen = ordner(frei);
    ASSERT_TRUE(gelesen) << gelesen.error();
    const auto liste = wert(gelesen);
    std::vector<std::string> namen;
    for (const auto& e : liste.at("eintraege")) namen.push_back(e.at("name"));
    // Folders first; the link is listed as itself; dot names never.
    EXPECT_EQ(namen, (std::vector<std::string>{"eingehaengt", "viele", "notiz.txt", "raus"}));
    // Four entries are far below the limit, so the listing is complete.
    EXPECT_FALSE(liste.at("gekuerzt").get<bool>());

    // 5,001 files give 5,000 entries, and `gekuerzt` tells the caller that something was left out.
    const auto viele = ordner(frei / "viele");
    ASSERT_TRUE(viele) << viele.error();
    EXPECT_EQ(wert(viele).at("eintraege").size(), 5'000U);
    EXPECT_TRUE(wert(viele).at("gekuerzt").get<bool>());

    // A folder mounted inside the grant is part of what the user granted.
    auto eingehaengt =
        plugin_datei_lesen(Dateiwerkzeug::Lesen, "dateien.lesen",
                           {{"pfad", (frei / "eingehaengt" / "geheim.txt").string()}}, freigaben);
    // The same file as behind `raus`, but a mount is no link: its canonical path stays beneath
    // `frei`.
    ASSERT_TRUE(eingehaengt) << eingehaengt.error();
    EXPECT_EQ(wert(eingehaengt).at("art"), "klartext");

    // Blanks and tabs around the path are trimmed before it is resolved.
    auto notiz =
        plugin_datei_lesen(Dateiwerkzeug::Lesen, "dateien.lesen",
                           {{"pfad", "  " + (frei / "notiz.txt").string() + "\t"}}, freigaben);
    ASSERT_TRUE(notiz) << notiz.error();
    EXPECT_EQ(wert(notiz).at("name"), "notiz.txt");
    // With `Keins` the call fails although a grant is given, and the text names the tool as passed
    // in.
    EXPECT_EQ(ergebnis(plugin_datei_lesen(Dateiwerkzeug::Keins, "mail.liste", {{"pfad", "/"}},
                                          freigaben)),
              "Fehler: Das Werkzeug mail.liste wurde falsch zugeordnet. Bitte Fenra Kelvo "
              "aktualisieren.");
}

// A grant covers itself and everything below it, compared by whole path components: `/a/bc` begins
// with the characters of `/a/b` but is a sibling, and the parent `/a` is not covered either.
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

// The tool's listing is the text of the record's generic value (members in byte order), byte
// for byte, also for names that need escapes, are no UTF-8 or carry no size or time.
TEST(Dateiwerkzeuge, ListeWieDerDatensatz) {
    platform::test::Testordner t;
    const auto ordner = fs::canonical(t.pfad());
    datei_schreiben(ordner / "a.txt", "abc");
    datei_schreiben(ordner / "unter" / "b.pptx", "");
    // Each file gets 1,000 bytes per byte of its name, so sizes differ from zero and mostly from
    // each other; even `leer` holds 4,000 bytes.
    for (const auto& name : std::vector<std::string>{
             "Zitat \"x\" und \\ Strich.pdf", "Zeile\nzwei\t.txt", "Grüße – ✓.docx",
             "kaputt-\xff\xfe.txt", "\x01steuer.txt", "leer"})
        datei_schreiben(ordner / name, std::string(name.size() * 1000, 'x'));
    // The target is never created, so the link dangles; it must still be listed.
    fs::create_directory_symlink(ordner / "fehlt", ordner / "verwaist");
    const std::vector<fs::path> freigaben{ordner};
    // Both readers get the same spelling of the path, including one with a trailing slash, so a
    // difference in how they treat it would show.
    for (const auto& pfad : {ordner.string(), (ordner / "unter").string(), ordner.string() + "/"}) {
        auto werkzeug = plugin_datei_lesen(Dateiwerkzeug::Ordner, "dateien.ordner",
                                           {{"pfad", pfad}}, freigaben);
        ASSERT_TRUE(werkzeug) << werkzeug.error();
        auto satz = ordnerinhalt_lesen(pfad);
        ASSERT_TRUE(satz) << satz.error();
        EXPECT_EQ(*werkzeug, core::json::dump(core::json::to_value(*satz))) << pfad;
    }
    // Nine entries: `a.txt`, `unter`, the six odd names and the dangling link. `b.pptx` lies one
    // level deeper and does not count.
    EXPECT_EQ(wert(plugin_datei_lesen(Dateiwerkzeug::Ordner, "dateien.ordner",
                                      {{"pfad", ordner.string()}}, freigaben))
                  .at("eintraege")
                  .size(),
              9U);
}

}  // namespace
}  // namespace kelvo::app
