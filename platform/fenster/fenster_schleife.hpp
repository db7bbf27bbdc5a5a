#pragma once

// The UI thread: a GLib main loop on GLib's default context. Synchronous
// commands and every window operation run on it; other threads hand work to
// it with ui_posten, which keeps the order of posting.

#include <functional>
#include <future>
#include <optional>
#include <type_traits>
#include <utility>

namespace kelvo::platform {

// Runs `arbeit` on the UI thread after everything posted before it. Work
// posted before the loop runs waits for it. False once the loop has ended.
bool ui_posten(std::move_only_function<void()> arbeit);

// True on the thread that runs the loop.
[[nodiscard]] bool ist_ui_thread();

// Runs the loop on the calling thread, which becomes the UI thread, until
// ui_schleife_beenden is called. Work still queued then is dropped.
void ui_schleife_laufen();
// True while the loop runs.
[[nodiscard]] bool ui_schleife_laeuft();

// Ends the running loop; from any thread. Asked before the loop runs, the
// loop ends as soon as it starts; after it has ended, it does nothing.
void ui_schleife_beenden();

// Runs `f` on the UI thread and waits for its result: in place when called
// there. None when the loop has ended or ends before `f` ran.
template <class F>
auto ui_ausfuehren(F&& f) -> std::optional<std::invoke_result_t<F&>> {
    using Ergebnis = std::invoke_result_t<F&>;
    static_assert(!std::is_void_v<Ergebnis>, "ui_ausfuehren needs a result");
    if (ist_ui_thread()) return f();
    std::promise<Ergebnis> versprechen;
    auto zukunft = versprechen.get_future();
    // The promise travels with the work: work dropped unrun breaks it.
    bool gepostet = ui_posten([&f, v = std::move(versprechen)]() mutable { v.set_value(f()); });
    if (!gepostet) return std::nullopt;
    try {
        return zukunft.get();
    } catch (const std::future_error&) {
        return std::nullopt;
    }
}

}  // namespace kelvo::platform
