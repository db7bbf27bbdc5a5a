#pragma once

// The one executor of the eight planning tools. It admits nothing itself:
// its callers (the MCP server's tool call behind its grants, plugin pages
// behind their rights) decide whether a tool may run at all.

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

[[nodiscard]] Werkzeugergebnis planungswerkzeug_ausfuehren(std::string_view name,
                                                           const nlohmann::json& argumente,
                                                           const Planungsumgebung& umgebung);

}  // namespace kelvo::app
