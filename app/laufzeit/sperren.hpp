#pragma once

// The runtime's texts and procedures around core::Gesperrt, the lock that
// remembers poisoning: the core, the reader and the small slots of the shared
// application state are kept behind it.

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

#include "core/gesperrt.hpp"

namespace kelvo::app {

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
inline constexpr std::string_view kWartenVersand = "versand";
inline constexpr std::string_view kWartenNeuePost = "kern (neue Post)";
inline constexpr std::string_view kWartenAbgleich = "kern (Abgleich)";

// Writes a "warten" entry when the wait, in whole milliseconds, is 20 or more.
void warten_protokollieren(std::chrono::nanoseconds wartezeit, std::string_view bezeichnung);

// The locking procedure of the core and the reader: wait, refuse a poisoned
// lock with the core's text (no "warten" entry), otherwise log a long wait.
template <class T>
[[nodiscard]] std::expected<typename core::Gesperrt<T>::Zugriff, std::string> sperren_gemessen(
    core::Gesperrt<T>& g, std::string_view bezeichnung) {
    const auto anfang = std::chrono::steady_clock::now();
    auto z = g.sperren();
    if (!z) return std::unexpected(std::string(kKernUnklar));
    warten_protokollieren(std::chrono::steady_clock::now() - anfang, bezeichnung);
    return std::move(*z);
}

// Try once: a held or poisoned core answers `kKernGleichtAb`, without waiting.
template <class T>
[[nodiscard]] std::expected<typename core::Gesperrt<T>::Zugriff, std::string> sperren_einmal(
    core::Gesperrt<T>& g) {
    auto z = g.versuchen();
    if (!z || !*z) return std::unexpected(std::string(kKernGleichtAb));
    return std::move(**z);
}

// Try repeatedly, sleeping `pause` after each failed try, until `frist` has
// passed since the first: then `kKernAnhangFrist`. Poisoned: `kKernUnklar`.
template <class T>
[[nodiscard]] std::expected<typename core::Gesperrt<T>::Zugriff, std::string> sperren_mit_frist(
    core::Gesperrt<T>& g, std::chrono::milliseconds pause = std::chrono::milliseconds(400),
    std::chrono::milliseconds frist = std::chrono::milliseconds(300'000)) {
    auto z = g.versuchen_bis(pause, frist);
    if (!z) return std::unexpected(std::string(kKernAnhangFrist));
    if (!*z) return std::unexpected(std::string(kKernUnklar));
    return std::move(**z);
}

}  // namespace kelvo::app
