#pragma once

// The runtime's entries of the connection tools: one call of `anbindung.<connection>.<tool>`,
// the list of the connections with their tools and the tools' catalogue entries. Every caller
// (the co-worker's router, an approved action) comes here; each loads `anbindungen.json`
// afresh, so a change in the settings applies to the next call.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/laufzeit/aufrufer.hpp"
#include "app/laufzeit/betrieb.hpp"

namespace kelvo::app {

// The running program's credential store; no lock is taken. The arguments must carry the stamp
// of the argument check (`anbindung_argumente_vorbereiten`).
[[nodiscard]] std::expected<nlohmann::json, std::string> anbindung_werkzeug_ausfuehren(
    Betrieb& b, const Aufrufer& aufrufer, std::string_view name, const nlohmann::json& argumente);
// `anbindungen.liste`: the status of every connection with its tools' `toolStatus`.
[[nodiscard]] std::expected<nlohmann::json, std::string> anbindungen_liste(
    const std::filesystem::path& datenordner);
// The catalogue entries of every active tool of every active connection.
[[nodiscard]] std::expected<std::vector<nlohmann::json>, std::string>
anbindungen_werkzeugdefinitionen_laden(const std::filesystem::path& datenordner);

}  // namespace kelvo::app
