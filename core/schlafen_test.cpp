#include "core/schlafen.hpp"

#include <thread>

#include <gtest/gtest.h>

namespace kelvo::core {
namespace {

using namespace std::chrono_literals;

TEST(Schlafen, StopBeendetDasWarten) {
    std::stop_source ohne_halt;
    EXPECT_TRUE(schlafen(ohne_halt.get_token(), 1ms));
    EXPECT_TRUE(schlafen(std::stop_token{}, 0ms));

    std::stop_source schon_gehalten;
    schon_gehalten.request_stop();
    EXPECT_FALSE(schlafen(schon_gehalten.get_token(), 0ms));
    EXPECT_FALSE(schlafen(schon_gehalten.get_token(), 24h));

    // A request while waiting wakes the sleeper; a day-long wait would
    // otherwise hold the test.
    std::stop_source waehrenddessen;
    std::jthread halter([&] {
        std::this_thread::sleep_for(20ms);
        waehrenddessen.request_stop();
    });
    EXPECT_FALSE(schlafen(waehrenddessen.get_token(), 24h));
}

TEST(Wecker, EinWeckenBeendetGenauEinenSchlaf) {
    Wecker w;
    std::stop_source ohne_halt;
    // Wakes before the sleep count as one: the first sleep ends at once (a
    // day-long wait would otherwise hold the test), the second runs out.
    w.wecken();
    w.wecken();
    EXPECT_EQ(w.schlafen(ohne_halt.get_token(), 24h), Wecker::Ende::geweckt);
    EXPECT_EQ(w.schlafen(ohne_halt.get_token(), 1ms), Wecker::Ende::abgelaufen);

    // A wake from another thread ends a running sleep.
    std::jthread wecker([&] { w.wecken(); });
    EXPECT_EQ(w.schlafen(ohne_halt.get_token(), 24h), Wecker::Ende::geweckt);
    wecker.join();

    // A stop wins over a pending wake.
    std::stop_source gehalten;
    gehalten.request_stop();
    w.wecken();
    EXPECT_EQ(w.schlafen(gehalten.get_token(), 24h), Wecker::Ende::gestoppt);
    EXPECT_EQ(w.schlafen(ohne_halt.get_token(), 0ms), Wecker::Ende::abgelaufen);
}

}  // namespace
}  // namespace kelvo::core
