/*
 * Both sleeps wait on a condition variable that a stop request can also end; Wecker keeps a wake
 * in a flag under its mutex, so one sent before the sleep is not lost.
 */
#include "core/schlafen.hpp"

#include <condition_variable>
#include <mutex>

namespace kelvo::core {

bool schlafen(const std::stop_token& stop, std::chrono::milliseconds dauer) {
    std::mutex m;
    std::condition_variable_any cv;
    std::unique_lock lock(m);
    // Nothing notifies the variable: only the stop request ends the wait early.
    cv.wait_for(lock, stop, dauer, [] { return false; });
    return !stop.stop_requested();
}

void Wecker::wecken() {
    {
        std::lock_guard lock(m_);
        geweckt_ = true;
    }
    cv_.notify_all();
}

Wecker::Ende Wecker::schlafen(const std::stop_token& stop, std::chrono::milliseconds dauer) {
    std::unique_lock lock(m_);
    const bool geweckt = cv_.wait_for(lock, stop, dauer, [this] { return geweckt_; });
    // Cleared on every outcome, even a stop, so a used wake cannot end the following sleep.
    geweckt_ = false;
    if (stop.stop_requested()) return Ende::gestoppt;
    return geweckt ? Ende::geweckt : Ende::abgelaufen;
}

}  // namespace kelvo::core
