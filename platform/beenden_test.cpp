#include "platform/beenden.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/fenster/fenster_schleife.hpp"
#include "platform/testdata/kindumgebung.hpp"
#include "platform/testdata/testordner.hpp"

namespace kelvo::platform {
namespace {

// Forks a child that runs `kind` and answers its exit status after the
// signal, sent once the child has written its ready file.
int nach_signal(int signal, const std::function<void(const std::filesystem::path&)>& kind) {
    test::Testordner t;
    const auto bereit = t.pfad() / "bereit";
    const pid_t pid = ::fork();
    if (pid == 0) {
        kind(bereit);
        std::_Exit(1);
    }
    while (!std::filesystem::exists(bereit))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ::kill(pid, signal);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
}

// Either signal asks for the end instead of killing the process: the owner's
// function runs, running work sees the request and the owner shuts down in
// order.
TEST(Signalwache, SignalBeendetGeordnet) {
    for (int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        const int status = nach_signal(signal, [](const std::filesystem::path& bereit) {
            std::mutex m;
            std::condition_variable cv;
            bool gerufen = false;
            {
                Signalwache wache([&] {
                    std::lock_guard l(m);
                    gerufen = true;
                    cv.notify_all();
                });
                std::ofstream(bereit) << "1";
                std::unique_lock l(m);
                cv.wait(l, [&] { return gerufen; });
            }
            std::_Exit(beenden_angefordert() && beenden_seit().has_value() ? 7 : 2);
        });
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), 7);
    }
}

// Work that never ends (a server that hangs) cannot hold the end up past
// the wache's bound: the process then ends at once.
TEST(Signalwache, HaengendeArbeitEndetNachDerFrist) {
    const int status = nach_signal(SIGTERM, [](const std::filesystem::path& bereit) {
        Signalwache wache([] {}, std::chrono::milliseconds(200));
        std::ofstream(bereit) << "1";
        for (;;) ::pause();
    });
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM);
}

// The child's half of the next test: the program's end, with the signal taken
// before the UI loop runs. Only run when the parent starts this program again.
TEST(SignalVorDerSchleifeKind, EndetMitDerSchleife) {
    const char* bereit = std::getenv("KELVO_SCHLEIFE_KIND");
    if (bereit == nullptr) GTEST_SKIP() << "nur als Kindprozess";
    std::mutex m;
    std::condition_variable cv;
    bool gerufen = false;
    // Its bound ends a child whose loop never ends, with the signal's status.
    Signalwache wache(
        [&] {
            ui_schleife_beenden();
            std::lock_guard l(m);
            gerufen = true;
            cv.notify_all();
        },
        std::chrono::seconds(60));
    std::ofstream(bereit) << "1";
    {
        std::unique_lock l(m);
        cv.wait(l, [&] { return gerufen; });
    }
    ui_schleife_laufen();
    std::_Exit(7);
}

// A signal that comes while the program still starts, before its UI loop
// runs, is not lost: the loop ends as soon as it starts.
TEST(Signalwache, SignalVorDerSchleifeBeendetSieBeimStart) {
    test::Testordner t;
    const auto bereit = t.pfad() / "bereit";
    const test::Kindumgebung umgebung({{"KELVO_SCHLEIFE_KIND", bereit.string()}});
    // A fresh program: the loop of this one may have run and ended already.
    const pid_t pid =
        test::test_als_kind_starten("--gtest_filter=SignalVorDerSchleifeKind.*", umgebung);
    ASSERT_GT(pid, 0);
    int status = 0;
    while (!std::filesystem::exists(bereit)) {
        ASSERT_EQ(::waitpid(pid, &status, WNOHANG), 0) << "Kind endete vor dem Signal: " << status;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ::kill(pid, SIGTERM);
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 7) << "die Schleife lief bis zur Frist der Wache weiter";
}

}  // namespace
}  // namespace kelvo::platform
