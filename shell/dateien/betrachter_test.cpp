/*
 * Drives the viewer's two entry points over real files in a test folder and compares their answers
 * and error texts, mostly word for word. Each test writes its input, calls the loader and checks
 * either the content record or the refusal. The names are chosen so that both roads are covered:
 * video endings go to the link release, other endings to the limited read. The lock test also
 * watches the POSIX locks that this process holds.
 */
#include "shell/dateien/betrachter.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/testdata/posix_sperren.hpp"
#include "platform/testdata/testordner.hpp"

namespace kelvo::shell {
namespace {

namespace fs = std::filesystem;
using ::testing::StartsWith;

// Shared by both refusals in the video test: a foreign brand and a cut-off signature must give the
// same text.
constexpr const char* kAndereFormate =
    "Die Datei ist kein MP4, WebM oder Ogg — andere Formate spielt die Anzeige nicht ab, dafür "
    "gibt "
    "es das Standardprogramm.";

// Members are built in declaration order, so `testordner` must stay ahead of `ordner`, which takes
// its path from it.
class Betrachter : public ::testing::Test {
  protected:
    // The stream is a temporary and closes at the end of its statement, so the bytes are on disk
    // before the path is returned. Binary mode keeps them unchanged.
    fs::path datei(const char* name, const std::string& inhalt) {
        std::ofstream(ordner / name, std::ios::binary) << inhalt;
        return ordner / name;
    }
    platform::test::Testordner testordner;
    const fs::path ordner = testordner.pfad();
};

TEST_F(Betrachter, Videos) {
    // The explicit length 4 is needed because the literal starts with a zero byte and would
    // otherwise end up empty. The brand after `ftyp` is `qt  `, which is refused.
    EXPECT_EQ(pfad_ansicht_laden(datei("clip.MOV", std::string("\0\0\0\x14", 4) + "ftypqt  ...."))
                  .error(),
              kAndereFormate);
    // A WebM file starts with the four bytes 1A 45 DF A3; three of them are not enough, whatever
    // the ending says.
    EXPECT_EQ(pfad_ansicht_laden(datei("kurz.webm", "\x1A\x45\xDF")).error(), kAndereFormate);

    // Same ending as the refused file apart from case, but with the brand `isom`: the content
    // decides, not the name.
    const auto p =
        datei("clip.mov", std::string("\0\0\0\x18", 4) + "ftypisom" + std::string(100, 'v'));
    const auto a = pfad_ansicht_laden(p);
    ASSERT_TRUE(a) << a.error();
    const auto* video = std::get_if<app::AnsichtVideo>(&*a);
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->name, "clip.mov");
    // The type follows the content too, so a `.mov` name is still announced as MP4.
    EXPECT_EQ(video->video.art, "video/mp4");
    EXPECT_EQ(video->video.daten, "");
    // 4 length bytes, 8 of `ftypisom` and 100 of filler make 112.
    EXPECT_EQ(video->video.bytes, 112u);
    EXPECT_THAT(video->video.url, StartsWith("http://127.0.0.1:"));
    EXPECT_EQ(core::json::to_json(*a).substr(0, 30), R"({"art":"video","name":"clip.mo)");

    EXPECT_THAT(pfad_ansicht_laden(ordner / "fehlt.mp4").error(),
                StartsWith("„fehlt.mp4“ liess sich nicht lesen: "));
}

TEST_F(Betrachter, AndereDateien) {
    EXPECT_EQ(pfad_ansicht_laden(datei("a.txt", "hallo")).value(),
              app::DateiansichtDto(
                  app::AnsichtKlartext{"a.txt", app::KlartextInhalt{"hallo", "UTF-8", {}}}));
    // Presentations and templates read from disk stay with their program.
    for (const char* name : {"b.pptx", "b.dotx", "b.zip"})
        EXPECT_EQ(pfad_ansicht_laden(datei(name, "x")).error(),
                  "„" + std::string(name) + "“ kann Fenra Kelvo nicht selbst anzeigen.");

    // A folder with a document's ending must be refused as well.
    fs::create_directories(ordner / "x.txt");
    EXPECT_EQ(pfad_ansicht_laden(ordner / "x.txt").error(), "„x.txt“ ist keine Datei.");

    const auto gross = ordner / "gross.txt";
    {
        std::ofstream aus(gross, std::ios::binary);
        // Seeking to the limit and writing one byte makes the file exactly one byte too large
        // without writing the rest. The message therefore shows the same rounded 64 MB twice.
        aus.seekp(static_cast<std::streamoff>(kBetrachterGrenze));
        aus.put('x');
    }
    EXPECT_EQ(pfad_ansicht_laden(gross).error(),
              "„gross.txt“ ist 64 MB gross — der Betrachter nimmt bis 64 MB.");
}

// A FIFO under a document's or a video's name would block the reading
// worker for good; it is refused at once.
TEST_F(Betrachter, FifoWirdNichtGelesen) {
    // One name for each road, since both have to check the kind of file before they open it.
    for (std::string name : {"rohr.txt", "rohr.mp4"}) {
        ASSERT_EQ(::mkfifo((ordner / name).c_str(), 0600), 0);
        EXPECT_EQ(pfad_ansicht_laden(ordner / name).error(), "„" + name + "“ ist keine Datei.");
    }
}

// A link to the program's own database is refused without opening it for
// reading: closing such a descriptor would drop every lock SQLite holds.
TEST_F(Betrachter, EigeneDatenbankBleibtZuUndIhreSperrenBleiben) {
    platform::test::Umgebung umgebung;
    // Points the data directory at the test folder, so that the files created below count as the
    // program's own.
    umgebung.setzen("APPDATA", ordner.string());
    const auto daten = ordner / "TARVEX";
    fs::create_directories(daten);
    for (const char* name : {"tarvex.db", "mitarbeiter.db-wal"}) {
        const auto db = daten / name;
        std::ofstream(db) << "SQLite format 3";
        // This descriptor stays open until the end of the round. POSIX record locks belong to the
        // process and the file, so closing any other descriptor of the same file would release
        // them.
        const int fd = ::open(db.c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        ASSERT_TRUE(platform::test::lesesperre_setzen(fd, 1'073'741'824));
        const auto vorher = platform::test::posix_sperren(db);
        // Without a lock to begin with, the comparison at the end would hold trivially.
        ASSERT_EQ(vorher.size(), 1u);
        // The link's ending looks harmless, so the refusal has to come from the target, while the
        // text names the link.
        fs::create_symlink(db, ordner / (std::string(name) + ".txt"));
        const auto r = pfad_ansicht_laden(ordner / (std::string(name) + ".txt"));
        EXPECT_EQ(r.error(), "„" + std::string(name) +
                                 ".txt“ gehört zu den Daten von Fenra Kelvo und wird hier nicht "
                                 "gelesen.");
        // A video name takes the other road, which reads its first bytes the same way.
        fs::create_symlink(db, ordner / (std::string(name) + ".mp4"));
        EXPECT_THAT(pfad_ansicht_laden(ordner / (std::string(name) + ".mp4")).error(),
                    ::testing::HasSubstr("gehört zu den Daten von Fenra Kelvo"));
        // Checked after both roads and before `fd` is closed, so a missing lock can only come from
        // the loader.
        EXPECT_EQ(platform::test::posix_sperren(db), vorher);
        ::close(fd);
    }
}

TEST_F(Betrachter, NurDasHauptfensterLiestPfade) {
    // All three calls use the same playable file, so only the window label can make the
    // difference; the last call shows that the file itself is accepted.
    const auto p = datei("c.mp4", std::string("\0\0\0\x18", 4) + "ftypisom");
    EXPECT_EQ(dokument_lesen({"kel-chat", 1}, p.string()).error(),
              "Diese Fensteraktion ist hier nicht verfügbar.");
    EXPECT_EQ(dokument_lesen({"verfassen-mcp-1", 1}, p.string()).error(),
              "Diese Fensteraktion ist hier nicht verfügbar.");
    EXPECT_TRUE(dokument_lesen({"main", 1}, p.string()));
}

}  // namespace
}  // namespace kelvo::shell
