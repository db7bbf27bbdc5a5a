#pragma once

// The core tool table: every core tool's card (app/werkzeuge/) in its row. The row order is the
// order of every tool list built from the table.

#include <array>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "app/werkzeuge/werkzeugkarte.hpp"

namespace kelvo::app::werkzeugruf {

// "quarantaene-lesen", "mail-schreiben", …: what plugin descriptors carry.
[[nodiscard]] std::string_view recht_name(Werkzeugrecht r);
[[nodiscard]] std::optional<Werkzeugrecht> recht_aus_name(std::string_view name);
// What the right allows, in the user's words: the plugin list and the MCP page show it.
[[nodiscard]] std::string_view recht_beschreibung(Werkzeugrecht r);
// The odd values are the writing rights.
[[nodiscard]] constexpr bool ist_schreibrecht(Werkzeugrecht r) {
    return (static_cast<std::uint8_t>(r) & 1U) != 0;
}

// The cards in their rows (app/werkzeuge/).
using KernWerkzeug = Werkzeugkarte;

inline constexpr std::size_t kern_werkzeug_zahl = 103;
extern const std::array<KernWerkzeug, kern_werkzeug_zahl> KERN_WERKZEUGE;

// The row of exactly this name (byte for byte, no trimming, no case folding).
[[nodiscard]] const KernWerkzeug* kern_werkzeugdefinition_finden(std::string_view name);

// Which of the three mail writers a name is; `Keine` for every other name.
[[nodiscard]] Mailschreiben mailschreibart(std::string_view name);

// The rows whose right is among the granted ones, in table order.
[[nodiscard]] std::vector<const KernWerkzeug*> werkzeuge_mit_rechten(
    std::span<const Werkzeugrecht> rechte);

// A row is read-only when its right is a reading right.
[[nodiscard]] inline bool eingebautes_werkzeug_ist_lesend(const KernWerkzeug& w) {
    return !ist_schreibrecht(w.recht);
}

}  // namespace kelvo::app::werkzeugruf
