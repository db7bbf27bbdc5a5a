#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stop_token>

namespace kelvo::core {

// Waits for the duration unless the thread is asked to stop first; false
// when it was (also when it already was before the call).
[[nodiscard]] bool schlafen(const std::stop_token& stop, std::chrono::milliseconds dauer);

// The sleep of a loop that work can cut short: `wecken` ends the current
// sleep, or the next one when none runs, and any number of wakes before a
// sleep count as one.
class Wecker {
  public:
    enum class Ende { abgelaufen, geweckt, gestoppt };

    void wecken();
    [[nodiscard]] Ende schlafen(const std::stop_token& stop, std::chrono::milliseconds dauer);

  private:
    std::mutex m_;
    std::condition_variable_any cv_;
    bool geweckt_ = false;
};

}  // namespace kelvo::core
