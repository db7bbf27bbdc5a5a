#pragma once

// The client side of the Model Context Protocol over Streamable HTTP, as a connection uses it:
// a session (`initialize`, `notifications/initialized`), single JSON-RPC exchanges answered
// by one JSON object or an event stream, the paged tool list and the session's end. Requests
// from the server are refused, notifications skipped, nothing is retried, and a session lives
// only for the one operation that opened it.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/anbindungen/datensaetze.hpp"
#include "app/anbindungen/transport.hpp"
#include "platform/netz/http_client.hpp"

namespace kelvo::app {

inline constexpr std::string_view kMcpVersion = "2025-11-25";
inline constexpr std::size_t kMaxListenseiten = 20;

// One open client session with a connection's MCP server.
struct AnbindungsSitzung {
    std::string protokollversion = std::string(kMcpVersion);
    std::optional<std::string> sitzungskennung{};
    const Verbindung* verbindung = nullptr;
    platform::HttpKlient klient;
    std::optional<std::string> schluessel{};
    std::uint64_t zaehler = 0;
};

[[nodiscard]] std::expected<AnbindungsSitzung, std::string> mcp_sitzung_oeffnen(
    const Verbindung& verbindung, std::optional<std::string> schluessel,
    const Transportgrenzen& grenzen = {});
// The value of the answer's `result`.
[[nodiscard]] std::expected<nlohmann::json, std::string> mcp_rpc_call(AnbindungsSitzung& s,
                                                                      std::string_view methode,
                                                                      nlohmann::json params,
                                                                      bool schreibend);
// The POST of one exchange, without its body.
[[nodiscard]] std::expected<platform::HttpAnfrage, std::string> mcp_client_request(
    const AnbindungsSitzung& s);
// Sends the DELETE of a session that has an id; never fails, reports nothing.
void mcp_sitzung_beenden(AnbindungsSitzung& s);

// Every listed tool, in server order, page by page (at most 20 pages, 128 tools).
[[nodiscard]] std::expected<std::vector<nlohmann::json>, std::string> mcp_werkzeugliste_holen(
    AnbindungsSitzung& s);
[[nodiscard]] std::expected<std::vector<nlohmann::json>, std::string> mcp_werkzeuge_lesen(
    const nlohmann::json& ergebnis);
[[nodiscard]] std::expected<Werkzeug, std::string> mcp_werkzeug_uebernehmen(
    const nlohmann::json& eintrag, std::string kennung);
// SHA-256 of the canonical text of {description, inputSchema, name}.
[[nodiscard]] std::string mcp_werkzeug_stand(const nlohmann::json& eintrag);
[[nodiscard]] std::optional<bool> mcp_nur_lesend_hinweis(const nlohmann::json& eintrag);

// Event streams: where the first event ends (its length, the separator's length), and what one
// event is — none for a skipped event, the answer to request `id`, or the refusal.
[[nodiscard]] std::optional<std::pair<std::size_t, std::size_t>> ereignis_ende_finden(
    std::string_view puffer);
[[nodiscard]] std::expected<std::optional<nlohmann::json>, std::string> mcp_ereignis_lesen(
    std::string_view ereignis, std::uint64_t id);

// Reads one event-stream answer as its parts arrive.
class McpStromleser {
  public:
    explicit McpStromleser(std::uint64_t id) : id_(id) {}
    // False once the answer or a failure is there.
    bool teil(std::string_view daten);
    [[nodiscard]] const std::optional<nlohmann::json>& antwort() const { return antwort_; }
    [[nodiscard]] const std::optional<std::string>& fehler() const { return fehler_; }

  private:
    std::uint64_t id_;
    std::string puffer_;
    std::size_t gezaehlt_ = 0;
    std::optional<nlohmann::json> antwort_;
    std::optional<std::string> fehler_;
};

}  // namespace kelvo::app
