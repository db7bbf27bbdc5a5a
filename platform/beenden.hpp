#pragma once

// The orderly end on SIGTERM and SIGINT. While a `Signalwache` lives, either
// signal marks the end as asked for (work in progress sees it through
// `beenden_angefordert`, new work is not taken), calls the owner's function
// once on the wache's own thread, and bounds the rest: when the owner has not
// finished its shutdown (the wache's destruction) within `frist` of the
// signal (the SMTP grace and the closing of the stores fit in it), the
// process ends at once. Every state that must survive (claims,
// send journals) is on the disk before its step, so a hard end loses nothing.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace kelvo::platform {

// How long a running SMTP exchange may still take after the signal.
inline constexpr std::chrono::seconds smtp_nachfrist_beim_beenden{10};

class Signalwache {
  public:
    explicit Signalwache(std::function<void()> bei_signal,
                         std::chrono::milliseconds frist = std::chrono::seconds(15));
    ~Signalwache();
    Signalwache(const Signalwache&) = delete;
    Signalwache& operator=(const Signalwache&) = delete;

  private:
    void wachen();

    std::function<void()> bei_signal_;
    std::chrono::milliseconds frist_;
    std::mutex m_;
    std::condition_variable fertig_cv_;
    bool fertig_ = false;
    int lesen_ = -1;
    int schreiben_ = -1;
    std::thread faden_;
};

// True once SIGTERM or SIGINT arrived under a `Signalwache`.
[[nodiscard]] bool beenden_angefordert();
// When it arrived (steady clock), if it did.
[[nodiscard]] std::optional<std::chrono::steady_clock::time_point> beenden_seit();

}  // namespace kelvo::platform
