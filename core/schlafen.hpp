#pragma once

#include <chrono>
#include <stop_token>

namespace kelvo::core {

// Waits for the duration unless the thread is asked to stop first; false
// when it was (also when it already was before the call).
[[nodiscard]] bool schlafen(const std::stop_token& stop, std::chrono::milliseconds dauer);

}  // namespace kelvo::core
