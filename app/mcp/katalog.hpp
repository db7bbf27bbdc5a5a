#pragma once

// What the outside client may see and call: the tool list built from the
// applied grants (the core tools of the granted mailbox rights, then the
// server's three own tools, all of them views of their cards), and the
// admission of one call against the same grants and the grant stamp.

#include <array>
#include <cstdint>
#include <expected>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "app/laufzeit/appfehler.hpp"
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

// Whether a call waits for the user's confirmation in the main window (unless the user chose
// the tool as automatic): a core tool with a writing right or consequences; of the server's own
// tools those with consequences, which ask themselves.
[[nodiscard]] constexpr bool mcp_bestaetigung(const werkzeugruf::Werkzeugkarte& karte) {
    if (karte.mcp != nullptr) return karte.folgenreich;
    return werkzeugruf::ist_schreibrecht(karte.recht) || karte.folgenreich;
}

// One card as an MCP tool descriptor; the JSON reader's text when the
// card's schema is not JSON.
[[nodiscard]] std::expected<nlohmann::json, std::string> kernwerkzeug_beschreibung(
    const werkzeugruf::KernWerkzeug& zeile);

// `tools/list` of the applied settings: the same list while the rights stay.
[[nodiscard]] std::expected<std::shared_ptr<const nlohmann::json>, std::string> mcp_tool_list(
    McpZustand& zustand);

// The current grant stamp when the call is admitted; with `stempel_pruefen`
// the grant must still be the one of `stempel`.
[[nodiscard]] AppResult<std::uint64_t> mcp_werkzeug_zulassen(McpZustand& zustand,
                                                             std::string_view name,
                                                             bool stempel_pruefen,
                                                             std::uint64_t stempel);

}  // namespace kelvo::app
