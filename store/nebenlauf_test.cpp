#include "store/nebenlauf.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "core/testdata/abwarten.hpp"

namespace kelvo::store {
namespace {

// The jobs run one after the other in the order given, on a thread that is not the caller's,
// and the caller does not wait for them; while four wait, more are dropped (a late hint helps
// no one), and once the line is free again a job is taken.
TEST(Nebenlauf, InDerReihenfolgeNichtGewartetUeberzaehligeFallenWeg) {
    std::promise<void> los;
    auto freigabe = los.get_future().share();
    std::mutex m;
    std::condition_variable cv;
    std::vector<int> gelaufen;
    std::thread::id faden;
    const auto job = [&](int n) {
        return [&, n] {
            std::lock_guard sperre(m);
            gelaufen.push_back(n);
            faden = std::this_thread::get_id();
            cv.notify_all();
        };
    };
    std::promise<void> begonnen;
    nebenher([&, freigabe] {
        begonnen.set_value();
        freigabe.wait();
    });
    core::test::abwarten(begonnen.get_future(), "der erste Auftrag");
    for (int n = 1; n <= 6; ++n) nebenher(job(n));
    los.set_value();
    {
        std::unique_lock sperre(m);
        core::test::abwarten(
            cv, sperre, [&] { return gelaufen.size() >= 4; }, "vier Aufträge");
    }
    nebenher(job(7));
    std::unique_lock sperre(m);
    core::test::abwarten(
        cv, sperre, [&] { return gelaufen.size() >= 5; }, "der letzte Auftrag");
    EXPECT_EQ(gelaufen, (std::vector<int>{1, 2, 3, 4, 7}));
    EXPECT_NE(faden, std::this_thread::get_id());
}

// A child of a fork has the helper's object but not its thread: one that ends through exit()
// ends, instead of waiting to join a thread that is not there.
TEST(Nebenlauf, EinKindDesForksEndetMitExit) {
    std::promise<void> gelaufen;
    nebenher([&] { gelaufen.set_value(); });
    core::test::abwarten(gelaufen.get_future(), "der Auftrag vor dem Fork");
    const pid_t kind = ::fork();
    ASSERT_GE(kind, 0);
    if (kind == 0) {
        // A child left waiting ends by itself, so no process stays behind the test.
        ::alarm(120);
        std::exit(0);
    }
    int status = 0;
    core::test::abwarten_bis([&] { return ::waitpid(kind, &status, WNOHANG) == kind; },
                             "das Ende des Kindes");
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
}  // namespace kelvo::store
