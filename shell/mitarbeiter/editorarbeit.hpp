#pragma once

// Closing an archive's editor work before its full deletion: the editor
// windows showing its working copies are destroyed, the copies dropped and
// the office requests of the copies and of the archive's conversations
// forgotten with their office sessions and chart copies, then the desktop requests of those
// conversations. What was closed stays closed when a later step fails.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/bearbeitung/buero.hpp"
#include "app/bearbeitung/sitzungen.hpp"
#include "mitarbeiter/desktop/oberflaechenauftraege.hpp"
#include "platform/fenster/fenster.hpp"

namespace kelvo::shell {

inline constexpr std::string_view kEditorfensterPraefix = "bearbeiten-";

// The first query parameter `name` of `adresse`, percent-decoded with "+" as a space, as the
// page's URLSearchParams reads it; none when absent.
[[nodiscard]] std::optional<std::string> abfrageparameter(std::string_view adresse,
                                                          std::string_view name);

[[nodiscard]] std::expected<void, std::string> editorarbeit_schliessen(
    platform::Fensterhost* host, app::Bearbeitungsablage& bearbeitungen, app::Bueroablage& buero,
    mitarbeiter::Oberflaechenauftraege& auftraege, const std::vector<std::string>& schluessel,
    const std::vector<std::int64_t>& gespraeche);

}  // namespace kelvo::shell
