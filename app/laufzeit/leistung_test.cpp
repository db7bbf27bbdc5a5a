/*
 * Tests the line format, the rotation at the size limit, counting without a file, whole lines
 * under concurrent writers and the growing stall maximum. The tests that write files share a
 * fixture with a temporary directory and close the log afterwards, since its state is one object
 * for the whole process. That closing does not reset the counters.
 */
#include "app/laufzeit/leistung.hpp"

#include <fstream>
#include <regex>
#include <sstream>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/testdata/testordner.hpp"

namespace kelvo::app {
namespace {

namespace fs = std::filesystem;

class LogOrdner : public ::testing::Test {
  protected:
    void TearDown() override { detail::perf_log_schliessen(); }
    std::string lesen(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    platform::test::Testordner testordner;
    // Must be declared after `testordner`, because members are initialised in declaration order
    // and this one reads it.
    const fs::path ordner = testordner.pfad();
};

TEST(PerfLogZeile, Uhrzeit) {
    struct Fall {
        const char* name;
        std::int64_t ms;
        const char* zeit;
    };
    // 86'400'000 ms is exactly one day, so hour 24 wraps to 0; the negative time is clamped to
    // zero.
    const std::vector<Fall> faelle{
        {"Epoche", 0, "00:00:00.000"},
        {"Beispiel", 25'509'042, "07:05:09.042"},
        {"letzte ms des Tages", 86'399'999, "23:59:59.999"},
        {"naechster Tag", 86'400'000, "00:00:00.000"},
        {"spaeteres Jahr", 1'700'000'000'123, "22:13:20.123"},
        {"vor 1970", -5, "00:00:00.000"},
    };
    for (const auto& f : faelle) {
        EXPECT_EQ(perf_log_zeile(f.ms, "marke", 7, "a b"),
                  std::string(f.zeit) + "\tmarke\t7\ta b\n")
            << f.name;
    }
}

TEST_F(LogOrdner, StartZeileImFormat) {
    perf_log_open(ordner);
    const auto inhalt = lesen(ordner / "leistung.log");
    // The time comes from the real clock, so only its shape is checked. regex_match covers the
    // whole text and so also proves that there is just one line.
    EXPECT_TRUE(std::regex_match(
        inhalt, std::regex("[0-2][0-9]:[0-5][0-9]:[0-5][0-9]\\.[0-9]{3}\tstart\t0\tFenra Kelvo "
                           "0\\.4\\.15\n")))
        << inhalt;
    EXPECT_EQ(perf_log_pfad(), ordner / "leistung.log");
}

TEST_F(LogOrdner, RotationAbVierMiB) {
    struct Fall {
        const char* name;
        std::size_t groesse;
        bool gedreht;
    };
    // The sizes lie one byte apart because the limit itself already rotates.
    const std::vector<Fall> faelle{{"knapp darunter", 4'194'303, false},
                                   {"genau 4 MiB", 4'194'304, true}};
    for (const auto& f : faelle) {
        fs::remove(ordner / "leistung.log.alt");
        std::ofstream(ordner / "leistung.log", std::ios::binary) << std::string(f.groesse, 'x');
        // The old ".alt" file holds three bytes, so its later size tells whether the rotation
        // replaced it.
        std::ofstream(ordner / "leistung.log.alt", std::ios::binary) << "alt";
        perf_log_open(ordner);
        const auto neu = lesen(ordner / "leistung.log");
        const auto alt = lesen(ordner / "leistung.log.alt");
        if (f.gedreht) {
            EXPECT_EQ(alt.size(), f.groesse) << f.name;
            EXPECT_NE(neu.find("\tstart\t"), std::string::npos) << f.name;
            // The start entry contains no 'x', so finding one would mean that old content stayed
            // in the new file.
            EXPECT_EQ(neu.find('x'), std::string::npos) << f.name;
        } else {
            EXPECT_EQ(alt, "alt") << f.name;
            EXPECT_EQ(neu.substr(0, f.groesse), std::string(f.groesse, 'x')) << f.name;
            // Searching from `f.groesse` on shows that the entry was appended behind the old
            // content.
            EXPECT_NE(neu.find("\tstart\t", f.groesse), std::string::npos) << f.name;
        }
    }
}

TEST_F(LogOrdner, OhneSchreibbaresVerzeichnisZaehltWeiter) {
    const auto fehlt = ordner / "gibt-es-nicht";
    const auto vorher = perf_log_eintraege();
    perf_log_open(fehlt);
    perf_log_entry("kommando", 60, "suche");
    EXPECT_EQ(perf_log_pfad(), fehlt / "leistung.log");
    // The counter runs for the whole process, hence the comparison with `vorher`. The two entries
    // are "start" from perf_log_open and the one above.
    EXPECT_EQ(perf_log_eintraege(), vorher + 2);
    EXPECT_FALSE(fs::exists(fehlt));
}

TEST_F(LogOrdner, ZeilenVielerFaedenBleibenGanz) {
    perf_log_open(ordner);
    std::vector<std::thread> faeden;
    for (int f = 0; f < 8; ++f) {
        // `f` is captured by value because the loop changes it while the threads run.
        faeden.emplace_back([f] {
            for (int i = 0; i < 200; ++i)
                perf_log_entry("warten", static_cast<std::uint64_t>(i),
                               std::string(100 + f, static_cast<char>('a' + f)));
        });
    }
    for (auto& t : faeden) t.join();
    std::istringstream in(lesen(ordner / "leistung.log"));
    std::string zeile;
    int zeilen = 0;
    // Each thread repeats a letter of its own 100 to 107 times. The back reference \2 demands one
    // letter throughout, so a line mixed from two threads does not match.
    const std::regex form(
        "[0-9:.]{12}\t(start\t0\tFenra Kelvo 0\\.4\\.15|warten\t[0-9]+\t([a-h])\\2*)");
    while (std::getline(in, zeile)) {
        ++zeilen;
        EXPECT_TRUE(std::regex_match(zeile, form)) << zeile;
    }
    EXPECT_EQ(zeilen, 1 + 8 * 200);
}

TEST(LaengsteBlockade, WaechstNur) {
    perf_log_blockade_melden(300);
    // 120 is below the current maximum, so nothing is exchanged and 300 stays.
    perf_log_blockade_melden(120);
    EXPECT_EQ(perf_log_laengste_blockade(), 300u);
    perf_log_blockade_melden(1'200);
    EXPECT_EQ(perf_log_laengste_blockade(), 1'200u);
}

}  // namespace
}  // namespace kelvo::app
