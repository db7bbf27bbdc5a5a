#pragma once

// The lock of the core a job takes only while it is still open.

#include <chrono>
#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>

#include "core/gesperrt.hpp"
#include "mitarbeiter/speicher/auftraege/auftraege.hpp"
#include "mitarbeiter/speicher/speicher.hpp"

namespace kelvo::mitarbeiter {

inline constexpr std::string_view kSperreVergiftet = "poisoned lock: another task failed inside";

// Waits for the lock on a short timer, so that a stop request and the job's
// cancellation are seen while an account sync holds it: the held lock, none
// when the job was cancelled or the thread is stopping, or the error text.
template <class T>
[[nodiscard]] Ergebnis<std::optional<typename core::Gesperrt<T>::Zugriff>>
arbeit_sperren_wenn_offen(MitarbeiterDb& db, std::int64_t arbeit, core::Gesperrt<T>& sperre,
                          std::stop_token stopp = {}) {
    using Zugriff = typename core::Gesperrt<T>::Zugriff;
    while (true) {
        if (auto versuch = sperre.versuchen()) {
            if (!*versuch) return kontext::ohne_art(std::string(kSperreVergiftet));
            auto abgebrochen = arbeit_ist_abgebrochen(db, arbeit);
            if (!abgebrochen) return std::unexpected(abgebrochen.error());
            if (*abgebrochen) return std::optional<Zugriff>{};
            return std::optional<Zugriff>(std::move(**versuch));
        }
        auto abgebrochen = arbeit_ist_abgebrochen(db, arbeit);
        if (!abgebrochen) return std::unexpected(abgebrochen.error());
        if (*abgebrochen || stopp.stop_requested()) return std::optional<Zugriff>{};
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

}  // namespace kelvo::mitarbeiter
