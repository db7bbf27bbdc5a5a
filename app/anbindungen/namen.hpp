#pragma once

// Tool names of connections: plain names made of an MCP server's tool names (the same remote
// names and taken names always give the same names, none repeated), the qualified name under
// which the co-worker sees a tool, and the merge of a rediscovered tool list into the present
// one, which keeps names and, for unchanged definitions, the user's settings.

#include <expected>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/anbindungen/datensaetze.hpp"

namespace kelvo::app {

// "anbindung." + connection + "." + tool.
[[nodiscard]] std::string qualifizierter_werkzeugname(std::string_view verbindung,
                                                      std::string_view werkzeug);

[[nodiscard]] std::string werkzeugname_grundform(std::string_view remote_name);
[[nodiscard]] std::string werkzeugname_mit_hash(std::string_view grundform,
                                                std::string_view hash_eingabe);
[[nodiscard]] std::vector<std::string> werkzeugnamen_vergeben(
    const std::vector<std::string>& remote_namen, const std::unordered_set<std::string>& vergeben);
// The `name` of every entry of an MCP tool list, in order; "MCP-Werkzeug ohne Namen." for
// the first entry without a string `name`.
[[nodiscard]] std::expected<std::vector<std::string>, std::string> mcp_werkzeugnamen_sammeln(
    const std::vector<nlohmann::json>& eintraege);
// Identifiers and former identifiers of all tools.
[[nodiscard]] std::unordered_set<std::string> vergebene_namen(
    const std::vector<Werkzeug>& werkzeuge);
[[nodiscard]] std::vector<Werkzeug> entdeckte_werkzeuge_zusammenfuehren(
    const Verbindung& verbindung, std::vector<Werkzeug> entdeckt);

}  // namespace kelvo::app
