#pragma once

// The overview page's dismissal entries as the command brings them; they are stored in
// `overview_dismissed` (speicher/einstellungen/uebersichtsausblendungen.hpp).

#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "mitarbeiter/speicher/einstellungen/uebersichtsausblendungen.hpp"

namespace kelvo::mitarbeiter {

inline constexpr std::string_view kEintraegeUngueltig =
    "Die Einträge sind ungültig: erwartet wird eine Liste aus Art, Schlüssel und optional einer "
    "Zeit.";

// The command's entries: objects {kind, key, until?} (other keys ignored) or arrays
// [kind, key, until?]; anything else is `kEintraegeUngueltig`.
[[nodiscard]] Ergebnis<std::vector<Ausblendung>> ausblendungen_lesen(const nlohmann::json& wert);

}  // namespace kelvo::mitarbeiter
