/*
 * Runs one probe cycle after another: wait, post a closure that sets a shared flag, then poll
 * until the flag is set or the limit is passed. A stop during either wait, or a failed post, ends
 * the function without reporting the current cycle.
 */
#include "shell/waechter.hpp"

#include <atomic>
#include <memory>

#include "app/laufzeit/leistung.hpp"

namespace kelvo::shell {

void hauptthread_waechter(std::stop_token stop, const UiPosten& posten, WaechterTakt takt) {
    // Shared with the probes: a probe abandoned at the limit may still run
    // after the watchdog is gone.
    const auto flagge = std::make_shared<std::atomic<bool>>(false);
    while (takt.warten(stop, takt.probe)) {
        const auto anfang = takt.uhr();
        if (!posten([flagge] { flagge->store(true); })) return;

        std::uint64_t ms = 0;
        bool gesetzt = flagge->exchange(false);
        bool aufgegeben = false;
        while (!gesetzt) {
            if (!takt.warten(stop, takt.abfrage)) return;
            ms = static_cast<std::uint64_t>(
                std::chrono::duration_cast<std::chrono::milliseconds>(takt.uhr() - anfang).count());
            // The time is read only after a poll, so with 20 ms steps a limit of 300 gives up at
            // 320.
            if (ms > takt.grenze_ms) {
                aufgegeben = true;
                break;
            }
            gesetzt = flagge->exchange(false);
        }
        if (aufgegeben || ms >= takt.schwelle_ms) {
            app::perf_log_blockade_melden(ms);
            app::perf_log_entry("hauptthread-blockiert", ms, "das Fenster stand");
        }
    }
}

}  // namespace kelvo::shell
