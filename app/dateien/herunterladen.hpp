#pragma once

// The one road to attachment bytes: one provider call per attachment, shared
// by requests that follow each other closely (the registry's last-download
// slot, 120 s), the bytes held once and handed out by reference.

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/laufzeit/appfehler.hpp"
#include "app/laufzeit/kernzustand.hpp"

namespace kelvo::app {

struct HeruntergeladenerAnhang {
    std::string konto;
    std::string inhaltstyp;
    std::vector<std::uint8_t> daten;
};
using Anhangsdaten = std::shared_ptr<const HeruntergeladenerAnhang>;

inline constexpr std::chrono::seconds kAbrufFenster{120};
// Larger downloads are not kept by the slot beyond their requesters.
inline constexpr std::size_t kAbrufBehaltenBis = 33'554'432;

// Blocks until the bytes are there or the provider failed. `jetzt` is the
// monotonic clock (tests pass their own).
[[nodiscard]] std::expected<Anhangsdaten, AppError> anhang_herunterladen(
    core::Gesperrt<Anhangsregister>& register_, std::string_view konto, std::string_view nachricht,
    std::string_view anhang,
    std::chrono::steady_clock::time_point jetzt = std::chrono::steady_clock::now());

}  // namespace kelvo::app
