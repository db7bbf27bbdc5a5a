/*
 * Runs the file work on real temporary folders and compares the exact answers, including the
 * German error texts, with what is then on disk. Most cases call one function and afterwards read
 * the folder back, to show that a refusal changed nothing. Where the plain file system cannot show
 * the effect, helpers step in: a mount namespace for a read-only folder, a log of sync and rename
 * steps, a recording program in place of the file manager, and a forked child that asks for locks.
 */
#include "app/dateien/ablage.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>
#include <vector>

#include "app/dateien/dateiname.hpp"
#include "core/testdata/abwarten.hpp"
#include "platform/oeffnen.hpp"
#include "platform/systemfehler.hpp"
#include "platform/testdata/dateiprotokoll.hpp"
#include "platform/testdata/mountnamensraum.hpp"
#include "platform/testdata/standardprogramm.hpp"
#include "platform/testdata/testordner.hpp"
#include "store/store.hpp"

namespace kelvo::app {
namespace {

namespace fs = std::filesystem;

// Turns a text literal into the byte vector that the writers take as a span.
std::vector<std::uint8_t> b(std::string_view t) { return {t.begin(), t.end()}; }

// A missing file also reads as an empty string, so a test of an empty file has to ask for its size
// or existence instead.
std::string lesen(const fs::path& p) {
    std::ifstream ein(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(ein), {}};
}

TEST(Dateiablage, FachnameAusSchluessel) {
    // The multiplier is 0x1000000001b3; the published FNV prime would give c78a5ed804112049.
    EXPECT_EQ(ablagefach_schluessel("a", "b", "c"), R"(["a","b","c"])");
    // Pins the folder name for a known key. If this value changes, compartments already on disk
    // are no longer found under their keys.
    EXPECT_EQ(ablagefach_name(ablagefach_schluessel("a", "b", "c")), "ff9b1fd804112049");
    EXPECT_EQ(ablagefach_schluessel("k", "x\"y\\z", "\n\x01"), R"(["k","x\"y\\z","\n\u0001"])");
}

TEST(Dateiablage, TrayWritesIntoTheCompartmentOfTheAttachment) {
    platform::test::Testordner t;
    const auto daten = b("%PDF");
    // Both calls use one file name and differ only in the attachment id, 2 and 3, so only the key
    // can separate the two files.
    auto a = ablagefach_schreiben(t.pfad() / "ablage", ablagefach_schluessel("k", "1", "2"),
                                  "Rechnung.pdf", daten);
    auto c = ablagefach_schreiben(t.pfad() / "ablage", ablagefach_schluessel("k", "1", "3"),
                                  "Rechnung.pdf", daten);
    ASSERT_TRUE(a) << a.error();
    ASSERT_TRUE(c) << c.error();
    // Different parents show that the second write did not replace the first.
    EXPECT_NE(a->parent_path(), c->parent_path());
    EXPECT_EQ(lesen(*a), "%PDF");
    // owner_all is 0700: nobody but the owner may enter the compartment.
    EXPECT_EQ(fs::status(a->parent_path()).permissions() & fs::perms::all, fs::perms::owner_all);
}

TEST(Dateiablage, SavingAsksBeforeReplacingAndNeverLeavesTheFolder) {
    platform::test::Testordner t;
    const auto ordner = t.pfad() / "ziel";
    fs::create_directories(ordner);
    // The first write finds no target, so it succeeds without permission to overwrite.
    auto erst = datei_in_ordner_ablegen(ordner, "Angebot.pdf", b("eins"), false);
    ASSERT_TRUE(erst) << erst.error();
    EXPECT_EQ(*erst, ordner / "Angebot.pdf");
    auto nochmal = datei_in_ordner_ablegen(ordner, "Angebot.pdf", b("zwei"), false);
    ASSERT_FALSE(nochmal);
    // The whole answer is compared, because the caller depends on the prefix and the path after
    // it.
    EXPECT_EQ(nochmal.error(), "SCHON_DA:" + (ordner / "Angebot.pdf").string());
    // The refused second write must have left the first content alone.
    EXPECT_EQ(lesen(ordner / "Angebot.pdf"), "eins");
    ASSERT_TRUE(datei_in_ordner_ablegen(ordner, "Angebot.pdf", b("zwei"), true));
    EXPECT_EQ(lesen(ordner / "Angebot.pdf"), "zwei");

    // An empty span is valid input: it creates a regular file of 0 bytes, which the size check
    // accepts as complete.
    ASSERT_TRUE(datei_in_ordner_ablegen(ordner, "leer.txt", {}, false));
    EXPECT_EQ(fs::file_size(ordner / "leer.txt"), 0u);

    // A link of the target name that leads out of the folder is refused even when replacing.
    std::ofstream(t.pfad() / "draussen.txt") << "bleibt";
    fs::create_symlink(t.pfad() / "draussen.txt", ordner / "link.txt");
    // Overwriting is allowed here, so the refusal can only come from where the link leads: its
    // target's parent is the test folder, not "ziel".
    auto raus = datei_in_ordner_ablegen(ordner, "link.txt", b("x"), true);
    ASSERT_FALSE(raus);
    EXPECT_NE(raus.error().find("hinaus — dorthin schreibt Fenra Kelvo nicht."), std::string::npos);
    EXPECT_EQ(lesen(t.pfad() / "draussen.txt"), "bleibt");

    fs::create_directory(ordner / "Unterordner");
    // A folder that holds the name is a plain conflict at first. Only with overwriting allowed
    // does the answer become a write error, since a file cannot replace a folder.
    EXPECT_EQ(datei_in_ordner_ablegen(ordner, "Unterordner", b("x"), false).error(),
              "SCHON_DA:" + (ordner / "Unterordner").string());
    EXPECT_NE(datei_in_ordner_ablegen(ordner, "Unterordner", b("x"), true)
                  .error()
                  .find("liess sich nicht schreiben"),
              std::string::npos);
    // A missing folder is refused, not created.
    EXPECT_EQ(datei_in_ordner_ablegen(t.pfad() / "fehlt", "a.txt", b("x"), false).error(),
              "„" + (t.pfad() / "fehlt").string() + "“ ist kein Ordner.");
    // A name that is not already safe is refused, however it would resolve.
    for (const char* name : {"../a.txt", "a/b.txt", "a:b.txt", " a.txt"})
        EXPECT_EQ(datei_in_ordner_ablegen(ordner, name, b("x"), false).error(),
                  "„" + std::string(name) + "“ ist kein zulässiger Dateiname.");
    // This is where "../a.txt" would have ended up.
    EXPECT_FALSE(fs::exists(t.pfad() / "a.txt"));
}

// A folder that refuses every write, even root's: a read-only tmpfs in a mount namespace of
// the child's own. The error names the file, and nothing is left behind.
TEST(Dateiablage, SchreibfehlerAuchFuerRoot) {
    platform::test::Testordner t;
    const auto ordner = t.pfad() / "nur-lesen";
    fs::create_directories(ordner);
    // The first function prepares the mount and the second runs under it; its text comes back as
    // the answer, since an expectation failing in the child would not reach this process.
    const auto antwort = platform::test::im_mountnamensraum(
        [&] { return ::mount("tmpfs", ordner.c_str(), "tmpfs", MS_RDONLY, nullptr) == 0; },
        [&] {
            auto r = datei_in_ordner_ablegen(ordner, "a.txt", b("x"), false);
            std::string aus = r ? "geschrieben" : r.error();
            // Checked inside the namespace, because the mounted folder is visible only there.
            if (fs::exists(ordner / "a.txt")) aus += " (liegt da)";
            return aus;
        });
    // Creating a mount namespace may be forbidden, for example in a container; the case then says
    // nothing about the code and is skipped.
    if (!antwort) GTEST_SKIP() << "no mount namespace here";
    // EROFS rather than a permission error shows that the mount refused the write, which also
    // holds when the tests run as root.
    EXPECT_EQ(*antwort, "„" + (ordner / "a.txt").string() +
                            "“ liess sich nicht schreiben: " + platform::systemfehler_text(EROFS))
        << *antwort;
}

// An overwritten file never comes back empty after a power loss: its data
// are synced before the rename, and the folder after it.
TEST(Dateiablage, WritesSurviveAPowerLoss) {
    platform::test::Testordner t;
    fs::create_directories(t.pfad() / "ziel");
    // Written before the recording starts, so the log below holds only the steps of replacing an
    // existing file.
    ASSERT_TRUE(datei_in_ordner_ablegen(t.pfad() / "ziel", "Angebot.pdf", b("eins"), false));
    {
        // The inner block ends this recording before the next one begins, which keeps the steps of
        // the two writers apart.
        platform::test::Dateiprotokoll p(t.pfad());
        ASSERT_TRUE(datei_in_ordner_ablegen(t.pfad() / "ziel", "Angebot.pdf", b("zwei"), true));
        // The order is the point. Renaming before the data are synced could leave the new name on
        // an empty file, and without the last step the rename itself could be lost. The star
        // stands for the changing part of the temporary name.
        EXPECT_EQ(p.schritte(), (std::vector<std::string>{
                                    "fsync ziel/.kelvo-*.tmp",
                                    "rename ziel/.kelvo-*.tmp ziel/Angebot.pdf", "fsync ziel"}));
    }
    platform::test::Dateiprotokoll p(t.pfad());
    auto a = ablagefach_schreiben(t.pfad() / "ablage", ablagefach_schluessel("k", "1", "2"),
                                  "Rechnung.pdf", b("%PDF"));
    ASSERT_TRUE(a) << a.error();
    // The compartment's name is a hash, so it is taken from the answer instead of being written
    // out here.
    const auto fach = fs::relative(a->parent_path(), t.pfad()).string();
    // The tray writer must show the same three steps, although here the target did not exist
    // before.
    EXPECT_EQ(p.schritte(),
              (std::vector<std::string>{
                  "fsync " + fach + "/.kelvo-*.tmp",
                  "rename " + fach + "/.kelvo-*.tmp " + fach + "/Rechnung.pdf", "fsync " + fach}));
}

// Files planted beside the target are neither written through nor
// truncated: a link of the old temporary name to a file outside stays a
// link and the file outside stays as it was; the user's own file of that
// name keeps its content.
TEST(Dateiablage, GeplanteLinksUndEigeneDateienNebenDemZielBleibenUnberuehrt) {
    platform::test::Testordner t;
    const auto ordner = t.pfad() / "ziel";
    fs::create_directories(ordner);
    std::ofstream(t.pfad() / "draussen.txt") << "bleibt";
    // The link stands where a temporary file named after its target would be written; opening that
    // name for writing would change the file outside.
    fs::create_symlink(t.pfad() / "draussen.txt", ordner / "bericht.txt.neu");
    std::ofstream(ordner / "notiz.txt.neu") << "eigene Notiz";

    auto bericht = datei_in_ordner_ablegen(ordner, "bericht.txt", b("Anhang"), false);
    ASSERT_TRUE(bericht) << bericht.error();
    EXPECT_EQ(lesen(t.pfad() / "draussen.txt"), "bleibt");
    // symlink_status looks at the entry itself, so a link to a regular file would not pass.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(ordner / "bericht.txt")));
    EXPECT_EQ(lesen(ordner / "bericht.txt"), "Anhang");
    EXPECT_TRUE(fs::is_symlink(ordner / "bericht.txt.neu"));
    // The link must also still point to the same place, not merely exist.
    EXPECT_EQ(fs::read_symlink(ordner / "bericht.txt.neu"), t.pfad() / "draussen.txt");

    // Written once new and once over the old file, so both ways of writing are tried beside the
    // user's "notiz.txt.neu".
    ASSERT_TRUE(datei_in_ordner_ablegen(ordner, "notiz.txt", b("eins"), false));
    ASSERT_TRUE(datei_in_ordner_ablegen(ordner, "notiz.txt", b("zwei"), true));
    EXPECT_EQ(lesen(ordner / "notiz.txt"), "zwei");
    EXPECT_EQ(lesen(ordner / "notiz.txt.neu"), "eigene Notiz");
    // The new file is private until the user shares it.
    EXPECT_EQ(fs::status(ordner / "bericht.txt").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    // After successful writes no temporary file may remain in the folder.
    for (const auto& e : fs::directory_iterator(ordner))
        EXPECT_FALSE(e.path().filename().string().starts_with(".kelvo-")) << e.path();
}

// Saving refuses what a Windows or a Linux desktop would run, with one text;
// a link of a harmless name pointing to such a file is not replaced either.
TEST(Dateiablage, AusfuehrbareEndungenBeiderListenWerdenNichtAbgelegt) {
    platform::test::Testordner t;
    // Each row has the name and the ending expected in the message. The mixed-case rows show that
    // "AppImage" and "PS1" are compared and reported in lower case.
    const struct {
        const char* name;
        const char* endung;
    } faelle[] = {
        {"setup.exe", "exe"},       {"x.desktop", "desktop"}, {"x.sh", "sh"},
        {"x.AppImage", "appimage"}, {"paket.deb", "deb"},     {"skript.PS1", "ps1"},
    };
    for (const auto& f : faelle) {
        // Overwriting is allowed, so nothing but the ending can cause the refusal.
        auto r = datei_in_ordner_ablegen(t.pfad(), f.name, b("x"), true);
        ASSERT_FALSE(r) << f.name;
        EXPECT_EQ(r.error(), fmt::format("„{}“ traegt die Endung {} — solche Dateien legt Fenra "
                                         "Kelvo nicht an.",
                                         f.name, f.endung));
        EXPECT_FALSE(fs::exists(t.pfad() / f.name)) << f.name;
    }
    std::ofstream(t.pfad() / "start.sh") << "#!/bin/sh";
    // The link stays within the folder and so passes the check for leading out; only the ending of
    // its target can stop it.
    fs::create_symlink(t.pfad() / "start.sh", t.pfad() / "liesmich.txt");
    auto r = datei_in_ordner_ablegen(t.pfad(), "liesmich.txt", b("x"), true);
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().find("zeigt auf eine Datei mit der Endung sh"), std::string::npos);
    // The script behind the link keeps its content.
    EXPECT_EQ(lesen(t.pfad() / "start.sh"), "#!/bin/sh");
}

// A name shortened to the file system's limit is written and read back;
// the temporary name fits wherever the target's name fits.
TEST(Dateiablage, LangeNamenWerdenGekuerztAbgelegt) {
    platform::test::Testordner t;
    // Each "ü" takes two bytes, so the name has 1 + 300 + 4 = 305 bytes. The single "a" makes the
    // sum come out: 1 + 125 × 2 + 4 = 255 fills the limit without cutting a letter in half.
    std::string lang = "a";
    for (int i = 0; i < 150; ++i) lang += "ü";
    const auto name = sicherer_dateiname(lang + ".pdf");
    // Must be exactly the limit; with a shorter name a temporary name derived from it could still
    // fit, and the case would prove less.
    ASSERT_EQ(name.size(), 255u);
    auto r = datei_in_ordner_ablegen(t.pfad(), name, b("%PDF"), false);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(lesen(*r), "%PDF");
    // The tray writer gets the same name, because it goes through the replacing write and not the
    // creating one.
    auto fach = ablagefach_schreiben(t.pfad() / "ablage", ablagefach_schluessel("k", "1", "2"),
                                     name, b("%PDF"));
    ASSERT_TRUE(fach) << fach.error();
    EXPECT_EQ(fach->filename(), name);
}

TEST(Dateiablage, FolderListingFoldersFirstByNameWithoutHiddenEntries) {
    platform::test::Testordner t;
    const auto o = t.pfad();
    // Created out of order and in mixed case, so the expected order cannot come from the creation
    // order alone.
    fs::create_directory(o / "zeta");
    fs::create_directory(o / "Alpha");
    std::ofstream(o / "b.PDF") << "12";
    std::ofstream(o / "A.zip") << "1";
    std::ofstream(o / ".versteckt") << "1";
    auto r = ordnerinhalt_lesen(o.string());
    ASSERT_TRUE(r) << r.error();
    std::vector<std::string> namen;
    for (const auto& e : r->eintraege) namen.push_back(e.name);
    // "zeta" stands before "A.zip" because folders come first whatever their name. The checks
    // below rely on these positions.
    EXPECT_EQ(namen, (std::vector<std::string>{"Alpha", "zeta", "A.zip", "b.PDF"}));
    EXPECT_TRUE(r->eintraege[0].ordner);
    // A folder has no size at all, which differs from a size of 0.
    EXPECT_FALSE(r->eintraege[0].groesse);
    EXPECT_EQ(r->eintraege[3].groesse, 2u);
    // The upper-case ending of "b.PDF" counts as a PDF, while the archive at position 2 is not for
    // the viewer.
    EXPECT_TRUE(r->eintraege[3].zeigbar);
    EXPECT_FALSE(r->eintraege[2].zeigbar);
    EXPECT_EQ(r->aufwaerts, o.parent_path().string());
    EXPECT_FALSE(r->gekuerzt);
    EXPECT_EQ(ordnerinhalt_lesen((o / "fehlt").string()).error(),
              "„" + (o / "fehlt").string() + "“ ist kein Ordner — oder nicht erreichbar.");
    // The root has no parent, so there is no way up from it.
    EXPECT_FALSE(ordnerinhalt_lesen("/")->aufwaerts);
    // An entry's path joins folder and name as a path does, also after a closing slash.
    for (const auto& ordner : {o.string(), o.string() + "/"}) {
        // Both spellings of the folder must give the same entry paths, without a doubled slash.
        auto mit = ordnerinhalt_lesen(ordner);
        ASSERT_TRUE(mit) << mit.error();
        EXPECT_EQ(mit->eintraege[0].pfad, (o / "Alpha").string()) << ordner;
        EXPECT_EQ(mit->eintraege[3].pfad, (o / "b.PDF").string()) << ordner;
    }
    const auto wurzel = ordnerinhalt_lesen("/");
    ASSERT_TRUE(wurzel && !wurzel->eintraege.empty());
    // The root already ends in a slash, so an entry is "/name" and not "//name". The name is taken
    // from the listing, since the root's content differs between machines.
    EXPECT_EQ(wurzel->eintraege[0].pfad, "/" + wurzel->eintraege[0].name);
}

// Templates and presentations on disk stay with their program; the case of
// the ending does not matter.
TEST(Dateiablage, ZeigbarNachDenRegelnDesBetrachters) {
    platform::test::Testordner t;
    // The first letters run from a to f, so the sorted listing keeps this order and can be
    // compared as a whole.
    for (const char* n : {"a.DOCX", "b.dotx", "c.pptx", "d.txt", "e.mov", "f.md"})
        std::ofstream(t.pfad() / n) << "x";
    auto r = ordnerinhalt_lesen(t.pfad().string());
    ASSERT_TRUE(r) << r.error();
    std::vector<std::pair<std::string, bool>> ist;
    for (const auto& e : r->eintraege) ist.emplace_back(e.name, e.zeigbar);
    // "f.md" is not shown by the viewer although it is attached as text/plain: the two decisions
    // rest on separate rules.
    EXPECT_EQ(ist, (std::vector<std::pair<std::string, bool>>{{"a.DOCX", true},
                                                              {"b.dotx", false},
                                                              {"c.pptx", false},
                                                              {"d.txt", true},
                                                              {"e.mov", true},
                                                              {"f.md", false}}));
}

// The file manager gets the canonical folder as one argument, through the
// recording opener; what is no folder is refused before anything starts.
TEST(Dateiablage, OrdnerImDateimanager) {
    platform::test::Testordner t;
    platform::test::Umgebung umgebung;
    // Without the variable the script is looked for relative to the working directory.
    const char* quelle = std::getenv("KELVO_SOURCE_DIR");
    platform::test::Standardprogramm programm(
        {std::string(quelle ? quelle : "../..") + "/platform/testdata/aufzeichnen.sh"});
    const auto aufzeichnung = t.pfad() / "aufzeichnung";
    umgebung.setzen("KELVO_AUFZEICHNUNG", aufzeichnung.string());
    // A space and a command substitution in the name: a shell on the way would split the one or
    // run the other, and the recorded argument would differ.
    fs::create_directories(t.pfad() / "Mein Ordner $(id)");
    // A relative link, so the path given and the canonical path are clearly different.
    fs::create_directory_symlink("Mein Ordner $(id)", t.pfad() / "verweis");
    std::ofstream(t.pfad() / "datei.txt") << "x";

    EXPECT_EQ(ordner_zeigen((t.pfad() / "datei.txt").string()).error(), "Das ist kein Ordner.");
    EXPECT_EQ(ordner_zeigen((t.pfad() / "fehlt").string()).error(), "Das ist kein Ordner.");
    EXPECT_EQ(ordner_zeigen("").error(), "Das ist kein Ordner.");
    // No recording exists yet, so none of the three refusals started the program.
    EXPECT_FALSE(fs::exists(aufzeichnung));

    ASSERT_TRUE(ordner_zeigen((t.pfad() / "verweis").string()));
    // The program runs as a process of its own and may finish after the call returns, so the test
    // waits for its file.
    core::test::abwarten_bis([&] { return fs::exists(aufzeichnung); }, "die Aufzeichnung",
                             std::chrono::milliseconds(20));
    std::ifstream ein(aufzeichnung, std::ios::binary);
    const std::string argumente((std::istreambuf_iterator<char>(ein)), {});
    // The recording ends each argument with a NUL. A single one at the very end shows that the
    // path arrived as one argument, with the link resolved.
    EXPECT_EQ(argumente, fs::canonical(t.pfad() / "Mein Ordner $(id)").string() + '\0');

    // A program that cannot be started must reach the caller as an error and not be lost in the
    // background.
    programm.setzen({(t.pfad() / "gibt-es-nicht").string()});
    const auto r = ordner_zeigen(t.pfad().string());
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().starts_with("Der Dateimanager liess sich nicht starten: ")) << r.error();
}

TEST(Dateiablage, FileToAttachUpTo25MiB) {
    platform::test::Testordner t;
    const auto o = t.pfad();
    std::ofstream(o / "Bericht.PDF") << "abc";
    // The temporary folder also serves as the data folder here, so lying in it is not enough to
    // have a file refused.
    auto pdf = platten_anhang_lesen((o / "Bericht.PDF").string(), o);
    ASSERT_TRUE(pdf) << pdf.error();
    EXPECT_EQ(pdf->art, "application/pdf");
    // Three bytes make exactly four Base64 characters, without padding.
    EXPECT_EQ(pdf->daten, "YWJj");
    EXPECT_EQ(pdf->groesse, 3u);
    std::ofstream(o / "leer.md").flush();
    EXPECT_EQ(platten_anhang_lesen((o / "leer.md").string(), o)->art, "text/plain");
    // An empty file is a valid attachment with empty data, not an error.
    EXPECT_EQ(platten_anhang_lesen((o / "leer.md").string(), o)->daten, "");
    EXPECT_EQ(mime_fuer_endung("ohne"), "application/octet-stream");
    // Only the table's endings have a type of their own.
    for (const char* name : {"a.eml", "a.ics", "a.vcf", "a.json", "a.xml", "a.odt", "a.mov"})
        EXPECT_EQ(mime_fuer_endung(name), "application/octet-stream") << name;
    // A name that is nothing but an ending still counts as having one.
    EXPECT_EQ(mime_fuer_endung(".md"), "text/plain");
    EXPECT_EQ(mime_fuer_endung("a.JPEG"), "image/jpeg");

    std::ofstream(o / "a.bin").flush();
    // Growing the file by its size alone avoids writing 25 MiB of data; the added bytes read as
    // zeros.
    fs::resize_file(o / "a.bin", kPlattenAnhangHoechstens);
    EXPECT_TRUE(platten_anhang_lesen((o / "a.bin").string(), o));
    // The limit itself is still accepted and one byte more is refused. Both numbers in the message
    // read 25, because the division drops the fraction.
    fs::resize_file(o / "a.bin", kPlattenAnhangHoechstens + 1);
    EXPECT_EQ(platten_anhang_lesen((o / "a.bin").string(), o).error(),
              "„a.bin“ ist 25 MB gross — mehr als 25 MB nimmt kaum ein Server an.");
    // 30,000,000 / 1,048,576 is about 28.6 and is shown as 28.
    fs::resize_file(o / "a.bin", 30'000'000);
    EXPECT_EQ(platten_anhang_lesen((o / "a.bin").string(), o).error(),
              "„a.bin“ ist 28 MB gross — mehr als 25 MB nimmt kaum ein Server an.");
    EXPECT_EQ(platten_anhang_lesen(o.string(), o).error(),
              "„" + o.string() + "“ ist ein Ordner, keine Datei.");
    // With a closing slash the path has no filename part, yet it must still be recognised as a
    // folder and named as it was given.
    EXPECT_EQ(platten_anhang_lesen(o.string() + "/", o).error(),
              "„" + o.string() + "/“ ist ein Ordner, keine Datei.");
}

// Whether another process sees a lock on the file (a process never sees its own).
bool fremd_gesperrt(const fs::path& datei) {
    // The child asks in the parent's place, because record locks belong to a process and the
    // kernel does not report a process its own.
    const pid_t kind = ::fork();
    if (kind == 0) {
        const int fd = ::open(datei.c_str(), O_RDONLY);
        // Start and length stay 0, which with SEEK_SET means the whole file however long it is.
        struct flock f {};
        f.l_type = F_WRLCK;
        f.l_whence = SEEK_SET;
        // F_GETLK sets no lock: it overwrites `f` with a lock that stands in the way, or sets the
        // type to F_UNLCK if there is none. Exit code 0 means locked, and _exit leaves without
        // running the parent's cleanup handlers a second time.
        const bool gesperrt = fd >= 0 && ::fcntl(fd, F_GETLK, &f) == 0 && f.l_type != F_UNLCK;
        ::_exit(gesperrt ? 0 : 1);
    }
    int stand = 0;
    // A failed fork, wait or open all count as not locked, so such a failure cannot make an
    // expected lock appear to be there.
    return kind > 0 && ::waitpid(kind, &stand, 0) == kind && WIFEXITED(stand) &&
           WEXITSTATUS(stand) == 0;
}

// Our own databases are refused by device and inode, directly, through a link and when opened
// outside the data folder; the refusal leaves SQLite's locks in place. Other files still come.
TEST(Dateiablage, EigeneDatenbankenWerdenNichtAngehaengtUndBehaltenIhreSperren) {
    platform::test::Testordner t;
    const auto daten = t.pfad() / "TARVEX";
    const auto woanders = t.pfad() / "woanders";
    fs::create_directories(daten);
    fs::create_directories(woanders);
    auto tarvex = store::store_open_in_data_dir(daten);
    ASSERT_TRUE(tarvex);
    // This store lies outside the folder later passed as the data folder, so it must be recognised
    // by being open and not by its place.
    auto fremd = store::store_open_in_data_dir(woanders);
    ASSERT_TRUE(fremd);
    // A write transaction holds its lock in the file until it ends.
    ASSERT_TRUE(tarvex->db().stapel("BEGIN IMMEDIATE"));
    // Proves that the lock is there and can be seen from outside; without this the same question
    // after the refusals would show nothing.
    ASSERT_TRUE(fremd_gesperrt(daten / "tarvex.db"));
    fs::create_symlink(daten / "tarvex.db", t.pfad() / "verweis.pdf");
    // Plain text and not opened by any store, yet it is refused below as one of the program's own
    // files.
    std::ofstream(daten / "mitarbeiter.db") << "x";
    std::ofstream(t.pfad() / "brief.txt") << "Hallo";
    fs::create_symlink(t.pfad() / "brief.txt", t.pfad() / "zum-brief.txt");

    // In turn: the open database, a link to it under a harmless name, the unopened file in the
    // data folder, and the database opened elsewhere.
    for (const auto& pfad : {daten / "tarvex.db", t.pfad() / "verweis.pdf",
                             daten / "mitarbeiter.db", woanders / "tarvex.db"}) {
        SCOPED_TRACE(pfad.string());
        auto r = platten_anhang_lesen(pfad.string(), daten);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), kEigeneDatenAnhang);
    }
    // SQLite keeps side files next to the database under its name and a suffix, such as "-wal" and
    // "-shm". Which ones exist depends on the journal mode, so those present are taken from the
    // folder.
    for (const auto& f : fs::directory_iterator(daten))
        if (f.path().filename().string().starts_with("tarvex.db-")) {
            SCOPED_TRACE(f.path().string());
            EXPECT_EQ(platten_anhang_lesen(f.path().string(), daten).error(), kEigeneDatenAnhang);
        }
    // Closing any descriptor of a file drops all record locks the process holds on it. The lock
    // survives only if the refusals did not open and close the database.
    EXPECT_TRUE(fremd_gesperrt(daten / "tarvex.db"));
    ASSERT_TRUE(tarvex->db().stapel("COMMIT"));

    // The counterpart: an ordinary file and a link to one are read, so links as such are not
    // refused.
    for (const auto& pfad : {t.pfad() / "brief.txt", t.pfad() / "zum-brief.txt"}) {
        auto r = platten_anhang_lesen(pfad.string(), daten);
        ASSERT_TRUE(r) << r.error();
        // "Hallo" has 5 bytes, which give 8 characters, the last one padding.
        EXPECT_EQ(r->daten, "SGFsbG8=");
    }
    // A pipe would block the read for ever: refused as unreadable.
    ASSERT_EQ(::mkfifo((t.pfad() / "rohr").c_str(), 0600), 0);
    EXPECT_EQ(platten_anhang_lesen((t.pfad() / "rohr").string(), daten).error(),
              "„" + (t.pfad() / "rohr").string() +
                  "“ ist nicht lesbar: " + platform::systemfehler_text(EINVAL));
    // A missing file gives the system's own reason, unlike the pipe, whose reason is chosen by the
    // code.
    EXPECT_EQ(platten_anhang_lesen((t.pfad() / "fehlt").string(), daten).error(),
              "„" + (t.pfad() / "fehlt").string() +
                  "“ ist nicht lesbar: " + platform::systemfehler_text(ENOENT));
}

TEST(Dateiablage, PlacesBelowHomeAndTheRoot) {
    platform::test::Testordner t;
    // Only two of the known places are created, so the list also shows that missing ones are left
    // out.
    fs::create_directories(t.pfad() / "Documents");
    fs::create_directories(t.pfad() / "OneDrive" / "Dokumente");
    auto orte = dateiorte_sammeln(t.pfad());
    std::vector<std::string> namen;
    for (const auto& o : orte) namen.push_back(o.name);
    // The English folder "Documents" appears under the German label. The home folder follows the
    // places below it, and the root closes the list.
    EXPECT_EQ(namen, (std::vector<std::string>{"Dokumente", "OneDrive", "OneDrive · Dokumente",
                                               "Persönlicher Ordner", "/"}));
    EXPECT_TRUE(orte.back().laufwerk);
    // Without a home folder the root is the one place left.
    EXPECT_EQ(dateiorte_sammeln(std::nullopt).size(), 1u);
}

}  // namespace
}  // namespace kelvo::app
