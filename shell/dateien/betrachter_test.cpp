#include "shell/dateien/betrachter.hpp"

#include <sys/stat.h>

#include <fstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/testdata/testordner.hpp"

namespace kelvo::shell {
namespace {

namespace fs = std::filesystem;
using ::testing::StartsWith;

constexpr const char* kAndereFormate =
    "Die Datei ist kein MP4, WebM oder Ogg — andere Formate spielt die Anzeige nicht ab, dafür "
    "gibt "
    "es das Standardprogramm.";

std::vector<std::uint8_t> bytes(std::string_view s) { return {s.begin(), s.end()}; }

TEST(VideoTyp, AusDemKopf) {
    struct Fall {
        const char* name;
        std::string kopf;
        std::optional<std::string> typ;
    };
    const std::vector<Fall> faelle{
        {"isom", std::string("\0\0\0\x18", 4) + "ftypisom", "video/mp4"},
        {"QuickTime", std::string("\0\0\0\x14", 4) + "ftypqt  ", std::nullopt},
        {"WebM", "\x1A\x45\xDF\xA3", "video/webm"},
        {"Ogg", "OggS\0", "video/ogg"},
        {"drei Bytes", "\x1A\x45\xDF", std::nullopt},
        {"ftyp zu kurz", std::string("\0\0\0\x18", 4) + "ftypis", std::nullopt},
        {"Text", "Hallo Welt", std::nullopt},
    };
    for (const auto& f : faelle) EXPECT_EQ(video_typ_aus_kopf(bytes(f.kopf)), f.typ) << f.name;
}

class Betrachter : public ::testing::Test {
  protected:
    fs::path datei(const char* name, const std::string& inhalt) {
        std::ofstream(ordner / name, std::ios::binary) << inhalt;
        return ordner / name;
    }
    // A reader that shows text files, as the document readers will.
    Dokumentleser textleser{
        [](std::string_view n) { return n.ends_with(".txt") || ist_videoname(n); },
        [](std::string_view n,
           std::vector<std::uint8_t> b) -> std::expected<app::DateiansichtDto, std::string> {
            return app::AnsichtKlartext{
                std::string(n), app::KlartextInhalt{std::string(b.begin(), b.end()), "", {}}};
        }};
    platform::test::Testordner testordner;
    const fs::path ordner = testordner.pfad();
};

TEST_F(Betrachter, Videos) {
    EXPECT_EQ(pfad_ansicht_laden(datei("clip.MOV", std::string("\0\0\0\x14", 4) + "ftypqt  ...."))
                  .error(),
              kAndereFormate);
    EXPECT_EQ(pfad_ansicht_laden(datei("kurz.webm", "\x1A\x45\xDF")).error(), kAndereFormate);

    const auto p =
        datei("clip.mov", std::string("\0\0\0\x18", 4) + "ftypisom" + std::string(100, 'v'));
    const auto a = pfad_ansicht_laden(p);
    ASSERT_TRUE(a) << a.error();
    const auto* video = std::get_if<app::AnsichtVideo>(&*a);
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->name, "clip.mov");
    EXPECT_EQ(video->video.art, "video/mp4");
    EXPECT_EQ(video->video.daten, "");
    EXPECT_EQ(video->video.bytes, 112u);
    EXPECT_THAT(video->video.url, StartsWith("http://127.0.0.1:"));
    EXPECT_EQ(core::json::to_json(*a).substr(0, 30), R"({"art":"video","name":"clip.mo)");

    EXPECT_THAT(pfad_ansicht_laden(ordner / "fehlt.mp4").error(),
                StartsWith("„fehlt.mp4“ liess sich nicht lesen: "));
}

TEST_F(Betrachter, AndereDateien) {
    EXPECT_EQ(
        pfad_ansicht_laden(datei("a.txt", "hallo"), textleser).value(),
        app::DateiansichtDto(app::AnsichtKlartext{"a.txt", app::KlartextInhalt{"hallo", "", {}}}));
    // Without the document readers only videos are shown.
    EXPECT_EQ(pfad_ansicht_laden(datei("b.txt", "x")).error(),
              "„b.txt“ kann Fenra Kelvo nicht selbst anzeigen.");

    fs::create_directories(ordner / "x.txt");
    EXPECT_EQ(pfad_ansicht_laden(ordner / "x.txt", textleser).error(), "„x.txt“ ist keine Datei.");

    const auto gross = ordner / "gross.txt";
    {
        std::ofstream aus(gross, std::ios::binary);
        aus.seekp(static_cast<std::streamoff>(kBetrachterGrenze));
        aus.put('x');
    }
    EXPECT_EQ(pfad_ansicht_laden(gross, textleser).error(),
              "„gross.txt“ ist 64 MB gross — der Betrachter nimmt bis 64 MB.");
}

// A FIFO under a document's or a video's name would block the reading
// worker for good; it is refused at once.
TEST_F(Betrachter, FifoWirdNichtGelesen) {
    for (std::string name : {"rohr.txt", "rohr.mp4"}) {
        ASSERT_EQ(::mkfifo((ordner / name).c_str(), 0600), 0);
        EXPECT_EQ(pfad_ansicht_laden(ordner / name, textleser).error(),
                  "„" + name + "“ ist keine Datei.");
    }
}

TEST_F(Betrachter, NurDasHauptfensterLiestPfade) {
    const auto p = datei("c.mp4", std::string("\0\0\0\x18", 4) + "ftypisom");
    EXPECT_EQ(dokument_lesen({"kel-chat", 1}, p.string()).error(),
              "Diese Fensteraktion ist hier nicht verfügbar.");
    EXPECT_EQ(dokument_lesen({"verfassen-mcp-1", 1}, p.string()).error(),
              "Diese Fensteraktion ist hier nicht verfügbar.");
    EXPECT_TRUE(dokument_lesen({"main", 1}, p.string()));
}

}  // namespace
}  // namespace kelvo::shell
