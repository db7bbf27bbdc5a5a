#pragma once

// The UI-freeze watchdog: once a second it posts a tiny probe to the UI
// thread and measures how long the probe takes to run. A stall of 250 ms or
// more is written to the performance log as "hauptthread-blockiert" and the
// longest one is kept for the settings view. It only observes.

#include <chrono>
#include <functional>
#include <stop_token>

#include "core/schlafen.hpp"

namespace kelvo::shell {

// Posts a closure to the UI thread; false once the loop has gone.
using UiPosten = std::function<bool(std::move_only_function<void()>)>;

struct WaechterTakt {
    std::chrono::milliseconds probe{1'000};
    std::chrono::milliseconds abfrage{20};
    std::uint64_t schwelle_ms = 250;
    std::uint64_t grenze_ms = 60'000;
    // The clock and the wait (false once stopped); the tests drive both by hand so that no
    // figure depends on the machine's speed.
    std::function<std::chrono::steady_clock::time_point()> uhr = std::chrono::steady_clock::now;
    std::function<bool(const std::stop_token&, std::chrono::milliseconds)> warten = core::schlafen;
};

// Runs until stopped or until a probe can no longer be posted.
void hauptthread_waechter(std::stop_token stop, const UiPosten& posten, WaechterTakt takt = {});

}  // namespace kelvo::shell
