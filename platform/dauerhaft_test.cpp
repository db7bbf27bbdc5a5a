#include "platform/dauerhaft.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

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
        EXPECT_EQ(p.schritte(), (std::vector<std::string>{"fsync a.json.neu",
                                                          "rename a.json.neu a.json", "fsync ."}));
    }
    EXPECT_EQ(dateiinhalt(t / "a.json"), "neu");
    struct stat info {};
    ASSERT_EQ(::stat((t / "a.json").c_str(), &info), 0);
    const mode_t maske = ::umask(0);
    ::umask(maske);
    EXPECT_EQ(info.st_mode & 0777, 0640u & ~maske);
    EXPECT_FALSE(fs::exists(t / "a.json.neu"));
}

// A temporary name that is a link is never written through; the target
// stays as it was and nothing is left behind.
TEST(Dauerhaft, FehlschlagLaesstDasZielStehen) {
    test::Testordner t;
    std::ofstream(t / "a.json") << "alt";
    std::ofstream(t / "fremd") << "fremd";
    fs::create_symlink(t / "fremd", t / "a.json.neu");
    auto r = datei_ersetzen(t / "a.json", "neu");
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(dateiinhalt(t / "a.json"), "alt");
    EXPECT_EQ(dateiinhalt(t / "fremd"), "fremd");

    // A directory in the way of the rename: the temporary file goes again.
    fs::remove(t / "a.json.neu");
    fs::create_directory(t / "ordner");
    std::ofstream(t / "ordner" / "x") << "x";
    EXPECT_FALSE(datei_ersetzen(t / "ordner", "neu").has_value());
    EXPECT_FALSE(fs::exists(t / "ordner.neu"));
    EXPECT_TRUE(fs::is_directory(t / "ordner"));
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

}  // namespace
}  // namespace kelvo::platform
