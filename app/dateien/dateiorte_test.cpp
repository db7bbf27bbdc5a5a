/*
 * Exercises the helpers on real files in a test folder and on a lock that is poisoned on purpose.
 * Both the accepted and the refused inputs are covered.
 */
#include "app/dateien/dateiorte.hpp"

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/testdata/testordner.hpp"

namespace kelvo::app {
namespace {

namespace fs = std::filesystem;

class DateiorteTest : public ::testing::Test {
  protected:
    void SetUp() override { fs::create_directories(ordner / "Dokumente"); }
    // Must be declared before `ordner`, which is initialised from it; members are built in the
    // order of their declaration.
    platform::test::Testordner testordner;
    const fs::path ordner = testordner.pfad();
};

TEST_F(DateiorteTest, NurVorhandeneOrdnerInAufrufreihe) {
    fs::create_directory_symlink(ordner / "Dokumente", ordner / "verweis");
    std::ofstream(ordner / "datei.txt") << "x";

    std::vector<DateiortDto> orte;
    dateiort_anfuegen(orte, "OneDrive", ordner / "OneDrive");
    dateiort_anfuegen(orte, "Dokumente", ordner / "Dokumente");
    dateiort_anfuegen(orte, "Datei", ordner / "datei.txt");
    dateiort_anfuegen(orte, "Verweis", ordner / "verweis");
    // The link is listed under its own path, not its target's, while the missing folder and the
    // plain file leave no entry.
    EXPECT_EQ(orte, (std::vector<DateiortDto>{{"Dokumente", (ordner / "Dokumente").string(), false},
                                              {"Verweis", (ordner / "verweis").string(), false}}));
}

TEST_F(DateiorteTest, ProtokollText) {
    std::ofstream(ordner / "gut.log", std::ios::binary) << "00:00:00.000\tstart\t0\tä\n";
    // The bytes 0xFF and 0xFE never occur in UTF-8.
    std::ofstream(ordner / "schlecht.log", std::ios::binary) << "abc\xff\xfe";
    EXPECT_EQ(protokoll_text_lesen(ordner / "gut.log"), "00:00:00.000\tstart\t0\tä\n");
    EXPECT_EQ(protokoll_text_lesen(ordner / "schlecht.log"), std::nullopt);
    EXPECT_EQ(protokoll_text_lesen(ordner / "fehlt.log"), std::nullopt);
}

TEST(ModellFlagge, VergiftetHeisstNein) {
    core::Gesperrt<bool> flagge;
    EXPECT_FALSE(modell_verfuegbar(flagge));
    **flagge.sperren() = true;
    EXPECT_TRUE(modell_verfuegbar(flagge));
    // The flag is true at this point, so the false that follows can only come from the poisoning.
    flagge.sperren()->vergiften();
    EXPECT_FALSE(modell_verfuegbar(flagge));
}

}  // namespace
}  // namespace kelvo::app
