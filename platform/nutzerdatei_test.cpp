#include "platform/nutzerdatei.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>

#include "platform/testdata/testordner.hpp"

namespace kelvo::platform {
namespace {

namespace fs = std::filesystem;
using A = NutzerdateiFehler::Art;

// What a path from outside may lead to, and what opening it answers.
TEST(Nutzerdatei, NurFremdeRegulaereDateien) {
    test::Testordner t;
    const auto daten = t / "TARVEX";
    fs::create_directories(daten);
    std::ofstream(t / "TARVEX" / "tarvex.db") << "db";
    std::ofstream(t / "TARVEX" / "mitarbeiter.db-shm") << "shm";
    std::ofstream(t / "brief.txt") << "hallo";
    fs::create_hard_link(t / "TARVEX" / "tarvex.db", t / "harmlos.txt");
    fs::create_symlink(t / "TARVEX" / "mitarbeiter.db-shm", t / "verweis.txt");
    ASSERT_EQ(::mkfifo((t / "rohr.txt").c_str(), 0600), 0);
    fs::create_directory(t / "ordner.txt");

    auto d = nutzerdatei_oeffnen(t / "brief.txt", daten);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->groesse(), 5u);
    EXPECT_EQ(d->lesen().value_or(""), "hallo");
    EXPECT_EQ(d->anfang_lesen(3).value_or(""), "hal");
    EXPECT_EQ(d->anfang_lesen(99).value_or(""), "hallo");

    const struct {
        const char* name;
        A art;
    } faelle[] = {{"harmlos.txt", A::eigene_daten},      {"verweis.txt", A::eigene_daten},
                  {"TARVEX/tarvex.db", A::eigene_daten}, {"rohr.txt", A::keine_datei},
                  {"ordner.txt", A::ordner},             {"fehlt.txt", A::system}};
    for (const auto& f : faelle) {
        auto r = nutzerdatei_oeffnen(t / f.name, daten);
        ASSERT_FALSE(r) << f.name;
        EXPECT_EQ(r.error().art, f.art) << f.name;
    }
    EXPECT_EQ(nutzerdatei_oeffnen(t / "fehlt.txt", daten).error().fehlernummer, ENOENT);
}

}  // namespace
}  // namespace kelvo::platform
