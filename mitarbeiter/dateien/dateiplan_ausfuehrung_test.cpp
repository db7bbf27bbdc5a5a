/*
 * Exercises stored file plans against a real folder: a preview yields a plan id, something
 * disturbs the disk or the saved plan, and applying the plan must then leave the expected states,
 * error texts and files. A disturbance comes either between preview and apply or at one exact step
 * inside the batch, where a Dateiprotokoll runs a callback before a named step or makes it fail
 * with a chosen errno. Step names are paths relative to the folder, so the tests also pin down
 * which steps run and in what order. The central distinction is between "failed", after which the
 * batch goes on, and "uncertain", which is not tried again.
 */
#include "mitarbeiter/dateien/dateiplaene.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <latch>
#include <limits>
#include <mutex>
#include <regex>
#include <sstream>
#include <thread>
#include <tuple>

#include "dokument/testdata/zip_bauen.hpp"
#include "mitarbeiter/dateien/arbeitsordner.hpp"
#include "mitarbeiter/dateien/dateiwerkzeuge.hpp"
#include "mitarbeiter/dateien/testdata/test_dateiplaene.hpp"
#include "mitarbeiter/dokumente/arbeitsdokumente.hpp"
#include "mitarbeiter/speicher/testdata/test_mitarbeiter.hpp"
#include "mitarbeiter/vorschau/aktionsvorschau.hpp"
#include "platform/systemfehler.hpp"
#include "platform/testdata/dateiprotokoll.hpp"
#include "platform/testdata/kindumgebung.hpp"
#include "platform/testdata/testordner.hpp"
#include "store/test_synczaehler.hpp"

namespace kelvo::mitarbeiter {
namespace {

using namespace test;

// Three copies meet three fates in one batch. The changed source only fails its own entry, so the
// batch goes on; the occupied destination makes the second entry uncertain and ends the batch, so
// the third is still pending. That is why two entries count as processed and not one or three.
TEST_F(Dateiplaene, GeaenderteQuelleScheitertUndEinZielDazwischenMachtDenAusgangUnklar) {
    datei(wurzel / "a.txt", "eins");
    datei(wurzel / "b.txt", "zwei");
    datei(wurzel / "c.txt", "drei");
    datei(wurzel / "besetzt.txt", "alt");
    const auto id =
        vorschau(json::array({kopieren("a.txt", "a2.txt"), kopieren("b.txt", "neu/b2.txt"),
                              kopieren("c.txt", "c2.txt")}));
    // Written after the preview and before the call, so the source no longer matches what the
    // preview recorded when its turn comes.
    datei(wurzel / "a.txt", "geändert");
    {
        // Another program creates b2.txt once the folder neu is made for it.
        platform::test::Dateiprotokoll protokoll(wurzel);
        // The folder neu did not exist at the preview, so b2.txt can only be planted once the
        // batch has made it. The sync of the parent folder is the step between making neu and
        // linking the copy into it, which lets the link itself run into EEXIST.
        protokoll.vor_schritt("fsync .", [&] { datei(wurzel / "neu" / "b2.txt", "fremd"); });
        auto r = anwenden(id);
        ASSERT_TRUE(r) << r.error().text;
        EXPECT_EQ((*r)["processedBatch"].size(), 2u);
    }
    const auto p = plan(id);
    EXPECT_EQ(stati(id), (std::vector<std::string>{"failed", "uncertain", "pending"}));
    EXPECT_EQ(
        p["changes"][0]["error"],
        "Die Quelldatei wurde seit der Vorschau verändert. Bitte eine neue Vorschau erstellen.");
    EXPECT_EQ(p["changes"][1]["error"],
              "Zieldatei konnte nicht ohne Überschreiben angelegt werden: " +
                  platform::systemfehler_text(EEXIST));
    EXPECT_FALSE(fs::exists(wurzel / "a2.txt"));
    EXPECT_EQ(lesen(wurzel / "neu" / "b2.txt"), "fremd");
    EXPECT_FALSE(fs::exists(wurzel / "c2.txt"));
    // One uncertain entry decides the status of the whole plan, although another has failed and a
    // third is still pending.
    auto stand = rufen("files.status", {{"planId", id}});
    ASSERT_TRUE(stand);
    EXPECT_EQ((*stand)["status"], "uncertain");
    EXPECT_EQ((*stand)["receipt"]["state"], "uncertain");
    // Only the unclear entry stays where it is: the rest of the plan goes on and comes back.
    auto weiter = anwenden(id);
    ASSERT_TRUE(weiter) << weiter.error().text;
    EXPECT_EQ((*weiter)["processedBatch"].size(), 1u);
    EXPECT_EQ(stati(id), (std::vector<std::string>{"failed", "uncertain", "completed"}));
    EXPECT_EQ(lesen(wurzel / "c2.txt"), "drei");
    // The undo covers the completed copy alone. The uncertain entry keeps its state and the
    // foreign b2.txt stays, since the plan cannot claim that file as its own.
    ASSERT_TRUE(zuruecknehmen(id));
    EXPECT_EQ(stati(id), (std::vector<std::string>{"failed", "uncertain", "undone"}));
    EXPECT_EQ(lesen(wurzel / "neu" / "b2.txt"), "fremd");
}

// A source whose identity (inode, size, times) is the one its preview read is moved without
// being read again; one rewritten since is read and refused, even with its write time set back,
// since the kernel's change time cannot be set back.
TEST_F(Dateiplaene, EineUnveraenderteQuelleWirdNichtNochmalsGelesen) {
    datei(wurzel / "a.txt", "eins");
    datei(wurzel / "b.txt", "zwei");
    // Only a file last changed a clock tick before its preview has an identity that counts.
    const auto aenderung_ns = [&](const char* name) {
        // Reads the change time rather than the write time, as the kernel sets it on every write
        // and utimensat cannot put it back.
        struct stat s {};
        EXPECT_EQ(::stat((wurzel / name).c_str(), &s), 0);
        return std::chrono::seconds(s.st_ctim.tv_sec) + std::chrono::nanoseconds(s.st_ctim.tv_nsec);
    };
    // Bounds the wait below to one minute, so a wall clock that jumps back cannot hang the test.
    const auto frist = std::chrono::system_clock::now() + std::chrono::minutes(1);
    // b.txt was written last, so waiting for it covers a.txt too. With a change time of 10.000 s
    // the loop ends at 10.060 s. The system clock is used because file times are wall clock times
    // as well.
    while (std::chrono::system_clock::now().time_since_epoch() <
               aenderung_ns("b.txt") + std::chrono::milliseconds(60) &&
           std::chrono::system_clock::now() < frist)
        std::this_thread::yield();
    const auto id =
        vorschau(json::array({verschieben("a.txt", "a2.txt"), verschieben("b.txt", "b2.txt")}));
    // SQL count skips NULL, so 2 means both changes have a recorded source identity. Without this
    // check the test could fail later merely because an identity was missing.
    EXPECT_EQ(a.zahl("SELECT count(source_seen) FROM agent_file_plan_changes"), 2);
    struct stat vorher {};
    ASSERT_EQ(::stat((wurzel / "a.txt").c_str(), &vorher), 0);
    // "EINS" has the same four bytes in length as "eins". With the write time restored below,
    // neither size nor write time gives the rewrite away, which leaves the change time to do it.
    datei(wurzel / "a.txt", "EINS");
    // utimensat expects the access time first and the write time second.
    const timespec zeiten[2] = {vorher.st_atim, vorher.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, (wurzel / "a.txt").c_str(), zeiten, 0), 0);
    std::vector<std::string> gelesen;
    {
        platform::test::Dateiprotokoll protokoll(wurzel);
        for (const auto* name : {"a.txt", "b.txt"})
            protokoll.vor_schritt(std::string("read ") + name,
                                  [&gelesen, name] { gelesen.emplace_back(name); });
        ASSERT_TRUE(anwenden(id));
    }
    // Only a.txt was read: its identity differed, so its content had to be compared. b.txt still
    // had the previewed identity and was moved without a read.
    EXPECT_EQ(gelesen, std::vector<std::string>{"a.txt"});
    EXPECT_EQ(stati(id), (std::vector<std::string>{"failed", "completed"}));
    EXPECT_EQ(
        plan(id)["changes"][0]["error"],
        "Die Quelldatei wurde seit der Vorschau verändert. Bitte eine neue Vorschau erstellen.");
    EXPECT_EQ(lesen(wurzel / "a.txt"), "EINS");
    EXPECT_EQ(lesen(wurzel / "b2.txt"), "zwei");
}

// Here the destination is taken before the batch starts, so the check ahead of any work finds it.
// Nothing has been touched at that point, hence a plain "failed" and the second copy still runs.
// The next test shows the other outcome, when the name appears after that check.
TEST_F(Dateiplaene, EinZielBesetztBeiDerVorpruefungScheitertUndDerAbschnittGehtWeiter) {
    datei(wurzel / "a.txt", "eins");
    datei(wurzel / "b.txt", "zwei");
    const auto id = vorschau(json::array({kopieren("a.txt", "x.txt"), kopieren("b.txt", "y.txt")}));
    datei(wurzel / "x.txt", "fremd");
    ASSERT_TRUE(anwenden(id));
    EXPECT_EQ(stati(id), (std::vector<std::string>{"failed", "completed"}));
    EXPECT_EQ(plan(id)["changes"][0]["error"],
              "Die Zieldatei existiert bereits: x.txt. Es wird nichts überschrieben.");
    EXPECT_EQ(lesen(wurzel / "x.txt"), "fremd");
    EXPECT_EQ(lesen(wurzel / "y.txt"), "zwei");
}

// A name that appears at a move's destination after the batch's check is never replaced: the
// rename fails, both files stay, the entry is unclear and the batch stops there.
TEST_F(Dateiplaene, EinZielNachDerVorpruefungWirdNichtUeberschrieben) {
    datei(wurzel / "a.txt", "eins");
    datei(wurzel / "b.txt", "zwei");
    const auto id =
        vorschau(json::array({verschieben("a.txt", "x.txt"), verschieben("b.txt", "y.txt")}));
    {
        platform::test::Dateiprotokoll protokoll(wurzel);
        // Falls into the gap between the check and the rename. An ordinary rename would silently
        // replace x.txt here, so the content "fremd" surviving proves that the rename itself
        // refuses an existing name.
        protokoll.vor_schritt("rename a.txt x.txt", [&] { datei(wurzel / "x.txt", "fremd"); });
        auto r = anwenden(id);
        ASSERT_TRUE(r) << r.error().text;
        EXPECT_EQ((*r)["processedBatch"].size(), 1u);
    }
    EXPECT_EQ(stati(id), (std::vector<std::string>{"uncertain", "pending"}));
    EXPECT_EQ(plan(id)["changes"][0]["error"],
              "Datei konnte nicht ohne Überschreiben verknüpft werden: " +
                  platform::systemfehler_text(EEXIST));
    EXPECT_EQ(lesen(wurzel / "x.txt"), "fremd");
    EXPECT_EQ(lesen(wurzel / "a.txt"), "eins");
    EXPECT_EQ(lesen(wurzel / "b.txt"), "zwei");
    EXPECT_FALSE(fs::exists(wurzel / "y.txt"));
}

// Swaps the destination folder for a link to an outside folder at the last moment before the new
// name is made, once for a copy and once for a move. The outside folder must stay empty in both
// rounds.
TEST_F(Dateiplaene, EinGepflanzterLinkLenktNichtsNachDraussen) {
    for (const bool bewegen : {false, true}) {
        SCOPED_TRACE(bewegen);
        fs::remove_all(wurzel / "sub");
        fs::remove_all(wurzel / "sub-alt");
        datei(wurzel / "a.txt", "Hallo");
        fs::create_directories(wurzel / "sub");
        const auto id = vorschau(json::array(
            {bewegen ? verschieben("a.txt", "sub/b.txt") : kopieren("a.txt", "sub/b.txt")}));
        platform::test::Dateiprotokoll protokoll(wurzel);
        // A copy is first written to a stage file in the destination folder and then linked to its
        // final name, while a move renames the source directly. For a plan id "p" the copy's step
        // is therefore "link sub/.kel-stage-p-0 sub/b.txt", where 0 is the index of the change.
        const std::string von = bewegen ? "a.txt" : "sub/.kel-stage-" + id + "-0";
        std::latch bereit(1);
        std::latch gepflanzt(1);
        // The two latches force the order: the batch reaches its step, the thread swaps the
        // folder, then the step goes on. The step name below must match exactly, because if the
        // callback never runs, bereit is never counted down and the join waits forever.
        std::thread pflanzer([&] {
            bereit.wait();
            fs::rename(wurzel / "sub", wurzel / "sub-alt");
            fs::create_directory_symlink(draussen, wurzel / "sub");
            gepflanzt.count_down();
        });
        protokoll.vor_schritt((bewegen ? "rename " : "link ") + von + " sub/b.txt", [&] {
            bereit.count_down();
            gepflanzt.wait();
        });
        auto r = anwenden(id);
        pflanzer.join();
        ASSERT_TRUE(r) << r.error().text;
        EXPECT_TRUE(fs::is_empty(draussen));
        const auto status = stati(id).at(0);
        // Either state is accepted, since the point is that nothing went outside and that the
        // error names the link, not how far the batch had got.
        EXPECT_TRUE(status == "failed" || status == "uncertain") << status;
        EXPECT_EQ(plan(id)["changes"][0]["error"],
                  std::string(kVerknuepfung) + wurzel.native() + "/sub");
        // Deletes the link itself and not the folder it points to, so the next round can create a
        // real sub again.
        fs::remove(wurzel / "sub");
    }
}

// A batch opens a destination folder once for all its changes into it. Swapped between two of
// them, for a link to a folder outside or for another folder, the later ones still go into the
// folder that was opened, never outside; as the path no longer leads to the new names, none is
// reported done, and as their sources are gone, none is reported as not begun either.
TEST_F(Dateiplaene, EinImAbschnittGetauschterZielordnerFuehrtNieNachDraussen) {
    for (const bool zum_link : {true, false}) {
        SCOPED_TRACE(zum_link);
        // Each round starts from an empty folder, as the previous one leaves sub-alt with the
        // moved files and the replaced sub behind.
        for (const auto& e : fs::directory_iterator(wurzel)) fs::remove_all(e.path());
        datei(wurzel / "q0", "null");
        datei(wurzel / "q1", "eins");
        fs::create_directories(wurzel / "sub");
        const auto id =
            vorschau(json::array({verschieben("q0", "sub/z0"), verschieben("q1", "sub/z1")}));
        {
            platform::test::Dateiprotokoll protokoll(wurzel);
            // By the second rename z0 is already in the opened folder. Renaming that folder to
            // sub-alt does not change what an open handle refers to, so z1 follows z0 into
            // sub-alt.
            protokoll.vor_schritt("rename q1 sub/z1", [&] {
                fs::rename(wurzel / "sub", wurzel / "sub-alt");
                // The second variant puts a real, empty folder in place, so the path holds no link
                // at all and a search for links alone would not notice the swap.
                if (zum_link)
                    fs::create_directory_symlink(draussen, wurzel / "sub");
                else
                    fs::create_directory(wurzel / "sub");
            });
            ASSERT_TRUE(anwenden(id));
        }
        EXPECT_TRUE(fs::is_empty(draussen));
        EXPECT_EQ(stati(id), (std::vector<std::string>{"uncertain", "uncertain"}));
        EXPECT_EQ(lesen(wurzel / "sub-alt" / "z0"), "null");
        EXPECT_EQ(lesen(wurzel / "sub-alt" / "z1"), "eins");
        EXPECT_FALSE(fs::exists(wurzel / "q0"));
        EXPECT_FALSE(fs::exists(wurzel / "q1"));
    }
}

// A move renames on its own file system and links across file systems (or where the file
// system cannot rename without replacing); a fault at any step of either road is reported once.
TEST_F(Dateiplaene, FehlerDesDateisystemsWerdenProtokolliertUndNieWiederholt) {
    // One row per fault: the steps that fail with their errno, then the expected state, error and
    // files. The last two flags tell whether the source is still there and whether the destination
    // exists afterwards.
    struct Fall {
        bool bewegen;
        std::vector<std::pair<std::string, int>> scheitern;  // steps below the folder
        std::string status;
        std::string anfang;  // of the recorded error; empty: none
        bool quelle_bleibt;
        bool ziel_da;
    };
    const std::string stufe = ".kel-stage-";
    const std::string verknuepfen = "Datei konnte nicht ohne Überschreiben verknüpft werden: ";
    // EXDEV and EINVAL from the rename lead on to link and unlink; EPERM does not, or the second
    // row would have succeeded through the link. A fault before the destination exists gives
    // "failed". Once it exists, a failing unlink or folder sync gives "uncertain": with EXDEV and
    // then EIO on the unlink, both names remain. The stage file is synced before it is linked, so
    // ENOSPC there leaves no destination.
    const std::vector<Fall> faelle = {
        {true,
         {{"rename a.txt b.txt", EXDEV}, {"link a.txt b.txt", EXDEV}},
         "failed",
         verknuepfen + platform::systemfehler_text(EXDEV),
         true,
         false},
        {true,
         {{"rename a.txt b.txt", EPERM}},
         "failed",
         verknuepfen + platform::systemfehler_text(EPERM),
         true,
         false},
        {true, {{"rename a.txt b.txt", EINVAL}}, "completed", "", false, true},
        {true,
         {{"rename a.txt b.txt", EXDEV}, {"link a.txt b.txt", EPERM}},
         "failed",
         verknuepfen + platform::systemfehler_text(EPERM),
         true,
         false},
        {true,
         {{"rename a.txt b.txt", EXDEV}, {"unlink a.txt", EIO}},
         "uncertain",
         "Unklarer Ausgang: Ziel wurde angelegt, Quelle blieb erhalten: " +
             platform::systemfehler_text(EIO),
         true,
         true},
        {true, {{"fsync .", EIO}}, "uncertain", platform::systemfehler_text(EIO), false, true},
        {false, {{"fsync .", EIO}}, "uncertain", platform::systemfehler_text(EIO), true, true},
        {false,
         {{"fsync " + stufe, ENOSPC}},
         "failed",
         platform::systemfehler_text(ENOSPC),
         true,
         false},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.scheitern.back().first + " " + std::to_string(f.bewegen));
        fs::remove(wurzel / "a.txt");
        fs::remove(wurzel / "b.txt");
        datei(wurzel / "a.txt", "Inhalt");
        const auto id = vorschau(
            json::array({f.bewegen ? verschieben("a.txt", "b.txt") : kopieren("a.txt", "b.txt")}));
        {
            platform::test::Dateiprotokoll protokoll(wurzel);
            // The stage file's name contains the plan id, which is known only after the preview,
            // so the table holds just the prefix. For a plan id "p" the step becomes "fsync
            // .kel-stage-p-0".
            for (const auto& [schritt, fehlernummer] : f.scheitern)
                protokoll.scheitern_lassen(
                    schritt == "fsync " + stufe ? schritt + id + "-0" : schritt, fehlernummer);
            ASSERT_TRUE(anwenden(id));
        }
        EXPECT_EQ(stati(id), std::vector<std::string>{f.status});
        // An empty text in the table stands for a JSON null, not for an empty error string.
        EXPECT_EQ(plan(id)["changes"][0]["error"],
                  f.anfang.empty() ? json(nullptr) : json(f.anfang));
        EXPECT_EQ(fs::exists(wurzel / "a.txt"), f.quelle_bleibt);
        EXPECT_EQ(fs::exists(wurzel / "b.txt"), f.ziel_da);
        if (f.ziel_da) {
            EXPECT_EQ(lesen(wurzel / "b.txt"), "Inhalt");
        }
        if (f.quelle_bleibt) {
            EXPECT_EQ(lesen(wurzel / "a.txt"), "Inhalt");
        }
        // The stage file must be gone after every row, also when its own sync was the step that
        // failed.
        EXPECT_FALSE(fs::exists(wurzel / (stufe + id + "-0")));
        // An unclear outcome is never tried again.
        EXPECT_EQ(freigegeben("files.apply_changes",
                              {{"planId", id}})[std::string(kFreigabeschluessel)]["indexes"],
                  json::array());
    }
}

// The batch's folders synced once after its new names, a move's old name gone with its rename,
// before the new state is saved: after a power loss "completed" never stands without its file,
// and the old and the new name of a move change in one step. The folders' syncs run side by
// side, so the last two come in either order.
TEST_F(Dateiplaene, OrdnerSindGesichertBevorDerAbschlussGespeichertWird) {
    datei(wurzel / "a.txt", "Inhalt");
    datei(wurzel / "c.txt", "Kopie");
    const auto id =
        vorschau(json::array({verschieben("a.txt", "neu/b.txt"), kopieren("c.txt", "d.txt")}));
    platform::test::Dateiprotokoll protokoll(wurzel);
    // At every sync of the batch its outcomes are not saved yet.
    std::mutex sperre;
    // Filled from the callbacks, which may run on several threads at once because the folder syncs
    // run side by side; the mutex guards the vector and the state query.
    std::vector<std::string> beim_sichern;
    // The top folder is listed twice because it is synced twice: once after neu was made in it and
    // once at the end. Each registration serves one occurrence of its step, so a single entry
    // would miss the second sync.
    for (const auto* ordner : {"fsync .", "fsync .", "fsync neu"})
        protokoll.vor_schritt(ordner, [&, ordner] {
            const std::lock_guard g(sperre);
            const auto s = stati(id);
            beim_sichern.push_back(std::string(ordner) + " " + s[0] + "," + s[1]);
        });
    ASSERT_TRUE(anwenden(id));
    // Sorts only the last two entries, so "fsync neu", "fsync ." compares equal to "fsync .",
    // "fsync neu" while the order of everything before them still counts. The size check keeps
    // end() - 2 inside the vector if too few steps were recorded.
    const auto beide_ordner_zuletzt = [](std::vector<std::string> v) {
        if (v.size() >= 2) std::sort(v.end() - 2, v.end());
        return v;
    };
    EXPECT_EQ(beide_ordner_zuletzt(beim_sichern),
              (std::vector<std::string>{"fsync . started,started", "fsync . started,started",
                                        "fsync neu started,started"}));
    const std::string stufe = ".kel-stage-" + id + "-1";
    // The first sync secures the new folder neu before anything is moved into it. The copy is
    // change 1, hence the suffix -1, and its content is synced before the link makes it visible as
    // d.txt. Both destination folders come last, one sync each for the whole batch.
    EXPECT_EQ(beide_ordner_zuletzt(protokoll.schritte()),
              (std::vector<std::string>{"fsync .", "rename a.txt neu/b.txt", "fsync " + stufe,
                                        "link " + stufe + " d.txt", "unlink " + stufe, "fsync .",
                                        "fsync neu"}));
    EXPECT_EQ(stati(id), (std::vector<std::string>{"completed", "completed"}));
}

// A move is verified right after its rename, as the checked file under its new name. Written
// there later, while the batch still syncs its folders, the move is done all the same: the
// newer content is the user's work, which the undo then refuses to take away.
TEST_F(Dateiplaene, EineNachDemUmbenennenGeschriebeneDateiIstVerschobenUndGeschuetzt) {
    datei(wurzel / "a.txt", "Inhalt");
    const auto id = vorschau(json::array({verschieben("a.txt", "b.txt")}));
    {
        platform::test::Dateiprotokoll protokoll(wurzel);
        // This sync comes after the rename, so the appended text lands in the file under its new
        // name. It changes the content between the move and the saving of its outcome.
        protokoll.vor_schritt("fsync .",
                              [&] { std::ofstream(wurzel / "b.txt", std::ios::app) << "!"; });
        ASSERT_TRUE(anwenden(id));
        // Both names are in the same folder, so one sync covers the old and the new entry.
        EXPECT_EQ(protokoll.schritte(),
                  (std::vector<std::string>{"rename a.txt b.txt", "fsync ."}));
    }
    EXPECT_EQ(stati(id), std::vector<std::string>{"completed"});
    EXPECT_TRUE(plan(id)["changes"][0]["error"].is_null());
    auto r = zuruecknehmen(id);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text,
              "Die Datei b.txt wurde nachträglich verändert. Rücknahme würde neuere Arbeit "
              "entfernen und wurde gestoppt.");
    EXPECT_EQ(lesen(wurzel / "b.txt"), "Inhalt!");
    EXPECT_FALSE(fs::exists(wurzel / "a.txt"));
}

// Restores go through the same plans as copies, but their content comes from a stored payload
// instead of a source file. Three plans cover empty content, a lost payload and a stage name that
// is already taken.
TEST_F(Dateiplaene, GespeicherteInhalteUndEineUebrigeStufendatei) {
    // Each call overwrites the same v.txt and saves its content as a version. The file stays
    // behind with "Fassung", which the last check of this test relies on as an occupied
    // destination.
    auto version = [&](std::string_view inhalt) {
        datei(wurzel / "v.txt", inhalt);
        auto v = rufen("files.save_version", {{"path", "v.txt"}});
        EXPECT_TRUE(v);
        return (*v)["versionId"].get<std::string>();
    };
    const auto leer = version("");
    const auto voll = version("Fassung");
    auto r = rufen("files.preview_restore", {{"versionId", leer}, {"destination", "leer.txt"}});
    ASSERT_TRUE(r) << r.error().text;
    const std::string p1 = (*r)["planId"];
    // Empty content still gets its payload row for change 0. That separates a file that is meant
    // to be empty from content that has gone missing, which the next plan shows to be an error.
    EXPECT_EQ(a.zahl("SELECT entry_index FROM agent_file_payloads WHERE plan_id='" + p1 + "'"), 0);
    EXPECT_EQ((*r)["changes"][0]["source"], nullptr);
    EXPECT_EQ((*r)["changes"][0]["fingerprint"]["modifiedAt"], nullptr);
    ASSERT_TRUE(anwenden(p1));
    EXPECT_EQ(stati(p1), std::vector<std::string>{"completed"});
    EXPECT_EQ(lesen(wurzel / "leer.txt"), "");

    auto fehlt = rufen("files.preview_restore", {{"versionId", voll}, {"destination", "f.txt"}});
    ASSERT_TRUE(fehlt);
    const std::string p2 = (*fehlt)["planId"];
    // Takes the content away after the preview, so the apply must notice the loss and fail without
    // creating an empty f.txt.
    a.sql("DELETE FROM agent_file_payloads WHERE plan_id='" + p2 + "'");
    ASSERT_TRUE(anwenden(p2));
    EXPECT_EQ(plan(p2)["changes"][0]["error"], "Gespeicherter Dateiinhalt fehlt.");
    EXPECT_EQ(stati(p2), std::vector<std::string>{"failed"});
    EXPECT_FALSE(fs::exists(wurzel / "f.txt"));

    auto stufe = rufen("files.preview_restore", {{"versionId", voll}, {"destination", "g.txt"}});
    ASSERT_TRUE(stufe);
    const std::string p3 = (*stufe)["planId"];
    // Occupies the exact name the batch will want for its stage file. The entry fails with EEXIST
    // and the leftover keeps its content: a stage file the batch did not create is neither
    // overwritten nor cleaned up.
    datei(wurzel / (".kel-stage-" + p3 + "-0"), "übrig");
    ASSERT_TRUE(anwenden(p3));
    EXPECT_EQ(plan(p3)["changes"][0]["error"], platform::systemfehler_text(EEXIST));
    EXPECT_EQ(stati(p3), std::vector<std::string>{"failed"});
    EXPECT_FALSE(fs::exists(wurzel / "g.txt"));
    EXPECT_EQ(lesen(wurzel / (".kel-stage-" + p3 + "-0")), "übrig");

    // A version of another folder or conversation is not there.
    fs::create_directories(wurzel.parent_path() / "Zweit");
    auto zweit =
        arbeitsordner_freigeben(a.ordner.pfad(), 1, (wurzel.parent_path() / "Zweit").native());
    ASSERT_TRUE(zweit);
    // The same text answers a version from another folder and an id that does not exist, so the
    // reply does not tell the two apart.
    const std::string nein =
        "Diese Dateiversion gehört nicht zum ausgewählten Arbeitsordner dieses Gesprächs.";
    EXPECT_EQ(
        fehler("files.preview_restore",
               {{"scopeId", (*zweit)["scopeId"]}, {"versionId", voll}, {"destination", "h.txt"}}),
        nein);
    EXPECT_EQ(
        fehler("files.preview_restore", {{"versionId", "version-x"}, {"destination", "h.txt"}}),
        nein);
    EXPECT_EQ(fehler("files.preview_restore", {{"versionId", voll}, {"destination", "v.txt"}}),
              "Die Zieldatei existiert bereits: v.txt. Es wird nichts überschrieben.");
}

TEST_F(Dateiplaene, EinStoppMitteImAbschnittLaesstDieLaufendeDateiFertigWerden) {
    json changes = json::array();
    for (int i = 0; i < 4; ++i) {
        // Each file gets its own letter, so z1 must later hold 1000 times 'b' and a mixed-up or
        // cut-off copy would show.
        datei(wurzel / ("q" + std::to_string(i)), std::string(1000, static_cast<char>('a' + i)));
        changes.push_back(kopieren("q" + std::to_string(i), "z" + std::to_string(i)));
    }
    const auto id = vorschau(changes);
    // Stopped between the preview and the call: nothing runs.
    auto args = freigegeben("files.apply_changes", {{"planId", id}});
    // The arguments were approved before this stop, so the call made with them does no work. The
    // later apply of the same plan does run, which shows that a stop holds for what was approved
    // before it and does not block the plan for good.
    abbruchgeneration_erhoehen(1);
    auto nichts = rufen("files.apply_changes", args);
    ASSERT_TRUE(nichts) << nichts.error().text;
    EXPECT_EQ((*nichts)["processedBatch"], json::array());
    EXPECT_EQ((*nichts)["interrupted"], true);
    EXPECT_EQ((*nichts)["receipt"]["state"], "cancelled");
    EXPECT_EQ((*nichts)["hint"], kAbschnittGestoppt);
    EXPECT_EQ(stati(id), std::vector<std::string>(4, "pending"));

    // Stopped while the second file is written.
    platform::test::Dateiprotokoll protokoll(wurzel);
    // The suffix -1 is the second change. Its stage file is already written and about to be
    // synced, so it is still carried through to its final name, and the batch ends before the
    // third change begins.
    protokoll.vor_schritt("fsync .kel-stage-" + id + "-1", [] { abbruchgeneration_erhoehen(1); });
    auto r = anwenden(id);
    ASSERT_TRUE(r) << r.error().text;
    EXPECT_EQ(stati(id),
              (std::vector<std::string>{"completed", "completed", "pending", "pending"}));
    EXPECT_EQ((*r)["processedBatch"].size(), 2u);
    EXPECT_EQ((*r)["interrupted"], true);
    EXPECT_EQ((*r)["receipt"]["state"], "cancelled");
    EXPECT_EQ((*r)["hint"], kAbschnittGestoppt);
    EXPECT_EQ(lesen(wurzel / "z1"), std::string(1000, 'b'));
    EXPECT_FALSE(fs::exists(wurzel / "z2"));
}

// A bind mount makes a folder lead elsewhere without any link in the path. It is set up in a child
// process with its own mount namespace, so the parent and the other tests never see it.
TEST_F(Dateiplaene, EineEingebundeneFremdablageBleibtDraussen) {
    datei(wurzel / "a.txt", "Hallo");
    fs::create_directories(wurzel / "m");
    datei(draussen / "x.txt", "fremd");
    const auto id = vorschau(json::array({kopieren("a.txt", "m/b.txt")}));
    const pid_t kind = ::fork();
    ASSERT_GE(kind, 0);
    if (kind == 0) {
        // Read before unshare, because inside the new user namespace the ids show as the overflow
        // id until the maps below are written.
        const auto uid = ::getuid();
        const auto gid = ::getgid();
        // Exit code 77 tells the parent that the system does not allow this setup, which skips the
        // test instead of failing it. The child leaves through _exit, so it does not run the
        // fixture's teardown or the rest of the test program a second time.
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) ::_exit(77);
        // The kernel refuses an unprivileged gid_map until setgroups is denied, so this write must
        // come first. Each temporary stream closes at the end of its statement, which puts the
        // text into the file before the next step.
        std::ofstream("/proc/self/setgroups") << "deny";
        // With uid 1000 the line reads "0 1000 1": one id, with 0 inside standing for 1000
        // outside.
        std::ofstream("/proc/self/uid_map") << "0 " << uid << " 1";
        std::ofstream("/proc/self/gid_map") << "0 " << gid << " 1";
        if (::mount(draussen.c_str(), (wurzel / "m").c_str(), nullptr, MS_BIND, nullptr) != 0)
            ::_exit(77);
        const std::string link = std::string(kVerknuepfung) + wurzel.native() + "/m";
        // Failed gtest assertions in the child would be recorded only in its own copy of the
        // memory, so failures are counted here and reach the parent through the exit code.
        int fehler_zahl = 0;
        // The mount is refused both as a source and, below, as a destination, with the same text
        // as for a link.
        if (fehler("files.preview_changes",
                   {{"changes", json::array({kopieren("m/x.txt", "y.txt")})}}) != link)
            ++fehler_zahl;
        if (fehler("files.preview_changes",
                   {{"changes", json::array({kopieren("a.txt", "m/y.txt")})}}) != link)
            ++fehler_zahl;
        // This plan was previewed while m was still an ordinary folder, so the preview could not
        // catch the mount and the apply has to find it by itself.
        auto r = anwenden(id);
        if (!r || stati(id) != std::vector<std::string>{"failed"} ||
            plan(id)["changes"][0]["error"] != link)
            ++fehler_zahl;
        ::_exit(fehler_zahl == 0 && !fs::exists(draussen / "b.txt") ? 0 : 1);
    }
    // Waits for the child to end, so the check of the outside folder below sees everything it did.
    // A child ended by a signal has no exit code and fails the WIFEXITED check.
    int status = 0;
    ASSERT_EQ(::waitpid(kind, &status, 0), kind);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no user namespace here";
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_FALSE(fs::exists(draussen / "b.txt"));
}

}  // namespace
}  // namespace kelvo::mitarbeiter
