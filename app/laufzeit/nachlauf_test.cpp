#include "app/laufzeit/nachlauf.hpp"

#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/laufzeit/testdata/test_kern.hpp"
#include "core/testdata/abwarten.hpp"

namespace kelvo::app {
namespace {

using namespace std::chrono_literals;

// A command that asks for the core while a background batch holds it is
// served before the next batch, however quickly that batch is tried.
TEST(Nachlauf, WartenderBefehlKommtZwischenZweiStapeln) {
    Betrieb b;
    b.kern = std::make_shared<core::Gesperrt<Kernzustand>>(
        std::in_place, Kernzustand{test::kern_ohne_postfach(), {}, {}, {}});
    test::Ablauf ablauf;
    const auto notieren = [&](std::string was) { ablauf.notieren(std::move(was)); };
    std::thread befehl;
    core::Laufzeit laufzeit(4);
    int stapel = 0;
    std::function<void(Kernzustand&)> schritt = [&](Kernzustand&) {
        notieren("stapel " + std::to_string(++stapel));
        if (stapel == 1) {
            befehl = std::thread([&] {
                auto z = b.kern->sperren();
                ASSERT_TRUE(z);
                notieren("befehl");
            });
            // Held until the command is queued for the core.
            core::test::abwarten_bis([&] { return b.kern->wartende() > 0; },
                                     "den Befehl in der Warteschlange des Kerns", 1ms);
        }
        if (stapel < 3) nachlauf_starten(b, &laufzeit, "stapel", schritt);
    };
    nachlauf_starten(b, &laufzeit, "stapel", schritt);
    ASSERT_TRUE(ablauf.abwarten(4));
    laufzeit.anhalten();
    befehl.join();
    EXPECT_EQ(ablauf.folge(),
              (std::vector<std::string>{"stapel 1", "befehl", "stapel 2", "stapel 3"}));
}

// The change that starts a flush never waits for it: a send under a server that never greets
// would hold the command for the flush's whole wait. Forced: the process on one CPU and the
// starting thread at idle priority, so the flush's first try (at once, on the pool) runs before
// the starting call has come back, as it can on a loaded machine.
TEST(Nachlauf, DerAnstossWartetNieAufDenLauf) {
    // Threads started from here on inherit the one CPU; the process gets its set back at the end.
    struct EineCpu {
        cpu_set_t vorher{};
        bool gesetzt = false;
        EineCpu() {
            if (::sched_getaffinity(0, sizeof vorher, &vorher) != 0) return;
            cpu_set_t eine;
            CPU_ZERO(&eine);
            for (int c = 0; c < CPU_SETSIZE; ++c)
                if (CPU_ISSET(c, &vorher)) {
                    CPU_SET(c, &eine);
                    break;
                }
            gesetzt = ::sched_setaffinity(0, sizeof eine, &eine) == 0;
        }
        ~EineCpu() {
            if (gesetzt) ::sched_setaffinity(0, sizeof vorher, &vorher);
        }
    } cpu;
    ASSERT_TRUE(cpu.gesetzt);
    {
        Betrieb b;
        b.kern = std::make_shared<core::Gesperrt<Kernzustand>>(
            std::in_place, Kernzustand{test::kern_ohne_postfach(), {}, {}, {}});
        core::Laufzeit laufzeit(4);
        for (int i = 0; i < 20; ++i) {
            SCOPED_TRACE(i);
            std::mutex m;
            std::condition_variable cv;
            bool zurueck = false, gelaufen = false, sah_rueckkehr = false;
            std::function<void(Kernzustand&)> lauf = [&](Kernzustand&) {
                std::unique_lock l(m);
                // A bound only against a hang: the starting call comes back at once.
                sah_rueckkehr = cv.wait_for(l, 20s, [&] { return zurueck; });
                gelaufen = true;
                cv.notify_all();
            };
            std::thread anstoss([&] {
                sched_param p{};
                ::pthread_setschedparam(::pthread_self(), SCHED_IDLE, &p);
                nachlauf_starten(b, &laufzeit, "lauf", lauf);
                std::lock_guard l(m);
                zurueck = true;
                cv.notify_all();
            });
            anstoss.join();
            std::unique_lock l(m);
            cv.wait(l, [&] { return gelaufen; });
            ASSERT_TRUE(sah_rueckkehr) << "the starting call waited for the flush";
        }
        laufzeit.anhalten();
    }
}

}  // namespace
}  // namespace kelvo::app
