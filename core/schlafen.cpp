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

}  // namespace kelvo::core
