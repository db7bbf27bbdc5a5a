#pragma once

// Waits of the tests without a bound of their own: on a machine at load 50 under the sanitizers a
// step that takes a fraction of a second alone took minutes, so a fixed bound failed tests that
// were right. A hung wait is the suite's per-test timeout's to end; meanwhile what the test waits
// for is named on the error stream every minute, so that a hang says where it stood.

#include <chrono>
#include <condition_variable>
#include <future>
#include <iostream>
#include <string_view>
#include <thread>

namespace kelvo::core::test {

inline constexpr std::chrono::minutes kWartemeldung{1};

inline void noch_wartend(std::string_view was) {
    std::cerr << "Der Test wartet noch: " << was << "\n";
}

// Until `f` is ready.
template <class T>
void abwarten(const std::future<T>& f, std::string_view was) {
    while (f.wait_for(kWartemeldung) != std::future_status::ready) noch_wartend(was);
}

// Until `bedingung` holds under `l`, woken by `cv`.
template <class Lock, class F>
void abwarten(std::condition_variable& cv, Lock& l, F bedingung, std::string_view was) {
    while (!cv.wait_for(l, kWartemeldung, bedingung)) noch_wartend(was);
}

// Until `bedingung` holds, asked every `abstand`.
template <class F>
void abwarten_bis(F bedingung, std::string_view was,
                  std::chrono::milliseconds abstand = std::chrono::milliseconds(5)) {
    auto meldung = std::chrono::steady_clock::now() + kWartemeldung;
    while (!bedingung()) {
        if (std::chrono::steady_clock::now() > meldung) {
            noch_wartend(was);
            meldung += kWartemeldung;
        }
        std::this_thread::sleep_for(abstand);
    }
}

}  // namespace kelvo::core::test
