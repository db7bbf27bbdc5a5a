/*
 * Runs the opening functions against temporary folders holding plain files, links, a fifo and
 * small database files, and checks which kind of error answers each refused path. The first test
 * passes full paths, the second passes names below an open folder descriptor, and the third mounts
 * a tmpfs there inside a forked child. In the second test `eigene_daten_erfassen` has to run once
 * the database file exists, because the later opens are compared with the devices and inodes it
 * took.
 */
#include "platform/nutzerdatei.hpp"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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
    // The hard link has a harmless name and is no symbolic link, but it shares the inode of
    // tarvex.db; only the comparison by device and inode can tell.
    fs::create_hard_link(t / "TARVEX" / "tarvex.db", t / "harmlos.txt");
    fs::create_symlink(t / "TARVEX" / "mitarbeiter.db-shm", t / "verweis.txt");
    // A plain open of a fifo for reading waits for a writer, and none comes here: without the
    // check beforehand this test would hang rather than fail.
    ASSERT_EQ(::mkfifo((t / "rohr.txt").c_str(), 0600), 0);
    fs::create_directory(t / "ordner.txt");

    auto d = nutzerdatei_oeffnen(t / "brief.txt", daten);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->groesse(), 5u);
    EXPECT_EQ(d->lesen().value_or(""), "hallo");
    // Reads from the start although `lesen` has already gone through the file; 99 is more than the
    // 5 bytes there and gives just those.
    EXPECT_EQ(d->anfang_lesen(3).value_or(""), "hal");
    EXPECT_EQ(d->anfang_lesen(99).value_or(""), "hallo");

    const struct {
        const char* name;
        A art;
    } faelle[] = {{"harmlos.txt", A::eigene_daten},
                  {"verweis.txt", A::eigene_daten},
                  {"TARVEX/tarvex.db", A::eigene_daten},
                  {"rohr.txt", A::keine_datei},
                  {"ordner.txt", A::ordner},
                  {"fehlt.txt", A::system}};
    for (const auto& f : faelle) {
        auto r = nutzerdatei_oeffnen(t / f.name, daten);
        ASSERT_FALSE(r) << f.name;
        EXPECT_EQ(r.error().art, f.art) << f.name;
    }
    EXPECT_EQ(nutzerdatei_oeffnen(t / "fehlt.txt", daten).error().fehlernummer, ENOENT);
}

// Below an open folder nothing leads out: no link, no "..", no mount, whatever the name says.
TEST(Nutzerdatei, UnterhalbEinesOrdners) {
    test::Testordner t;
    fs::create_directories(t / "w" / "sub");
    fs::create_directories(t / "draussen");
    std::ofstream(t / "w" / "sub" / "a.txt") << "drinnen";
    std::ofstream(t / "draussen" / "b.txt") << "draussen";
    fs::create_directory_symlink(t / "draussen", t / "w" / "l");
    fs::create_symlink(t / "draussen" / "b.txt", t / "w" / "b.txt");
    ASSERT_EQ(::mkfifo((t / "w" / "rohr.txt").c_str(), 0600), 0);
    const int wurzel = ::open((t / "w").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(wurzel, 0);
    fs::create_directories(t / "TARVEX");
    std::ofstream(t / "TARVEX" / "mitarbeiter.db") << "db";
    fs::create_hard_link(t / "TARVEX" / "mitarbeiter.db", t / "w" / "sub" / "kopie.db");
    const auto eigene = eigene_daten_erfassen(t / "TARVEX");
    auto gut = nutzerdatei_unterhalb_oeffnen(wurzel, "sub/a.txt", eigene);
    ASSERT_TRUE(gut);
    EXPECT_EQ(*gut->lesen(), "drinnen");
    // The place alone: the same file, checked alike, not open for reading.
    auto ort = nutzerort_unterhalb_pruefen(wurzel, "sub/a.txt", eigene);
    ASSERT_TRUE(ort);
    struct stat s {};
    ASSERT_EQ(::stat((t / "w" / "sub" / "a.txt").c_str(), &s), 0);
    EXPECT_EQ(ort->stand().st_ino, s.st_ino);
    EXPECT_EQ(ort->stand().st_size, s.st_size);
    // An O_PATH descriptor names the file but cannot read it, so EBADF proves that no reading
    // descriptor came back.
    char c = 0;
    EXPECT_EQ(::read(ort->fd(), &c, 1), -1);
    EXPECT_EQ(errno, EBADF);
    // Both functions must refuse each path alike. The link is once a folder on the way ("l/b.txt")
    // and once the last component ("b.txt"); kopie.db lies inside the folder and is refused for
    // its inode alone.
    const std::pair<std::string, A> faelle[] = {{"l/b.txt", A::verknuepfung},
                                                {"b.txt", A::verknuepfung},
                                                {"sub/../../draussen/b.txt", A::verknuepfung},
                                                {"rohr.txt", A::keine_datei},
                                                {"sub", A::ordner},
                                                {"fehlt.txt", A::system},
                                                {"sub/kopie.db", A::eigene_daten}};
    for (const auto& [pfad, art] : faelle) {
        auto r = nutzerdatei_unterhalb_oeffnen(wurzel, pfad, eigene);
        ASSERT_FALSE(r) << pfad;
        EXPECT_EQ(r.error().art, art) << pfad;
        auto o = nutzerort_unterhalb_pruefen(wurzel, pfad, eigene);
        ASSERT_FALSE(o) << pfad;
        EXPECT_EQ(o.error().art, art) << pfad;
    }
    EXPECT_EQ(darunter_oeffnen(wurzel, "l", O_PATH).error(), ELOOP);
    ::close(wurzel);
}

// A mount below the folder (a tmpfs in a namespace of our own) is not crossed.
TEST(Nutzerdatei, UnterhalbKeinFremdesDateisystem) {
    test::Testordner t;
    fs::create_directories(t / "w" / "m");
    const pid_t kind = ::fork();
    ASSERT_GE(kind, 0);
    if (kind == 0) {
        // Read before `unshare`: in the new user namespace the ids show as the overflow id until
        // the maps below are written.
        const auto uid = ::getuid();
        const auto gid = ::getgid();
        // A process may enter a user namespace only while it has a single thread, which the forked
        // child has. Status 77 tells the parent to skip.
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) ::_exit(77);
        // Without privileges the kernel accepts a gid_map only after setgroups is denied, so this
        // write comes first.
        std::ofstream("/proc/self/setgroups") << "deny";
        std::ofstream("/proc/self/uid_map") << "0 " << uid << " 1";
        std::ofstream("/proc/self/gid_map") << "0 " << gid << " 1";
        if (::mount("none", (t / "w" / "m").c_str(), "tmpfs", 0, nullptr) != 0) ::_exit(77);
        std::ofstream(t / "w" / "m" / "x.txt") << "fremd";
        const int wurzel = ::open((t / "w").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        auto r =
            nutzerdatei_unterhalb_oeffnen(wurzel, "m/x.txt", eigene_daten_erfassen(t / "TARVEX"));
        ::_exit(!r && r.error().art == A::verknuepfung ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(kind, &status, 0), kind);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no user namespace here";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace kelvo::platform
