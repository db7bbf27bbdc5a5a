#pragma once

// The main window's side of the questions that waiting MCP calls ask, and
// the hand-over of a prepared mail to the compose window `mail.fenster`
// opened. Each takes the calling window's label.

#include <expected>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "app/mcp/sichten_mcp.hpp"
#include "app/mcp/zustand.hpp"

namespace kelvo::app {

inline constexpr std::string_view kMcpNurHauptfenster = "MCP wird im Hauptfenster verwaltet.";

[[nodiscard]] std::expected<std::vector<McpFrageDto>, std::string> mcp_fragen(
    McpZustand& zustand, std::string_view fenster);
[[nodiscard]] std::expected<void, std::string> mcp_antworten(McpZustand& zustand,
                                                             std::string_view fenster,
                                                             const std::string& marke, bool ja);
// The prepared content, once.
[[nodiscard]] std::expected<nlohmann::json, std::string> mcp_fensterinhalt(
    McpZustand& zustand, std::string_view fenster, const std::string& token);

}  // namespace kelvo::app
