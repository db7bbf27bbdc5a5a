#pragma once

// Category colours: the user's chosen colours in the meta value
// "kategorie_farben" (a JSON object, names in byte order), and a stable
// palette colour for every other known category. Local settings only.
// The caller holds the lock of the connection it passes.

#include <string_view>
#include <vector>

#include "app/laufzeit/appfehler.hpp"
#include "app/mail/sichten_mail.hpp"
#include "store/store.hpp"

namespace kelvo::app {

// The palette colour of a name: the sum of its UTF-8 bytes modulo 9.
[[nodiscard]] std::string_view palettenfarbe(std::string_view name);

// Every category of the colour map and of `kategorien_bekannt` (filled once
// from the stored mail), in byte order.
[[nodiscard]] AppResult<std::vector<KategorieFarbeDto>> kategorie_farben_laden(store::Store& store);
// The trimmed name gets the colour as given.
[[nodiscard]] AppResult<void> kategorie_farbe_schreiben(store::Store& store, std::string_view name,
                                                        std::string_view farbe);
// Removes the exact name's chosen colour; the category stays known.
[[nodiscard]] AppResult<void> kategorie_farbe_entfernen(store::Store& store, std::string_view name);

}  // namespace kelvo::app
