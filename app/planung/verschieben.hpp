#pragma once

// planning.move_event: an event moved in time or into another calendar of
// the same Exchange organisation, recorded in the move journal first, every
// change read back, never sent twice.

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/konten/kontoregister.hpp"
#include "app/planung/kalender.hpp"
#include "app/planung/postfach.hpp"

namespace kelvo::app {

// The endpoint of the calendar's own account, lower-cased without trailing "/"; none when
// its account is no EWS account with a usable server address.
[[nodiscard]] std::optional<std::string> ews_umgebung(const std::vector<GemerktesPostfach>& konten,
                                                      const Planungskalender& kalender);

[[nodiscard]] std::expected<nlohmann::json, std::string> planning_move_event(
    const nlohmann::json& argumente, const Planungsumgebung& umgebung);

// Before a plugin page's move becomes a question: the arguments, the event as Exchange holds it
// now (its change key as the page saw it, in the source calendar) and the move's "before" and
// "after". Reads only.
[[nodiscard]] std::expected<nlohmann::json, std::string> planungsverschiebung_vorschau(
    const nlohmann::json& argumente, const Planungsumgebung& umgebung);

}  // namespace kelvo::app
