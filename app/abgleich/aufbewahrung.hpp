#pragma once

// The mail retention of an account: the setting `aufbewahrung_tage` (whole
// days as decimal text; 0 or unreadable: no limit) and the cut-off it gives.

#include <cstdint>
#include <optional>
#include <string_view>

#include "app/laufzeit/appfehler.hpp"
#include "app/laufzeit/kern.hpp"
#include "store/store.hpp"

namespace kelvo::app {

inline constexpr std::int64_t tag_ms = 86'400'000;

// An optional "+" and ASCII digits only, at most 4,294,967,295; none otherwise.
[[nodiscard]] std::optional<std::uint32_t> tageszahl_lesen(std::optional<std::string_view> text);

[[nodiscard]] AppResult<std::uint32_t> aufbewahrung_tage_lesen(store::Store& store,
                                                               std::string_view konto);
[[nodiscard]] AppResult<std::uint32_t> aufbewahrung_tage_hauptkonto(Kern& kern);

// Messages received before this instant are not kept; none: no limit.
[[nodiscard]] std::optional<std::int64_t> aufbewahrung_grenze(std::uint32_t tage,
                                                              std::int64_t jetzt_ms);

}  // namespace kelvo::app
