#pragma once

// The colours the user chose for calendars, kept as one JSON object in the
// store's meta key "kalender_farben": calendar address -> "#rrggbb" in lower
// case. A stored value that is not such an object reads as no colours.

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "app/laufzeit/appfehler.hpp"
#include "store/store.hpp"

namespace kelvo::app {

using Kalenderfarben = std::map<std::string, std::string>;

[[nodiscard]] AppResult<Kalenderfarben> kalender_farben_lesen(store::Store& store);

// Sets the colour of one calendar, or removes it when `farbe` is absent or
// blank; a refused address or colour leaves the stored map as it was.
[[nodiscard]] AppResult<void> kalender_farbe_schreiben(store::Store& store,
                                                       std::string_view adresse,
                                                       std::optional<std::string_view> farbe);

}  // namespace kelvo::app
