#include "platform/testdata/testprozess.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "platform/testdata/testordner.hpp"

namespace kelvo::platform::test {
namespace {

// A peer's start is waited for without a bound, so what ends the wait must end it: the peer
// ready, or the peer gone without being ready (reaped, so that nothing is killed by a stale pid).
TEST(Startabwarten, EndetMitDemBereitenOderDemBeendetenKind) {
    Testordner t;
    const auto datei = t.pfad() / "bereit";
    const struct {
        const char* name;
        const char* skript;
        bool bereit;
    } faelle[] = {
        {"bereit, das Kind läuft weiter", "touch \"$1\"; exec sleep 600", true},
        {"bereit erst nach einer Weile", "sleep 0.3; touch \"$1\"; exec sleep 600", true},
        {"endet ohne bereit", "exit 3", false},
        {"endet nach einer Weile ohne bereit", "sleep 0.3; exit 0", false},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        std::filesystem::remove(datei);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::execl("/bin/sh", "sh", "-c", f.skript, "sh", datei.c_str(),
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        const bool bereit = start_abwarten(
            pid, [&] { return std::filesystem::exists(datei); }, f.name);
        EXPECT_EQ(bereit, f.bereit);
        if (bereit) {
            ::kill(pid, SIGKILL);
            EXPECT_EQ(::waitpid(pid, nullptr, 0), pid);
        } else {
            EXPECT_EQ(::waitpid(pid, nullptr, WNOHANG), -1);
            EXPECT_EQ(errno, ECHILD);
        }
    }
}

// A program that ends before it listens is not ready and leaves no process behind.
TEST(Startabwarten, EinProgrammDasVorDemHoerenEndetIstNichtBereit) {
    Testordner t;
    Testprozess p({"sh", "-c", "exit 1"}, {}, t.pfad() / "log", freier_port());
    EXPECT_FALSE(p.bereit());
}

}  // namespace
}  // namespace kelvo::platform::test
