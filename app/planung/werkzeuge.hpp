#pragma once

// What the eight planning tools share: their answer and the running
// application's environment. Their cards (app/werkzeuge/planung.hpp) point at
// the executors; nothing here admits a call: its callers (the MCP server's
// tool call behind its grants, plugin pages behind their rights) decide
// whether a tool may run at all.

#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/laufzeit/betrieb.hpp"
#include "app/planung/postfach.hpp"

namespace kelvo::app {

// A tool's answer: a JSON value, or one German sentence.
using Werkzeugergebnis = std::expected<nlohmann::json, std::string>;

[[nodiscard]] inline Werkzeugergebnis werkzeug_fehler(std::string_view text) {
    return std::unexpected(std::string(text));
}

// The data directory and the stored sign-ins of the running application.
[[nodiscard]] Planungsumgebung planungsumgebung(const Betrieb& betrieb);

// `planning.list_calendars`: the calendars of this computer's planning list.
[[nodiscard]] Werkzeugergebnis planning_kalender_liste(const nlohmann::json& argumente,
                                                       const Planungsumgebung& umgebung);

}  // namespace kelvo::app
