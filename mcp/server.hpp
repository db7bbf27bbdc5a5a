#pragma once

// Start and stop of one MCP server: a loopback listener with its own
// network thread, serving /mcp until its handle is released.

#include <asio/ip/tcp.hpp>
#include <expected>
#include <functional>
#include <memory>
#include <string>

#include "mcp/zustand.hpp"

namespace kelvo::mcp {

// Told when serving ends with an error while the server was not being
// stopped: the error's text.
using Transportbericht = std::function<void(const std::string& fehler)>;

class McpServerHandle {
  public:
    struct Innen;
    explicit McpServerHandle(std::shared_ptr<Innen> innen);
    McpServerHandle(McpServerHandle&&) noexcept;
    McpServerHandle& operator=(McpServerHandle&&) noexcept;
    // Releasing a handle closes its server (`mcp_server_schliessen`) without
    // waiting for it.
    ~McpServerHandle();

    [[nodiscard]] const asio::ip::tcp::endpoint& adresse() const;
    [[nodiscard]] const std::shared_ptr<McpServerState>& zustand() const;
    // Whether this server's stop signal has fired.
    [[nodiscard]] bool gestoppt() const;

  private:
    friend void mcp_server_schliessen(McpServerHandle& handle);
    friend void mcp_server_stoppen(McpServerHandle handle);
    std::shared_ptr<Innen> innen_;
};

// Binds `adresse` (loopback only; port 0 takes a free one) and serves.
[[nodiscard]] std::expected<McpServerHandle, std::string> mcp_server_starten(
    const asio::ip::tcp::endpoint& adresse, std::string zugriffsschluessel,
    std::shared_ptr<Werkzeugquelle> quelle, Transportbericht bericht = {});

// Refuses every request from now on (503), ends every session with its
// running calls, and fires the stop signal once.
void mcp_server_schliessen(McpServerHandle& handle);

// Closes the server and waits up to 3 s for its connections to finish,
// then cuts off what is left.
void mcp_server_stoppen(McpServerHandle handle);

}  // namespace kelvo::mcp
