#pragma once

// A value behind a mutex that remembers poisoning: when a holder leaves by an
// exception, the lock is marked, and every later holder is refused for the
// rest of the run. The core, the reader, the stored sign-ins and the small
// slots of the shared application state are kept this way.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <exception>
#include <expected>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

namespace kelvo::core {

struct Vergiftet {};

template <class T>
class Gesperrt {
  public:
    Gesperrt() = default;
    template <class... A>
    explicit Gesperrt(std::in_place_t, A&&... a) : wert_(std::forward<A>(a)...) {}

    Gesperrt(const Gesperrt&) = delete;
    Gesperrt& operator=(const Gesperrt&) = delete;

    // Access while the lock is held. Leaving by an exception poisons the lock.
    class Zugriff {
      public:
        Zugriff(Zugriff&& o) noexcept
            : g_(std::exchange(o.g_, nullptr)),
              lock_(std::move(o.lock_)),
              ausnahmen_(o.ausnahmen_) {}
        Zugriff& operator=(Zugriff&&) = delete;
        ~Zugriff() {
            if (g_ && std::uncaught_exceptions() > ausnahmen_) g_->vergiftet_ = true;
        }

        T& operator*() const { return g_->wert_; }
        T* operator->() const { return &g_->wert_; }

        // Marks the lock as poisoned, as a holder that failed would.
        void vergiften() const { g_->vergiftet_ = true; }

      private:
        friend class Gesperrt;
        Zugriff(Gesperrt* g, std::unique_lock<std::mutex> lock)
            : g_(g), lock_(std::move(lock)), ausnahmen_(std::uncaught_exceptions()) {}
        Gesperrt* g_;
        std::unique_lock<std::mutex> lock_;
        int ausnahmen_;
    };

    // Counts a holder that waits for the lock for as long as it lives:
    // background work asking with `versuchen_nachrangig` gives way to it.
    class Anstehen {
      public:
        explicit Anstehen(Gesperrt& g) : g_(&g) { g_->wartend_.fetch_add(1); }
        Anstehen(const Anstehen&) = delete;
        Anstehen& operator=(const Anstehen&) = delete;
        ~Anstehen() { g_->wartend_.fetch_sub(1); }

      private:
        Gesperrt* g_;
    };

    // Waits for the lock; a poisoned lock is released at once and refused.
    [[nodiscard]] std::expected<Zugriff, Vergiftet> sperren() {
        Anstehen anstehen(*this);
        std::unique_lock lock(m_);
        if (vergiftet_) return std::unexpected(Vergiftet{});
        return Zugriff(this, std::move(lock));
    }

    // One attempt: none while another thread holds the lock.
    [[nodiscard]] std::optional<std::expected<Zugriff, Vergiftet>> versuchen() {
        std::unique_lock lock(m_, std::try_to_lock);
        if (!lock.owns_lock()) return std::nullopt;
        if (vergiftet_) return std::expected<Zugriff, Vergiftet>(std::unexpected(Vergiftet{}));
        return std::expected<Zugriff, Vergiftet>(Zugriff(this, std::move(lock)));
    }

    // One attempt that also gives way while any holder waits for the lock,
    // so background batches never take it ahead of a waiting command.
    [[nodiscard]] std::optional<std::expected<Zugriff, Vergiftet>> versuchen_nachrangig() {
        if (wartend_.load() > 0) return std::nullopt;
        return versuchen();
    }

    // Attempts every `pause` until `frist` has passed since the first, counted as waiting
    // meanwhile, so background batches let this caller go first; none when it stayed held.
    [[nodiscard]] std::optional<std::expected<Zugriff, Vergiftet>> versuchen_bis(
        std::chrono::milliseconds pause, std::chrono::milliseconds frist) {
        Anstehen anstehen(*this);
        const auto ende = std::chrono::steady_clock::now() + frist;
        for (;;) {
            if (auto z = versuchen()) return z;
            if (std::chrono::steady_clock::now() >= ende) return std::nullopt;
            std::this_thread::sleep_for(pause);
        }
    }

    // Holders waiting for the lock now (a background holder asks between steps).
    [[nodiscard]] std::size_t wartende() const { return wartend_.load(); }

    [[nodiscard]] bool vergiftet() {
        std::lock_guard lock(m_);
        return vergiftet_;
    }

  private:
    std::mutex m_;
    std::atomic<std::size_t> wartend_{0};
    bool vergiftet_ = false;
    T wert_{};
};

}  // namespace kelvo::core
