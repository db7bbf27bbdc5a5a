#pragma once

// A value behind a mutex that remembers poisoning: when a holder leaves by an
// exception, the lock is marked, and every later holder is refused for the
// rest of the run. The core, the reader and the small slots of the shared
// application state are kept this way.

#include <chrono>
#include <cstdint>
#include <exception>
#include <expected>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

namespace kelvo::shell {

// The answer of every user of a poisoned core, reader or notice slot.
inline constexpr std::string_view kKernUnklar =
    "Der Kern befindet sich in einem unklaren Zustand. Bitte neu starten.";
// The answer of a poisoned sync progress.
inline constexpr std::string_view kFortschrittUnklar =
    "Der Fortschritt ist in einem unklaren Zustand.";
// The answer of commands that try the core once and find it held or poisoned.
inline constexpr std::string_view kKernGleichtAb =
    "Der Kern gleicht gerade ab — gleich noch einmal versuchen.";
// The answer of an attachment fetch that gave up waiting for the core.
inline constexpr std::string_view kKernAnhangFrist =
    "Der Kern gleicht seit 5 Minuten ab — in dieser Zeit war kein Anhang zu holen. "
    "„Noch einmal versuchen“ nimmt einen neuen Anlauf.";

// Labels of the "warten" entries of the performance log.
inline constexpr std::string_view kWartenKern = "kern";
inline constexpr std::string_view kWartenLeser = "leser";
inline constexpr std::string_view kWartenNeuePost = "kern (neue Post)";
inline constexpr std::string_view kWartenAbgleich = "kern (Abgleich)";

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

    // Waits for the lock; a poisoned lock is released at once and refused.
    [[nodiscard]] std::expected<Zugriff, Vergiftet> sperren() {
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

    [[nodiscard]] bool vergiftet() {
        std::lock_guard lock(m_);
        return vergiftet_;
    }

  private:
    std::mutex m_;
    bool vergiftet_ = false;
    T wert_{};
};

// Writes a "warten" entry when the wait, in whole milliseconds, is 20 or more.
void warten_protokollieren(std::chrono::nanoseconds wartezeit, std::string_view bezeichnung);

// The locking procedure of the core and the reader: wait, refuse a poisoned
// lock with the core's text (no "warten" entry), otherwise log a long wait.
template <class T>
[[nodiscard]] std::expected<typename Gesperrt<T>::Zugriff, std::string> sperren_gemessen(
    Gesperrt<T>& g, std::string_view bezeichnung) {
    const auto anfang = std::chrono::steady_clock::now();
    auto z = g.sperren();
    if (!z) return std::unexpected(std::string(kKernUnklar));
    warten_protokollieren(std::chrono::steady_clock::now() - anfang, bezeichnung);
    return std::move(*z);
}

// Try once: a held or poisoned core answers `kKernGleichtAb`, without waiting.
template <class T>
[[nodiscard]] std::expected<typename Gesperrt<T>::Zugriff, std::string> sperren_einmal(
    Gesperrt<T>& g) {
    auto z = g.versuchen();
    if (!z || !*z) return std::unexpected(std::string(kKernGleichtAb));
    return std::move(**z);
}

// Try repeatedly, sleeping `pause` after each failed try, until `frist` has
// passed since the first: then `kKernAnhangFrist`. Poisoned: `kKernUnklar`.
template <class T>
[[nodiscard]] std::expected<typename Gesperrt<T>::Zugriff, std::string> sperren_mit_frist(
    Gesperrt<T>& g, std::chrono::milliseconds pause = std::chrono::milliseconds(400),
    std::chrono::milliseconds frist = std::chrono::milliseconds(300'000)) {
    const auto anfang = std::chrono::steady_clock::now();
    for (;;) {
        if (auto z = g.versuchen()) {
            if (!*z) return std::unexpected(std::string(kKernUnklar));
            return std::move(**z);
        }
        if (std::chrono::steady_clock::now() - anfang >= frist)
            return std::unexpected(std::string(kKernAnhangFrist));
        std::this_thread::sleep_for(pause);
    }
}

}  // namespace kelvo::shell
