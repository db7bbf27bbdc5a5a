#pragma once

// The desktop module's own pieces beside the window host (fenster_webkit): the message box
// and the other programs' windows. Used inside the module only.

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fensterliste.hpp"
#include "platform/meldung.hpp"

namespace kelvo::platform {

// The modal GTK box; false when GTK cannot start.
bool gtk_meldungsfenster(std::string_view titel, std::string_view text, MeldungsArt art);

// The X display's top-level windows as `desktopfenster_sammeln` describes them.
[[nodiscard]] std::expected<std::vector<Desktopfenster>, std::string> x11_fenster_sammeln();

}  // namespace kelvo::platform
