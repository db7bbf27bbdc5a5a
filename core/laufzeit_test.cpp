/*
 * Runs the thread pool and its timers with real threads and real, short delays. Tasks report back
 * through promises, and the test thread waits on the futures with a time limit, so a deadlock
 * shows as a failed test. Several cases use a pool of one thread, where a task that blocks or
 * kills its worker leaves nobody to do the rest. The later tests cover stopping: by handle, from
 * inside the callback, and by shutting down the whole pool.
 */
#include "core/laufzeit.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <latch>
#include <stdexcept>
#include <thread>

namespace kelvo::core {
namespace {

using namespace std::chrono_literals;

// Generous: only a hang should ever reach it.
constexpr auto geduld = 10s;

template <class T>
bool kommt(std::future<T>& f) {
    // Must be checked before get(), which would wait without limit.
    return f.wait_for(geduld) == std::future_status::ready;
}

TEST(Laufzeit, AufgabeLaeuftImPool) {
    Laufzeit lz(2);
    EXPECT_FALSE(lz.im_pool());
    std::promise<bool> im_pool;
    auto f = im_pool.get_future();
    lz.starten([&] { im_pool.set_value(lz.im_pool()); });
    ASSERT_TRUE(kommt(f));
    EXPECT_TRUE(f.get());
}

TEST(Laufzeit, AusfuehrenUndWartenGibtErgebnisUndFehlerZurueck) {
    Laufzeit lz(2);
    EXPECT_EQ(lz.ausfuehren_und_warten([] { return 6 * 7; }), 42);
    // The exception is thrown on a pool thread and reaches the caller through the future of the
    // packaged task.
    EXPECT_THROW(lz.ausfuehren_und_warten([]() -> int { throw std::runtime_error("x"); }),
                 std::runtime_error);
}

TEST(Laufzeit, WartenImPoolBlockiertNicht) {
    // One thread: a task that waits for more work must run that work in place.
    Laufzeit lz(1);
    std::promise<int> ergebnis;
    auto f = ergebnis.get_future();
    // The inner call finds itself on a pool thread and runs at once. If it were queued, the only
    // worker would wait for itself.
    lz.starten([&] { ergebnis.set_value(lz.ausfuehren_und_warten([] { return 7; })); });
    ASSERT_TRUE(kommt(f));
    EXPECT_EQ(f.get(), 7);
}

TEST(Laufzeit, WartendeAufgabenLassenDemStandardpoolFaedenFrei) {
    // Commands queue behind a running pass on any machine; others still run.
    Laufzeit lz;
    std::promise<void> freigabe;
    std::shared_future<void> frei = freigabe.get_future().share();
    // Eight blocked tasks stay below `mindestfaeden` (16), so threads are left even on a machine
    // with few cores.
    for (int i = 0; i < 8; ++i) lz.starten([frei] { frei.wait(); });
    std::promise<int> seite;
    auto f = seite.get_future();
    lz.starten([&] { seite.set_value(1); });
    const bool beantwortet = kommt(f);
    // The blocked tasks must be let go whatever the outcome, because the pool's destructor joins
    // their threads.
    freigabe.set_value();
    EXPECT_TRUE(beantwortet);
}

// The process's threads, this one's included.
std::size_t faeden_jetzt() {
    std::size_t n = 0;
    // On Linux this directory has one entry per thread of the process.
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/task"))
        ++n;
    return n;
}

TEST(Laufzeit, FaedenEntstehenMitDerArbeitBisZurZahl) {
    const std::size_t vorher = faeden_jetzt();
    Laufzeit lz(4);
    // One thread waits for work; the others come as tasks need them.
    EXPECT_EQ(faeden_jetzt(), vorher + 1);
    // Four tasks that end only once all four run at the same time.
    std::latch alle(4);
    // A task counts as busy once queued, and the pool keeps one thread more than that: the first
    // three tasks raise it to 2, 3 and 4 threads, the fourth meets the limit. With fewer than four
    // threads the latch would never open.
    std::promise<void> ende[4];
    for (auto& e : ende)
        lz.starten([&alle, &e] {
            alle.arrive_and_wait();
            e.set_value();
        });
    for (auto& e : ende) {
        auto f = e.get_future();
        ASSERT_TRUE(kommt(f));
    }
    EXPECT_EQ(faeden_jetzt(), vorher + 4);
}

TEST(Laufzeit, WerfendeAufgabeLaesstDenPoolWeiterlaufen) {
    Laufzeit lz(1);
    lz.starten([] { throw std::runtime_error("absichtlich"); });
    // The same single worker has to serve this call, so it must have survived the exception.
    EXPECT_EQ(lz.ausfuehren_und_warten([] { return 1; }), 1);
}

TEST(Laufzeit, NachFeuertEinmal) {
    Laufzeit lz(2);
    std::promise<void> gefeuert;
    auto f = gefeuert.get_future();
    std::atomic<int> anzahl{0};
    Zeitgeber z = lz.nach(1ms, [&] {
        // Counts instead of setting the promise each time, since a second set_value would throw.
        if (++anzahl == 1) gefeuert.set_value();
    });
    ASSERT_TRUE(kommt(f));
    // A second call would come at once if the timer were re-armed.
    lz.ausfuehren_und_warten([] { std::this_thread::sleep_for(20ms); });
    EXPECT_EQ(anzahl.load(), 1);
    // The timer marks itself stopped only after its function has returned, so this is asked after
    // the pause and not right after the future.
    EXPECT_FALSE(z.aktiv());
}

TEST(Laufzeit, GestoppterZeitgeberFeuertNicht) {
    Laufzeit lz(2);
    std::atomic<bool> gefeuert{false};
    {
        // Leaving the block destroys the handle and cancels the timer, long before the hour is up.
        Zeitgeber z = lz.nach(1h, [&] { gefeuert = true; });
        EXPECT_TRUE(z.aktiv());
    }
    Zeitgeber z = lz.nach(50ms, [&] { gefeuert = true; });
    z.stoppen();
    EXPECT_FALSE(z.aktiv());
    // Outlasts the 50 ms delay, so a timer that was not cancelled would show.
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(gefeuert.load());
}

TEST(Laufzeit, AlleWiederholtOhneUeberlappung) {
    Laufzeit lz(4);
    std::atomic<int> gleichzeitig{0};
    std::atomic<bool> ueberlappt{false};
    std::atomic<int> anzahl{0};
    std::promise<void> genug;
    auto f = genug.get_future();
    // A call takes 2 ms but the interval is 1 ms: were the interval counted from the start of a
    // call, the four threads would let calls overlap.
    Zeitgeber z = lz.alle(0ms, 1ms, [&](std::stop_token) {
        if (++gleichzeitig > 1) ueberlappt = true;
        std::this_thread::sleep_for(2ms);
        --gleichzeitig;
        if (++anzahl == 5) genug.set_value();
    });
    ASSERT_TRUE(kommt(f));
    z.stoppen();
    // stoppen() has waited for a running call, so the count is final here.
    const int nach_stopp = anzahl.load();
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(anzahl.load(), nach_stopp);
    EXPECT_FALSE(ueberlappt.load());
}

TEST(Laufzeit, StoppenWartetAufLaufendenAufrufUndBeendetIhn) {
    Laufzeit lz(2);
    std::promise<void> begonnen;
    auto f = begonnen.get_future();
    std::atomic<bool> beendet{false};
    // The hour's interval keeps the callback to one call; `begonnen` can be set only once.
    Zeitgeber z = lz.alle(0ms, 1h, [&](std::stop_token token) {
        begonnen.set_value();
        while (!token.stop_requested()) std::this_thread::sleep_for(1ms);
        beendet = true;
    });
    ASSERT_TRUE(kommt(f));
    z.stoppen();
    // Already true without further waiting, because stoppen() triggers the token and then blocks
    // until the callback has returned.
    EXPECT_TRUE(beendet.load());
}

TEST(Laufzeit, AufrufDarfSeinenZeitgeberSelbstStoppen) {
    Laufzeit lz(1);
    Zeitgeber z;
    std::promise<void> fertig;
    auto f = fertig.get_future();
    std::promise<void> angelegt;
    auto a = angelegt.get_future().share();
    z = lz.alle(0ms, 1ms, [&, a](std::stop_token) {
        // With no delay the callback may start before alle() has returned, so it waits until `z`
        // really holds the handle.
        a.wait();
        // Runs on the callback's own thread, where stoppen() skips its wait; waiting would never
        // end.
        z.stoppen();
        fertig.set_value();
    });
    angelegt.set_value();
    ASSERT_TRUE(kommt(f));
    EXPECT_FALSE(z.aktiv());
}

TEST(Laufzeit, AnhaltenBeendetLangeAufgabenUndUeberlebendeZeitgeber) {
    // Declared outside the block so that the handle outlives the pool.
    Zeitgeber ueberlebt;
    std::atomic<bool> schleife_beendet{false};
    {
        Laufzeit lz(2);
        std::promise<void> begonnen;
        auto f = begonnen.get_future();
        lz.starten([&](std::stop_token token) {
            begonnen.set_value();
            while (!token.stop_requested()) std::this_thread::sleep_for(1ms);
            schleife_beendet = true;
        });
        ueberlebt = lz.alle(1h, 1h, [](std::stop_token) {});
        ASSERT_TRUE(kommt(f));
        lz.anhalten();
        // anhalten() joins the threads, so the loop has ended by the time it returns.
        EXPECT_TRUE(schleife_beendet.load());
        EXPECT_FALSE(ueberlebt.aktiv());
        // Without a pool the work is done by the caller.
        EXPECT_EQ(lz.ausfuehren_und_warten([] { return 3; }), 3);
        // After shut-down the handle comes back already stopped and no timer is armed.
        Zeitgeber spaet = lz.nach(0ms, [] {});
        EXPECT_FALSE(spaet.aktiv());
    }
    // The pool is gone by now. anhalten() has removed the timer from the shared state, so stopping
    // touches no scheduler.
    ueberlebt.stoppen();
    EXPECT_FALSE(ueberlebt.aktiv());
}

}  // namespace
}  // namespace kelvo::core
