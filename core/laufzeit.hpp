#pragma once

// The shared runtime: one blocking thread pool for commands that run as
// tasks and for timed background work, with steady timers on the same pool.
// Whoever builds the Laufzeit owns every thread it starts; destroying it
// stops the timers, asks running tasks to stop and joins the threads.

#include <chrono>
#include <cstddef>
#include <functional>
#include <future>
#include <memory>
#include <stop_token>
#include <type_traits>
#include <utility>

namespace kelvo::core {

class Laufzeit;

// Handle of a timer. Destroying it (or calling stoppen) cancels the timer and
// waits until a callback that is running right now has returned, so the
// callback may use whatever the handle's owner keeps alive next to it.
class Zeitgeber {
  public:
    Zeitgeber() = default;
    Zeitgeber(Zeitgeber&&) noexcept = default;
    Zeitgeber& operator=(Zeitgeber&& anderer) noexcept;
    Zeitgeber(const Zeitgeber&) = delete;
    Zeitgeber& operator=(const Zeitgeber&) = delete;
    ~Zeitgeber();

    void stoppen();
    [[nodiscard]] bool aktiv() const;

    struct Zustand;

  private:
    friend class Laufzeit;
    explicit Zeitgeber(std::shared_ptr<Zustand> zustand) : zustand_(std::move(zustand)) {}
    std::shared_ptr<Zustand> zustand_;
};

class Laufzeit {
  public:
    // faeden == 0 chooses the number of hardware threads, but at least
    // `mindestfaeden`, so that tasks waiting for the core never starve the pool.
    static constexpr std::size_t mindestfaeden = 16;
    explicit Laufzeit(std::size_t faeden = 0);
    ~Laufzeit();
    Laufzeit(const Laufzeit&) = delete;
    Laufzeit& operator=(const Laufzeit&) = delete;

    [[nodiscard]] std::size_t faeden() const;

    // Runs the task on the pool. A task that throws is reported on standard
    // error; nothing escapes into the pool thread. Long tasks watch the token,
    // which is triggered when the Laufzeit shuts down.
    void starten(std::function<void()> aufgabe);
    void starten(std::function<void(std::stop_token)> aufgabe);

    // Runs the function on the pool and blocks the caller until it is done,
    // returning its result (an exception is rethrown to the caller). Called
    // from a pool thread it runs in place, so waiting tasks cannot use up the
    // pool and deadlock.
    template <class F>
    std::invoke_result_t<F&> ausfuehren_und_warten(F&& f) {
        using Ergebnis = std::invoke_result_t<F&>;
        if (im_pool()) return std::invoke(f);
        auto aufgabe = std::make_shared<std::packaged_task<Ergebnis()>>(std::forward<F>(f));
        auto zukunft = aufgabe->get_future();
        // After shut-down there is no pool left; the caller's thread does the work.
        if (!einreihen([aufgabe] { (*aufgabe)(); })) (*aufgabe)();
        return zukunft.get();
    }

    // Calls the function once after the delay, on the pool.
    [[nodiscard]] Zeitgeber nach(std::chrono::milliseconds verzoegerung,
                                 std::function<void()> aufgabe);

    // Calls the function first after `erste`, then again `intervall` after each
    // call has returned, so two calls never overlap. The token is triggered
    // when the timer is stopped, so a long call can end early.
    [[nodiscard]] Zeitgeber alle(std::chrono::milliseconds erste,
                                 std::chrono::milliseconds intervall,
                                 std::function<void(std::stop_token)> aufgabe);

    // True on a thread of this pool.
    [[nodiscard]] bool im_pool() const;

    // Stops the timers, triggers the stop token of running tasks and joins
    // the threads; later tasks are dropped. The destructor calls it. Not to
    // be called from a task or timer of this pool.
    void anhalten();

    // The pool's threads, queue and timers.
    struct Innen;

  private:
    bool einreihen(std::function<void()> arbeit);
    Zeitgeber zeitgeber_anlegen(std::chrono::milliseconds erste,
                                std::chrono::milliseconds intervall, bool wiederholen,
                                std::function<void(std::stop_token)> aufgabe);
    std::unique_ptr<Innen> innen_;
};

}  // namespace kelvo::core
