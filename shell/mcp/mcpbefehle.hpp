#pragma once

// The local MCP server in the application: the six commands of its settings
// page, main window and compose window (thin adapters over app/mcp/), the
// start at the setup step, and the join of the two halves: the server core
// of mcp/ serving the application's tools through a `Werkzeugquelle`.

#include <memory>

#include "app/mcp/anwenden.hpp"
#include "app/mcp/aufruf.hpp"
#include "mcp/server.hpp"
#include "shell/app_state.hpp"
#include "shell/dispatch.hpp"

namespace kelvo::shell {

void mcpbefehle_eintragen(Befehlstabelle& tabelle);

// What the application's tool calls run with: the state, the pool, the
// window host and the co-worker's folder check and save step.
[[nodiscard]] std::shared_ptr<const app::McpUmgebung> mcp_umgebung(AppState& state, const App& app);

// The application's tool provider for one server.
[[nodiscard]] std::shared_ptr<mcp::Werkzeugquelle> mcp_werkzeugquelle(
    std::shared_ptr<const app::McpUmgebung> umgebung);

// The apply's pieces: the state, the credential store and the real server start.
[[nodiscard]] app::McpLebenslauf mcp_lebenslauf(AppState& state, const App& app);

// The setup step's start: the stored settings, applied when active.
void start_mcp_server(AppState& state, const App& app);

}  // namespace kelvo::shell
