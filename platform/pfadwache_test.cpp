#include "platform/pfadwache.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "platform/testdata/testordner.hpp"

namespace kelvo::platform {
namespace {

namespace fs = std::filesystem;

// A plugin root with one plugin as the installation leaves it, above it one more folder, and a
// watch on its two files that counts how often it had to ask the full check.
struct Wache {
    test::Testordner o;
    fs::path oben = fs::canonical(o.pfad()) / "daten";
    fs::path ordner = oben / "plugins" / "bank";
    fs::path aktuell = ordner / "aktuell.txt";
    fs::path manifest = ordner / "1.0.0" / "plugin.json";
    Pfadwache wache;
    std::size_t gruppe = 0;
    int gefragt = 0;

    Wache() {
        anlegen(oben);
        gruppe = wache.gruppe({aktuell.string(), manifest.string()});
    }
    void anlegen(const fs::path& wo) const {
        const auto o = wo / fs::relative(ordner, oben);
        fs::create_directories(o / "1.0.0");
        test::datei_schreiben(o / "aktuell.txt", "1.0.0\n");
        test::datei_schreiben(o / "1.0.0" / "plugin.json", R"({"kennung":"bank"})");
    }
    // The number of full checks this call needed.
    int fragen() {
        const int vorher = gefragt;
        EXPECT_TRUE(wache.unveraendert(gruppe, [&] { return ++gefragt, true; }));
        return gefragt - vorher;
    }
};

// Each change of a file, of its folder's entries or of a folder on the way makes the next call
// ask the full check; a change beside the way does not.
TEST(Pfadwache, JedeAenderungAmWegFragtBeimNaechstenAufruf) {
    // Moved aside and the tree written anew in its place; nothing of the old files is read, which
    // would be an event of its own.
    const auto neu_an_seine_stelle = [](Wache& w, const fs::path& p) {
        fs::rename(p, p.string() + ".alt");
        w.anlegen(w.oben);
    };
    struct Fall {
        const char* was;
        std::function<void(Wache&)> aendern;
        bool fragt = true;
    };
    const Fall faelle[] = {
        {"plugin.json beschrieben", [](Wache& w) { test::datei_schreiben(w.manifest, "{}"); }},
        {"plugin.json: Zeiten gesetzt",
         [](Wache& w) { ASSERT_EQ(::utimensat(AT_FDCWD, w.manifest.c_str(), nullptr, 0), 0); }},
        {"plugin.json durch Umbenennen ersetzt",
         [](Wache& w) {
             test::datei_schreiben(w.manifest.string() + ".neu", "{}");
             fs::rename(w.manifest.string() + ".neu", w.manifest);
         }},
        {"aktuell.txt beschrieben", [](Wache& w) { test::datei_schreiben(w.aktuell, "2.0.0\n"); }},
        {"plugin.json nur zum Schreiben geöffnet",
         [](Wache& w) { ::close(::open(w.manifest.c_str(), O_WRONLY)); }},
        {"ein Eintrag im Fassungsordner dazu",
         [](Wache& w) { test::datei_schreiben(w.manifest.parent_path() / "x", ""); }},
        {"eine zweite Fassung im Pluginordner",
         [](Wache& w) { fs::create_directory(w.ordner / "2.0.0"); }},
        {"Pluginordner umbenannt, ein neuer an seiner Stelle",
         [&](Wache& w) { neu_an_seine_stelle(w, w.ordner); }},
        {"Ordner über der Pluginwurzel umbenannt, ein neuer an seiner Stelle",
         [&](Wache& w) { neu_an_seine_stelle(w, w.oben); }},
        {"Ordner über der Pluginwurzel gegen einen anderen getauscht",
         [](Wache& w) {
             w.anlegen(w.oben.string() + ".b");
             ASSERT_EQ(::renameat2(AT_FDCWD, w.oben.c_str(), AT_FDCWD,
                                   (w.oben.string() + ".b").c_str(), RENAME_EXCHANGE),
                       0);
         }},
        {"Ordner über der Pluginwurzel: Rechte geändert",
         [](Wache& w) { fs::permissions(w.oben, fs::perms::owner_all); }},
        {"plugin.json über einen harten Verweis beschrieben",
         [](Wache& w) {
             const auto verweis = w.o / "verweis";
             fs::create_hard_link(w.manifest, verweis);
             test::datei_schreiben(verweis, "{}");
         }},
        {"neben dem Weg: ein anderes Plugin und eine Datei über der Wurzel",
         [](Wache& w) {
             fs::create_directories(w.ordner.parent_path() / "anders" / "1.0.0");
             test::datei_schreiben(w.oben / "tarvex.db", "");
             ASSERT_EQ(::utimensat(AT_FDCWD, (w.oben / "tarvex.db").c_str(), nullptr, 0), 0);
         },
         false},
    };
    for (const auto& fall : faelle) {
        SCOPED_TRACE(fall.was);
        Wache w;
        EXPECT_EQ(w.fragen(), 2);  // before and after the watches are set
        EXPECT_EQ(w.fragen(), 0);
        fall.aendern(w);
        EXPECT_EQ(w.fragen() > 0, fall.fragt);
    }
}

// A watch set again after a harmless event sees the next change as the first one did.
TEST(Pfadwache, NachEinemEreignisWiederScharf) {
    Wache w;
    EXPECT_EQ(w.fragen(), 2);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(w.fragen(), 0);
    ::close(::open(w.manifest.c_str(), O_RDONLY));  // a reader: an open is an event
    EXPECT_EQ(w.fragen(), 2);
    EXPECT_EQ(w.fragen(), 0);
    fs::rename(w.ordner, w.ordner.string() + ".alt");
    fs::create_directory_symlink(w.ordner.string() + ".alt", w.ordner);
    EXPECT_EQ(w.fragen(), 1);
    // A link on the way is never watched: every call asks.
    for (int i = 0; i < 100; ++i) ASSERT_EQ(w.fragen(), 1);
}

// What no event would show is left to the full check on every call: a file mapped for writing
// before the watch was set (a write through it makes no event), a path that is not absolute.
TEST(Pfadwache, OhneEreignisseFragtJederAufruf) {
    {
        Wache w;
        const int fd = ::open(w.manifest.c_str(), O_RDWR);
        ASSERT_GE(fd, 0);
        void* abbild = ::mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        ASSERT_NE(abbild, MAP_FAILED);
        ::close(fd);
        for (int i = 0; i < 100; ++i) ASSERT_GE(w.fragen(), 1);
        static_cast<char*>(abbild)[2] = 'X';
        EXPECT_GE(w.fragen(), 1);
        ::munmap(abbild, 4096);
    }
    {
        test::Testordner o;
        test::datei_schreiben(o / "plugin.json", "{}");
        const auto relativ = fs::relative(o / "plugin.json", fs::current_path());
        Pfadwache wache;
        const auto g = wache.gruppe({relativ.string()});
        int gefragt = 0;
        for (int i = 0; i < 100; ++i)
            ASSERT_TRUE(wache.unveraendert(g, [&] { return ++gefragt, true; }));
        EXPECT_EQ(gefragt, 100);
    }
}

// A mount over a folder on the way makes no inotify event; the mount table is watched for it.
TEST(Pfadwache, EinhaengenAufDemWegFragt) {
    if (::geteuid() != 0 || ::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        GTEST_SKIP() << "kein eigener Mount-Namensraum";
    Wache w;
    const auto anderer = w.o / "anderer";
    fs::copy(w.ordner, anderer, fs::copy_options::recursive);
    EXPECT_EQ(w.fragen(), 2);
    EXPECT_EQ(w.fragen(), 0);
    ASSERT_EQ(::mount(anderer.c_str(), w.ordner.c_str(), nullptr, MS_BIND, nullptr), 0);
    EXPECT_GE(w.fragen(), 1);
    ASSERT_EQ(::umount2(w.ordner.c_str(), MNT_DETACH), 0);
}

}  // namespace
}  // namespace kelvo::platform
