/*
 * Filters measured lock waits by length before they reach the performance log.
 */
#include "app/laufzeit/sperren.hpp"

#include "app/laufzeit/leistung.hpp"

namespace kelvo::app {

void warten_protokollieren(std::chrono::nanoseconds wartezeit, std::string_view bezeichnung) {
    // From -1 ms down, the unsigned cast below would wrap to a huge wait.
    if (wartezeit.count() < 0) return;
    const auto ms = static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(wartezeit).count());
    if (ms >= 20) perf_log_entry("warten", ms, bezeichnung);
}

}  // namespace kelvo::app
