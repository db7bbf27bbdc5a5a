#pragma once

// What the outside client may see and call: the tool list built from the
// applied grants (the core tools of the granted mailbox rights, then the
// server's three own tools), and the admission of one call against the same
// grants and the grant stamp.

#include <array>
#include <cstdint>
#include <expected>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "app/mcp/zustand.hpp"
#include "app/werkzeugruf/werkzeugtabelle.hpp"

namespace kelvo::app {

inline constexpr std::string_view kMcpFreigabeAufgehoben =
    "MCP-Freigabe wurde aufgehoben oder geändert.";

// The ten rights the server grants: "mail-lesen" to "notizen-schreiben".
[[nodiscard]] constexpr bool ist_postfachrecht(Recht r) {
    const auto v = static_cast<unsigned>(r);
    return v >= 2 && v <= 11;
}
[[nodiscard]] constexpr werkzeugruf::Werkzeugrecht als_werkzeugrecht(Recht r) {
    return static_cast<werkzeugruf::Werkzeugrecht>(r);
}

// The server's own tools, in the order they follow the core tools.
struct McpEigenesWerkzeug {
    std::string_view name;
    std::string_view beschreibung;
    Recht recht;
    bool bestaetigung;  // as the settings page shows it
};
extern const std::array<McpEigenesWerkzeug, 3> MCP_EIGENE_WERKZEUGE;

// One core row as an MCP tool descriptor; the JSON reader's text when the
// row's schema is not JSON.
[[nodiscard]] std::expected<nlohmann::json, std::string> kernwerkzeug_beschreibung(
    const werkzeugruf::KernWerkzeug& zeile);

// `tools/list` of the applied settings.
[[nodiscard]] std::expected<nlohmann::json, std::string> mcp_tool_list(McpZustand& zustand);

// The current grant stamp when the call is admitted; with `stempel_pruefen`
// the grant must still be the one of `stempel`.
[[nodiscard]] std::expected<std::uint64_t, std::string> mcp_werkzeug_zulassen(
    McpZustand& zustand, std::string_view name, bool stempel_pruefen, std::uint64_t stempel);

}  // namespace kelvo::app
