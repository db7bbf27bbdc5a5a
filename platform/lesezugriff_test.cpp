/*
 * Builds a data directory inside a temporary folder, surrounds it with links, a FIFO and a folder,
 * and checks how fremde_datei_oeffnen answers each of them.
 */
#include "platform/lesezugriff.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>

#include "platform/testdata/testordner.hpp"

namespace kelvo::platform {
namespace {

namespace fs = std::filesystem;
using A = LesezugriffFehler::Art;

// What a path from outside may lead to, and what opening it answers.
TEST(Lesezugriff, NurFremdeRegulaereDateien) {
    test::Testordner t;
    test::Umgebung umgebung;
    // Must come before the first opening: the refusals below hold only if data_dir() leads to the
    // TARVEX folder created here.
    umgebung.setzen("APPDATA", t.pfad().string());
    fs::create_directories(t / "TARVEX");
    std::ofstream(t / "TARVEX" / "tarvex.db") << "db";
    std::ofstream(t / "TARVEX" / "mitarbeiter.db-shm") << "shm";
    std::ofstream(t / "brief.txt") << "hallo";
    // A hard link shares device and inode with tarvex.db, so only the inode comparison can expose
    // it; the name looks harmless.
    fs::create_hard_link(t / "TARVEX" / "tarvex.db", t / "harmlos.txt");
    fs::create_symlink(t / "TARVEX" / "mitarbeiter.db-shm", t / "verweis.txt");
    // An opening that waited for a writer would hang the test here instead of failing it.
    ASSERT_EQ(::mkfifo((t / "rohr.txt").c_str(), 0600), 0);
    fs::create_directory(t / "ordner.txt");

    auto d = fremde_datei_oeffnen(t / "brief.txt");
    ASSERT_TRUE(d);
    // "hallo" has five bytes and no line end.
    EXPECT_EQ(d->groesse, 5u);
    EXPECT_GE(d->fd, 0);

    const struct {
        const char* name;
        A art;
    } faelle[] = {{"harmlos.txt", A::eigene_daten},      {"verweis.txt", A::eigene_daten},
                  {"TARVEX/tarvex.db", A::eigene_daten}, {"rohr.txt", A::keine_datei},
                  {"ordner.txt", A::keine_datei},        {"fehlt.txt", A::system}};
    for (const auto& f : faelle) {
        auto r = fremde_datei_oeffnen(t / f.name);
        ASSERT_FALSE(r) << f.name;
        EXPECT_EQ(r.error().art, f.art) << f.name;
    }
    EXPECT_EQ(fremde_datei_oeffnen(t / "fehlt.txt").error().fehlernummer, ENOENT);
}

}  // namespace
}  // namespace kelvo::platform
