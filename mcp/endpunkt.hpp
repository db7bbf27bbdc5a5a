#pragma once

// The HTTP face of the MCP server: POST, DELETE and GET on /mcp in the
// Streamable HTTP manner, without event streams. `initialize` opens a
// session whose id travels in `mcp-session-id`; every later message names
// it; a DELETE ends it.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "mcp/methoden.hpp"
#include "mcp/zustand.hpp"
#include "platform/netz/http_kopf.hpp"

namespace kelvo::mcp {

inline constexpr std::string_view kServerName = "fenra-kelvo";
inline constexpr std::string_view kServerVersion = "0.4.15";

// The text of `mcp-session-id`, empty when it is missing or not text.
[[nodiscard]] std::string mcp_session_id_header(const platform::Anfragekopf& kopf);

// How a call's time limit and cancellation reach the server's network
// thread. Both drop their work once the server is gone.
struct Ablauf {
    std::function<void(std::function<void()>)> posten{};
    std::function<void(Uhr::duration, std::function<void()>)> spaeter{};
    // Registers what runs when the request's connection closes before its
    // answer (called on the network thread, while the request is read).
    std::function<void(std::function<void()>)> verbindung_weg{};
};

// `koerper` is the complete body. `fertig` is called once, from any thread.
void mcp_http_post(const std::shared_ptr<McpServerState>& zustand,
                   const platform::Anfragekopf& kopf, std::string koerper, const Ablauf& ablauf,
                   Antworten fertig);
[[nodiscard]] HttpAntwort mcp_http_delete(McpServerState& zustand,
                                          const platform::Anfragekopf& kopf);
[[nodiscard]] HttpAntwort mcp_http_get(McpServerState& zustand, const platform::Anfragekopf& kopf);

}  // namespace kelvo::mcp
