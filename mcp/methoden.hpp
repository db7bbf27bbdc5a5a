#pragma once

// The methods of the MCP server ("ping", "tools/list", "tools/call") and
// the two JSON-RPC answer builders the endpoint uses too.

#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "mcp/zustand.hpp"
#include "platform/netz/lauscher.hpp"

namespace kelvo::mcp {

using HttpAntwort = platform::Antwortdaten;
using Antworten = std::function<void(HttpAntwort)>;

[[nodiscard]] HttpAntwort mcp_jsonrpc_result(const nlohmann::json& id, nlohmann::json ergebnis);
[[nodiscard]] HttpAntwort mcp_jsonrpc_error(const nlohmann::json& id, std::int32_t code,
                                            std::string_view meldung);

// Answers one request completely through `fertig` (once, from any thread).
void mcp_methode_ausfuehren(const std::string& methode, const nlohmann::json& id,
                            const nlohmann::json& params,
                            const std::shared_ptr<McpServerState>& zustand, Antworten fertig,
                            std::shared_ptr<Abbruchsignal> ende = nullptr);

}  // namespace kelvo::mcp
