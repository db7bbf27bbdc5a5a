#include "platform/beenden.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>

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

}  // namespace
}  // namespace kelvo::platform
