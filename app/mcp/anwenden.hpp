#pragma once

// The life of the local MCP server: every change of the settings goes
// through one apply that withdraws all the old settings allowed (server and
// sessions, questions, prepared compose contents, the grant stamp), stores
// the new ones with the key and starts a new server when they are active.
// The start of the application runs the same apply with the stored settings.
// The server itself is the shell's (app/ never sees the server core): the
// apply gets its start as a function.

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/laufzeit/betrieb.hpp"
#include "app/mcp/sichten_mcp.hpp"
#include "app/mcp/zustand.hpp"
#include "auth/speicher.hpp"
#include "core/laufzeit.hpp"

namespace kelvo::app {

inline constexpr std::uint16_t kMcpPort = 38473;

// Starts a server on 127.0.0.1:`port` with the key. `bericht` is told the
// error's text when serving ends with an error nobody asked for.
using McpServerstart = std::function<std::expected<McpServer, std::string>(
    std::uint16_t port, const std::string& schluessel,
    std::function<void(const std::string& fehler)> bericht)>;

struct McpLebenslauf {
    std::shared_ptr<McpZustand> zustand;
    Betrieb* betrieb = nullptr;
    core::Laufzeit* laufzeit = nullptr;
    auth::Anmeldeablage ablage;
    McpServerstart starten;
    std::uint16_t port = kMcpPort;
};

[[nodiscard]] std::expected<void, std::string> mcp_anwenden(const McpLebenslauf& l,
                                                            const Konfig& konfig,
                                                            bool neuer_schluessel);

// The start of the application: the stored settings, applied when active.
void mcp_beim_start(const McpLebenslauf& l);

// The end of the application: the running server stops (up to 3 s).
void mcp_beenden(McpZustand& zustand);

// `mcp_einstellen`: only from the main window.
[[nodiscard]] std::expected<void, std::string> mcp_einstellen(const McpLebenslauf& l,
                                                              std::string_view fenster,
                                                              const Konfig& konfig,
                                                              bool neuer_schluessel);

// `mcp_schluessel`: only from the main window.
[[nodiscard]] std::expected<std::string, std::string> mcp_schluessel(
    const auth::Anmeldeablage& ablage, std::string_view fenster);

// The settings page's view of the server.
struct McpStandDto {
    Konfig config;
    bool laeuft = false;
    std::string url;
    std::optional<std::string> fehler;
    std::vector<std::pair<std::string, std::string>> rechte;
    std::vector<McpWerkzeugDto> werkzeuge;
    std::vector<std::pair<std::string, std::string>> auto_optionen;

    static constexpr auto json_fields() {
        using T = McpStandDto;
        return json::record("McpStandDto", json::field("config", &T::config),
                            json::field("laeuft", &T::laeuft), json::field("url", &T::url),
                            json::field("fehler", &T::fehler), json::field("rechte", &T::rechte),
                            json::field("werkzeuge", &T::werkzeuge),
                            json::field("auto_optionen", &T::auto_optionen));
    }
};

[[nodiscard]] std::expected<McpStandDto, std::string> mcp_stand(McpZustand& zustand,
                                                                std::string_view fenster);

}  // namespace kelvo::app
