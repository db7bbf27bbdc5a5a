/*
 * Runs undo of applied file plans against a real folder and checks both the stored entry states
 * and the files left on disk. A test writes its files, gets a plan id from a preview and applies
 * the plan before it asks for the undo. An undo call needs arguments that already carry an
 * approval, which fixes the entry indexes, and a card, whose rows are what the user reads. The
 * tests change files between those stages, because what may be undone depends on the folder as it
 * stands at that moment and not only on the plan.
 */
#include "mitarbeiter/dateien/dateiplaene.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <latch>
#include <limits>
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

// Undo walks the completed entries from the highest index down and stops with an error at a copy
// whose content has changed since it was made.
TEST_F(Dateiplaene, RuecknahmeNeuesteZuerstUndNieUeberNeuereArbeit) {
    json changes = json::array();
    for (int i = 0; i < 5; ++i) {
        datei(wurzel / ("q" + std::to_string(i)), "Inhalt " + std::to_string(i));
        changes.push_back(kopieren("q" + std::to_string(i), "k" + std::to_string(i)));
    }
    const auto id = vorschau(changes);
    ASSERT_TRUE(anwenden(id));
    auto args = freigegeben("files.undo", {{"planId", id}, {"batchSize", 2}});
    // With five completed entries, 0 to 4, and a batch size of 2, the approval covers 4 and then
    // 3. The order matters as well as the set, since the arrays are compared element by element.
    EXPECT_EQ(args[std::string(kFreigabeschluessel)]["indexes"], json::array({4, 3}));
    EXPECT_EQ(args[std::string(kVorgangsschluessel)]["rows"][1],
              (json{{"label", "Rücknahme"}, {"value", "Kopie k4 entfernen"}}));
    auto r = rufen("files.undo", args);
    ASSERT_TRUE(r) << r.error().text;
    EXPECT_EQ(stati(id), (std::vector<std::string>{"completed", "completed", "completed", "undone",
                                                   "undone"}));
    // Two of five entries are undone, so the plan as a whole is neither completed nor undone.
    EXPECT_EQ((*r)["status"], "partially_undone");
    EXPECT_EQ((*r)["planComplete"], false);
    EXPECT_FALSE(fs::exists(wurzel / "k4"));
    // Undoing a copy removes only the file the plan made; its source stays.
    EXPECT_TRUE(fs::exists(wurzel / "q4"));

    // With 4 and 3 undone, k2 is the newest entry left, so the next undo meets it first.
    datei(wurzel / "k2", "nachträglich");
    EXPECT_EQ(fehler("files.undo", freigegeben("files.undo", {{"planId", id}})),
              "Die Datei k2 wurde nachträglich verändert. Rücknahme würde neuere Arbeit entfernen "
              "und wurde gestoppt.");
    EXPECT_EQ(lesen(wurzel / "k2"), "nachträglich");
    // A refused undo leaves the entry completed, so it can be tried again later.
    EXPECT_EQ(stati(id)[2], "completed");
}

// Undoing a copy whose source is gone or changed would delete the last copy of the content: the
// card leaves it off, and a source that changes after the card makes the approval stale.
TEST_F(Dateiplaene, RuecknahmeEinerKopieLoeschtNieDieLetzteKopie) {
    datei(wurzel / "a.txt", "eins");
    datei(wurzel / "c.txt", "zwei");
    datei(wurzel / "e.txt", "drei");
    const auto id = vorschau(json::array(
        {kopieren("a.txt", "b.txt"), kopieren("c.txt", "d.txt"), kopieren("e.txt", "f.txt")}));
    ASSERT_TRUE(anwenden(id));
    // Entry 0 now has no source and entry 2 a source with other content, which leaves only entry 1
    // to undo.
    fs::remove(wurzel / "a.txt");
    datei(wurzel / "e.txt", "anders");
    auto args = freigegeben("files.undo", {{"planId", id}});
    // Comparing the whole array, not one row, proves that b.txt and f.txt are missing from the
    // card.
    EXPECT_EQ(args[std::string(kVorgangsschluessel)]["rows"],
              (json::array({{{"label", "Arbeitsordner"}, {"value", wurzel.native()}},
                            {{"label", "Rücknahme"}, {"value", "Kopie d.txt entfernen"}}})));
    auto r = rufen("files.undo", args);
    ASSERT_TRUE(r) << r.error().text;
    EXPECT_EQ((*r)["processedBatch"].size(), 1u);
    EXPECT_EQ(stati(id), (std::vector<std::string>{"completed", "undone", "completed"}));
    EXPECT_EQ(lesen(wurzel / "b.txt"), "eins");
    EXPECT_FALSE(fs::exists(wurzel / "d.txt"));
    EXPECT_EQ(lesen(wurzel / "f.txt"), "drei");
    // Nothing else may go now: no card offers an empty undo.
    json nichts{{"planId", id}};
    EXPECT_EQ(dateiplan_freigabe_vorbereiten(a.db, "files.undo", nichts).error().text,
              kNichtsZurueckzunehmen);
    // A failed preparation must leave the arguments without a card, or there would be something to
    // approve.
    EXPECT_FALSE(nichts.contains(kVorgangsschluessel));
    // The source back as it was: the copy is offered again; changed after the card, the
    // approval no longer fits and the copy stays.
    datei(wurzel / "e.txt", "drei");
    // Entry 0 stays out because a.txt is still missing; entry 1 is already undone.
    args = freigegeben("files.undo", {{"planId", id}});
    EXPECT_EQ(args[std::string(kFreigabeschluessel)]["indexes"], json::array({2}));
    datei(wurzel / "e.txt", "wieder anders");
    r = rufen("files.undo", args);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text, kFreigabeVeraltet);
    EXPECT_EQ(lesen(wurzel / "f.txt"), "drei");
    EXPECT_EQ(stati(id), (std::vector<std::string>{"completed", "undone", "completed"}));
}

// Undoing a move needs the old name to be free, and brings back a missing parent folder. A failure
// at one entry does not roll back those undone before it.
TEST_F(Dateiplaene, RuecknahmeEinerVerschiebungGibtDenAltenNamenZurueck) {
    datei(wurzel / "a.txt", "Hallo");
    datei(wurzel / "x" / "c.txt", "C");
    const auto id =
        vorschau(json::array({verschieben("a.txt", "neu/b.txt"), verschieben("x/c.txt", "d.txt")}));
    ASSERT_TRUE(anwenden(id));
    fs::remove_all(wurzel / "x");
    datei(wurzel / "a.txt", "besetzt");
    // The old name of the newest move is free (its folder comes back), the older one is taken.
    auto r = zuruecknehmen(id);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text,
              "Die Zieldatei existiert bereits: a.txt. Es wird nichts überschrieben.");
    // The call returned an error, yet entry 1 was handled first and its undo is kept; only entry 0
    // failed on the taken name.
    EXPECT_EQ(stati(id), (std::vector<std::string>{"completed", "undone"}));
    EXPECT_EQ(lesen(wurzel / "x" / "c.txt"), "C");
    EXPECT_FALSE(fs::exists(wurzel / "d.txt"));
    fs::remove(wurzel / "a.txt");
    // With a.txt free again, a second undo picks up the one entry still completed.
    ASSERT_TRUE(zuruecknehmen(id));
    EXPECT_EQ(lesen(wurzel / "a.txt"), "Hallo");
    EXPECT_FALSE(fs::exists(wurzel / "neu" / "b.txt"));
    auto stand = rufen("files.status", {{"planId", id}});
    EXPECT_EQ((*stand)["status"], "undone");
}

}  // namespace
}  // namespace kelvo::mitarbeiter
