#include "platform/dauerhaft.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "platform/testdata/dateiprotokoll.hpp"
#include "platform/testdata/testordner.hpp"

namespace kelvo::platform {
namespace {

namespace fs = std::filesystem;

using test::dateiinhalt;

// Data first, then the name, then the folder: after a power loss the file
// is either the old or the complete new one.
TEST(Dauerhaft, ErsetzenSchreibtSichertBenenntUmUndSichertDenOrdner) {
    test::Testordner t;
    std::ofstream(t / "a.json") << "alt";
    {
        test::Dateiprotokoll p(t.pfad());
        ASSERT_TRUE(datei_ersetzen(t / "a.json", "neu", 0640).has_value());
        EXPECT_EQ(p.schritte(),
                  (std::vector<std::string>{"fsync .kelvo-*.tmp", "rename .kelvo-*.tmp a.json",
                                            "fsync ."}));
    }
    EXPECT_EQ(dateiinhalt(t / "a.json"), "neu");
    struct stat info {};
    ASSERT_EQ(::stat((t / "a.json").c_str(), &info), 0);
    const mode_t maske = ::umask(0);
    ::umask(maske);
    EXPECT_EQ(info.st_mode & 0777, 0640u & ~maske);
    EXPECT_EQ(std::distance(fs::directory_iterator(t.pfad()), fs::directory_iterator()), 1);
}

// The temporary file is a new one of our own: a file or link of the old
// temporary form beside the target is neither truncated nor followed, and a
// link of the target's name is replaced, not written through.
TEST(Dauerhaft, ErsetzenSchreibtNieDurchEinenLinkOderInEineFremdeDatei) {
    test::Testordner t;
    std::ofstream(t / "notiz.txt.neu") << "eigene Notiz";
    std::ofstream(t / "fremd") << "fremd";
    fs::create_symlink(t / "fremd", t / "a.json.neu");
    fs::create_symlink(t / "fremd", t / "notiz.txt");
    ASSERT_TRUE(datei_ersetzen(t / "a.json", "neu").has_value());
    ASSERT_TRUE(datei_ersetzen(t / "notiz.txt", "neu").has_value());
    EXPECT_EQ(dateiinhalt(t / "a.json"), "neu");
    EXPECT_EQ(dateiinhalt(t / "notiz.txt.neu"), "eigene Notiz");
    EXPECT_EQ(dateiinhalt(t / "fremd"), "fremd");
    EXPECT_TRUE(fs::is_symlink(t / "a.json.neu"));
    EXPECT_FALSE(fs::is_symlink(t / "notiz.txt"));
    EXPECT_EQ(dateiinhalt(t / "notiz.txt"), "neu");
}

// A new file never replaces what holds its name, also a file or link that appeared after any
// look of the caller: the move itself refuses, and no temporary file stays behind.
TEST(Dauerhaft, NeuAnlegenErsetztNichts) {
    test::Testordner t;
    auto ordner = OffenerOrdner::oeffnen(t.pfad());
    ASSERT_TRUE(ordner);
    std::ofstream(t / "da.txt") << "erste";
    fs::create_symlink(t / "nirgends", t / "link.txt");
    for (const char* name : {"da.txt", "link.txt"}) {
        auto r = datei_neu_anlegen(*ordner, name, "zweite");
        ASSERT_TRUE(r.has_value()) << name;
        EXPECT_FALSE(*r) << name;
    }
    EXPECT_EQ(dateiinhalt(t / "da.txt"), "erste");
    EXPECT_FALSE(fs::exists(t / "nirgends"));
    auto neu = datei_neu_anlegen(*ordner, "neu.txt", "dritte", 0640);
    ASSERT_TRUE(neu.has_value());
    EXPECT_TRUE(*neu);
    EXPECT_EQ(dateiinhalt(t / "neu.txt"), "dritte");
    EXPECT_EQ(std::distance(fs::directory_iterator(t.pfad()), fs::directory_iterator()), 3);
    EXPECT_FALSE(datei_neu_anlegen(*ordner, "a/b", "x").has_value());
}

// The folder is opened once: a folder swapped for a link after that still
// gets the file, and the link's target gets nothing.
TEST(Dauerhaft, ErsetzenBleibtImEinmalGeoeffnetenOrdner) {
    test::Testordner t;
    fs::create_directory(t / "ziel");
    fs::create_directory(t / "anderswo");
    auto ordner = OffenerOrdner::oeffnen(t / "ziel", OffenerOrdner::Verweis::nicht_folgen);
    ASSERT_TRUE(ordner.has_value());
    fs::rename(t / "ziel", t / "weg");
    fs::create_directory_symlink(t / "anderswo", t / "ziel");
    ASSERT_TRUE(datei_ersetzen(*ordner, "a.txt", "x").has_value());
    EXPECT_EQ(dateiinhalt(t / "weg" / "a.txt"), "x");
    EXPECT_FALSE(fs::exists(t / "anderswo" / "a.txt"));
    EXPECT_FALSE(OffenerOrdner::oeffnen(t / "ziel", OffenerOrdner::Verweis::nicht_folgen));
    EXPECT_TRUE(OffenerOrdner::oeffnen(t / "ziel"));
    for (const char* name : {"", ".", "..", "a/b"})
        EXPECT_FALSE(datei_ersetzen(*ordner, name, "x").has_value()) << name;
}

// A directory in the way of the rename: the target stays and the temporary
// file goes again.
TEST(Dauerhaft, FehlschlagLaesstDasZielStehen) {
    test::Testordner t;
    fs::create_directory(t / "ordner");
    std::ofstream(t / "ordner" / "x") << "x";
    EXPECT_FALSE(datei_ersetzen(t / "ordner", "neu").has_value());
    EXPECT_TRUE(fs::is_directory(t / "ordner"));
    EXPECT_EQ(std::distance(fs::directory_iterator(t.pfad()), fs::directory_iterator()), 1);
}

TEST(Dauerhaft, EntfernenSichertDenOrdner) {
    test::Testordner t;
    std::ofstream(t / "marke") << "1";
    test::Dateiprotokoll p(t.pfad());
    ASSERT_TRUE(dauerhaft_entfernen(t / "marke").has_value());
    ASSERT_TRUE(dauerhaft_entfernen(t / "marke").has_value()) << "fehlt schon: kein Fehler";
    EXPECT_EQ(p.schritte(), (std::vector<std::string>{"unlink marke", "fsync ."}));
    EXPECT_FALSE(dauerhaft_umbenennen(t / "fehlt", t / "ziel").has_value());
}

// Paths beneath a folder stay beneath it: a link anywhere on the way, "..", or an absolute path
// is refused, whatever the path looks like as text; plain names open and folders are created.
TEST(Dauerhaft, UnterhalbBleibtImOrdnerUndFolgtKeinemLink) {
    test::Testordner t;
    fs::create_directories(t / "ziel");
    fs::create_directories(t / "aussen");
    fs::create_directory_symlink(t / "aussen", t / "ziel" / "link");
    std::ofstream(t / "aussen" / "x") << "fremd";
    auto ordner = OffenerOrdner::oeffnen(t / "ziel");
    ASSERT_TRUE(ordner.has_value());

    const struct {
        const char* pfad;
        bool erlaubt;
    } faelle[] = {
        {"neu.txt", true}, {"link/x", false},      {"../aussen/x", false},
        {"link", false},   {"/etc/passwd", false}, {"a/../../aussen/x", false},
    };
    for (const auto& f : faelle) {
        auto fd = unterhalb_oeffnen(*ordner, f.pfad, O_WRONLY | O_CREAT | O_NOFOLLOW);
        EXPECT_EQ(fd.has_value(), f.erlaubt) << f.pfad;
        if (fd) ::close(*fd);
    }
    EXPECT_EQ(dateiinhalt(t / "aussen" / "x"), "fremd");

    auto tief = unterhalb_ordner_anlegen(*ordner, "a/b/c");
    ASSERT_TRUE(tief.has_value());
    EXPECT_TRUE(fs::is_directory(t / "ziel" / "a" / "b" / "c"));
    EXPECT_FALSE(unterhalb_ordner_anlegen(*ordner, "link/tiefer").has_value());
    EXPECT_FALSE(fs::exists(t / "aussen" / "tiefer"));
}

}  // namespace
}  // namespace kelvo::platform
