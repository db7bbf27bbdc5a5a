/*
 * Checks the lock against a second descriptor in this process, against the flock tool in another
 * process, and on paths that must not open. Each test works in its own fresh folder, and signal
 * files there tell both processes when the lock is taken and when to release it.
 */
#include "platform/sperrdatei.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/testdata/abwarten.hpp"

namespace kelvo::platform {
namespace {

namespace fs = std::filesystem;

struct Ordner {
    fs::path pfad = fs::temp_directory_path() / ("kelvo_sperre_" + std::to_string(::getpid()));
    Ordner() {
        fs::remove_all(pfad);
        fs::create_directories(pfad);
    }
    ~Ordner() { fs::remove_all(pfad); }
};

TEST(Sperrdatei, ZweiHalterSchliessenSichAusBisDerErsteGeht) {
    Ordner o;
    const auto datei = o.pfad / "x.lock";
    auto erste = Sperrdatei::oeffnen(datei);
    ASSERT_TRUE(erste) << erste.error();
    struct stat st {};
    ASSERT_EQ(::stat(datei.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_TRUE(erste->versuchen());

    auto zweite = Sperrdatei::oeffnen(datei);
    ASSERT_TRUE(zweite);
    EXPECT_FALSE(zweite->versuchen());
    { auto weg = std::move(*erste); }
    // The lock moved into `weg` and went with it at the end of that block, although `erste` itself
    // still exists.
    EXPECT_TRUE(zweite->versuchen());
}

TEST(Sperrdatei, EinAndererProzessMitFlockHaeltSie) {
    Ordner o;
    const auto datei = o.pfad / "y.lock";
    const auto gehalten = o.pfad / "gehalten";
    const auto los = o.pfad / "los";
    // util-linux flock holds the file in another process until it is told to let go.
    const std::string befehl = "flock -n '" + datei.string() + "' sh -c 'touch \"" +
                               gehalten.string() + "\"; while [ ! -e \"" + los.string() +
                               "\" ]; do sleep 0.02; done' &";
    // The trailing & lets the shell return at once, so 0 does not yet mean the lock is taken; the
    // wait for `gehalten` does.
    ASSERT_EQ(std::system(befehl.c_str()), 0);
    core::test::abwarten_bis([&] { return fs::exists(gehalten); }, "die Sperre von flock",
                             std::chrono::milliseconds(10));
    auto s = Sperrdatei::oeffnen(datei);
    ASSERT_TRUE(s);
    EXPECT_FALSE(s->versuchen());
    std::FILE* f = std::fopen(los.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    // The other process looks for `los` only every 0.02 s, so the attempt is repeated until one
    // succeeds.
    core::test::abwarten_bis([&] { return s->versuchen(); }, "die von flock freigegebene Sperre",
                             std::chrono::milliseconds(10));
}

TEST(Sperrdatei, SymbolischerVerweisWirdAbgelehnt) {
    Ordner o;
    fs::create_symlink(o.pfad / "ziel", o.pfad / "link.lock");
    EXPECT_FALSE(Sperrdatei::oeffnen(o.pfad / "link.lock"));
    // Had the open followed the dangling link, O_CREAT would have created `ziel`.
    EXPECT_FALSE(fs::exists(o.pfad / "ziel"));
    // O_CREAT makes the file but not its missing folder.
    EXPECT_FALSE(Sperrdatei::oeffnen(o.pfad / "fehlt" / "z.lock"));
}

}  // namespace
}  // namespace kelvo::platform
