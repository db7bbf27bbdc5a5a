#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "mitarbeiter/dateien/arbeitsordner.hpp"
#include "mitarbeiter/dateien/testdata/test_dateiplaene.hpp"
#include "platform/testdata/dateiprotokoll.hpp"

namespace kelvo::mitarbeiter::test {
namespace {

// Waits until the file's change time lies a clock tick back: only then does the preview record
// an identity that lets a batch take the file unread.
void bis_die_aenderung_zurueckliegt(const fs::path& p) {
    struct stat s {};
    ASSERT_EQ(::stat(p.c_str(), &s), 0);
    const auto aenderung =
        std::chrono::seconds(s.st_ctim.tv_sec) + std::chrono::nanoseconds(s.st_ctim.tv_nsec);
    const auto frist = std::chrono::system_clock::now() + std::chrono::minutes(1);
    while (std::chrono::system_clock::now().time_since_epoch() <
               aenderung + std::chrono::milliseconds(60) &&
           std::chrono::system_clock::now() < frist)
        std::this_thread::yield();
}

}  // namespace

// A batch checks each move's source and destination by its name in the folder it opened once,
// the next change in that folder through the same descriptor. Whatever changed there between
// the preview and the approval is still found: a source taken unread only while it is the very
// file the preview read (another is read and compared), anything else at either name checked
// from the root as before, never followed through a link, and the neighbour in the same folders
// still moved.
TEST_F(Dateiplaene, DerAbschnittPrueftImEinmalGeoeffnetenOrdner) {
    const std::string link = std::string(kVerknuepfung) + wurzel.native();
    struct Fall {
        std::string name;
        std::function<void()> danach;  // between the preview and the approval
        std::string status;
        std::string fehler;                               // empty: none
        std::optional<std::vector<std::string>> gelesen;  // the sources read, where it tells
        bool quelle_bleibt;                               // q/a.txt is still there
    };
    const std::vector<Fall> faelle = {
        {"unverändert", nullptr, "completed", "", std::vector<std::string>{}, false},
        {"neu geschrieben",
         [&] {
             datei(wurzel / "q" / "a.neu", "Inhalt A");
             fs::rename(wurzel / "q" / "a.neu", wurzel / "q" / "a.txt");
         },
         "failed",
         "Die Quelldatei wurde seit der Vorschau verändert. Bitte eine neue Vorschau erstellen.",
         std::vector<std::string>{"q/a.txt"}, true},
        {"Quelle durch einen Link ersetzt",
         [&] {
             fs::remove(wurzel / "q" / "a.txt");
             fs::create_symlink(draussen / "a.txt", wurzel / "q" / "a.txt");
         },
         "failed", link + "/q/a.txt", std::nullopt, true},
        {"Quellordner durch einen Link ersetzt",
         [&] {
             fs::rename(wurzel / "q", wurzel / "q-alt");
             fs::create_directory_symlink(draussen, wurzel / "q");
         },
         "failed", link + "/q", std::nullopt, true},
        // Our databases are looked for only once a source has to be opened by its path.
        {"Quelle durch unsere Datenbank ersetzt",
         [&] {
             ASSERT_EQ(::link((a.ordner.pfad() / "mitarbeiter.db").c_str(),
                              (wurzel / "q" / "a.neu").c_str()),
                       0);
             fs::rename(wurzel / "q" / "a.neu", wurzel / "q" / "a.txt");
         },
         "failed", "„a.txt“ gehört zu den Daten von Fenra Kelvo und wird hier nicht gelesen.",
         std::vector<std::string>{}, true},
        {"Ziel als toter Link angelegt",
         [&] { fs::create_symlink(wurzel / "fehlt", wurzel / "z" / "a.txt"); }, "failed",
         link + "/z/a.txt", std::nullopt, true},
        {"Ziel als Ordner angelegt", [&] { fs::create_directory(wurzel / "z" / "a.txt"); },
         "failed", "Die Zieldatei existiert bereits: z/a.txt. Es wird nichts überschrieben.",
         std::nullopt, true},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        for (const auto& e : fs::directory_iterator(wurzel)) fs::remove_all(e.path());
        for (const auto& e : fs::directory_iterator(draussen)) fs::remove_all(e.path());
        datei(draussen / "a.txt", "Inhalt a");
        datei(wurzel / "z" / "alt.txt", "alt");
        datei(wurzel / "q" / "a.txt", "Inhalt a");
        datei(wurzel / "q" / "b.txt", "Inhalt b");
        bis_die_aenderung_zurueckliegt(wurzel / "q" / "b.txt");
        const auto id = vorschau(
            json::array({verschieben("q/a.txt", "z/a.txt"), verschieben("q/b.txt", "z/b.txt")}));
        ASSERT_EQ(a.zahl("SELECT count(source_seen) FROM agent_file_plan_changes WHERE plan_id='" +
                         id + "'"),
                  2);
        if (f.danach) f.danach();
        std::vector<std::string> gelesen;
        {
            platform::test::Dateiprotokoll protokoll(wurzel);
            for (const auto* name : {"q/a.txt", "q/b.txt"})
                protokoll.vor_schritt(std::string("read ") + name,
                                      [&gelesen, name] { gelesen.emplace_back(name); });
            auto r = anwenden(id);
            ASSERT_TRUE(r) << r.error().text;
        }
        const bool quellordner_weg = f.name == "Quellordner durch einen Link ersetzt";
        EXPECT_EQ(stati(id),
                  (std::vector<std::string>{f.status, quellordner_weg ? "failed" : "completed"}));
        const auto fehler = plan(id)["changes"][0]["error"];
        EXPECT_EQ(fehler.is_null() ? "" : fehler.get<std::string>(), f.fehler);
        if (f.gelesen) {
            EXPECT_EQ(gelesen, *f.gelesen);
        }
        EXPECT_EQ(fs::is_symlink(wurzel / "q" / "a.txt") || fs::exists(wurzel / "q" / "a.txt"),
                  f.quelle_bleibt);
        // Nothing outside was moved or changed, and the neighbour went where it was to go.
        EXPECT_EQ(lesen(draussen / "a.txt"), "Inhalt a");
        EXPECT_FALSE(fs::exists(draussen / "b.txt"));
        if (!quellordner_weg) {
            EXPECT_EQ(lesen(wurzel / "z" / "b.txt"), "Inhalt b");
        }
        if (f.status == "completed") {
            EXPECT_EQ(lesen(wurzel / "z" / "a.txt"), "Inhalt a");
        }
        EXPECT_EQ(lesen(wurzel / "z" / "alt.txt"), "alt");
        if (fs::is_symlink(wurzel / "q")) fs::remove(wurzel / "q");
    }
}

// The batch looks at a move's source only once, before its first step: a source that vanishes
// between that look and its rename fails as the look would have said, nothing else is touched
// and the batch goes on.
TEST_F(Dateiplaene, EineVorDemUmbenennenVerschwundeneQuelleScheitertWieBeiDerPruefung) {
    datei(wurzel / "a.txt", "eins");
    datei(wurzel / "b.txt", "zwei");
    const auto id =
        vorschau(json::array({verschieben("a.txt", "x.txt"), verschieben("b.txt", "y.txt")}));
    {
        platform::test::Dateiprotokoll protokoll(wurzel);
        protokoll.vor_schritt("rename a.txt x.txt", [&] { fs::remove(wurzel / "a.txt"); });
        auto r = anwenden(id);
        ASSERT_TRUE(r) << r.error().text;
    }
    EXPECT_EQ(stati(id), (std::vector<std::string>{"failed", "completed"}));
    EXPECT_EQ(
        plan(id)["changes"][0]["error"],
        "Die Quelldatei wurde seit der Vorschau verändert. Bitte eine neue Vorschau erstellen.");
    EXPECT_FALSE(fs::exists(wurzel / "x.txt"));
    EXPECT_EQ(lesen(wurzel / "y.txt"), "zwei");
}

}  // namespace kelvo::mitarbeiter::test
