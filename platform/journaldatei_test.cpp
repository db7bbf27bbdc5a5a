#include "platform/journaldatei.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/testdata/dateiprotokoll.hpp"
#include "platform/testdata/testordner.hpp"

namespace kelvo::platform {
namespace {

namespace fs = std::filesystem;

// The entry is on the device, and so is its name, before anything is sent;
// it is written under a temporary name first, so that a power loss never
// leaves an empty entry under the journal's name.
TEST(Journaldatei, AnlegenSichertDateiUndOrdner) {
    test::Testordner t;
    {
        test::Dateiprotokoll p(t.pfad());
        auto r = journaldatei_anlegen(t / "j", "begonnen");
        ASSERT_TRUE(r.has_value());
        EXPECT_TRUE(*r);
        EXPECT_EQ(p.schritte(), (std::vector<std::string>{"fsync .kelvo-*.tmp",
                                                          "rename .kelvo-*.tmp j", "fsync ."}));
    }
    EXPECT_EQ(test::dateiinhalt(t / "j"), "begonnen");
    // A second attempt finds it and changes nothing.
    auto zweiter = journaldatei_anlegen(t / "j", "anders");
    ASSERT_TRUE(zweiter.has_value());
    EXPECT_FALSE(*zweiter);
    EXPECT_EQ(test::dateiinhalt(t / "j"), "begonnen");
}

TEST(Journaldatei, UeberschreibenGehtUeberEineFrischeDatei) {
    test::Testordner t;
    std::ofstream(t / "j") << "begonnen";
    {
        test::Dateiprotokoll p(t.pfad());
        ASSERT_TRUE(journaldatei_ueberschreiben(t / "j", "fertig:").has_value());
        const auto s = p.schritte();
        ASSERT_EQ(s.size(), 3u);
        EXPECT_TRUE(s[0].starts_with("fsync j.") && s[0].ends_with(".neu")) << s[0];
        EXPECT_TRUE(s[1].starts_with("rename j.") && s[1].ends_with(".neu j")) << s[1];
        EXPECT_EQ(s[2], "fsync .");
    }
    EXPECT_EQ(test::dateiinhalt(t / "j"), "fertig:");
    EXPECT_EQ(std::distance(fs::directory_iterator(t.pfad()), fs::directory_iterator{}), 1);
}

TEST(Journaldatei, FehlerLassenNichtsZurueck) {
    test::Testordner t;
    // No entry to replace.
    EXPECT_FALSE(journaldatei_ueberschreiben(t / "fehlt", "x").has_value());
    // A folder in its place.
    fs::create_directory(t / "ordner");
    EXPECT_FALSE(journaldatei_ueberschreiben(t / "ordner", "x").has_value());
    EXPECT_EQ(std::distance(fs::directory_iterator(t.pfad()), fs::directory_iterator{}), 1);
    // A link is never followed.
    std::ofstream(t / "fremd") << "fremd";
    fs::create_symlink(t / "fremd", t / "link");
    EXPECT_FALSE(journaldatei_anlegen(t / "link", "x").value_or(true));
    EXPECT_FALSE(journaldatei_lesen(t / "link").has_value());
    EXPECT_EQ(test::dateiinhalt(t / "fremd"), "fremd");
}

TEST(Journaldatei, LesenUnterscheidetFehlendVonLeer) {
    test::Testordner t;
    EXPECT_EQ(journaldatei_lesen(t / "j").value(), std::nullopt);
    std::ofstream(t / "j") << "";
    EXPECT_EQ(journaldatei_lesen(t / "j").value(), std::optional<std::string>(""));
    ASSERT_TRUE(journalordner_sichern(t / "a" / "b").has_value());
    EXPECT_TRUE(fs::is_directory(t / "a" / "b"));
}

}  // namespace
}  // namespace kelvo::platform
