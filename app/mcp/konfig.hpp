#pragma once

// The MCP settings in `meta` under "mcp.config.v1" and the access key in
// the credential store under "tarvex:mcp:local-token". All of it runs on
// the blocking pool; the callers hold the core lock around the store.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "app/mcp/sichten_mcp.hpp"
#include "auth/speicher.hpp"
#include "store/store.hpp"

namespace kelvo::app {

using Konfig = McpKonfigDto;
using Recht = Datenrecht;

inline constexpr std::string_view kMcpKonfigSchluessel = "mcp.config.v1";
inline constexpr std::string_view kMcpSchluesselEintrag = "tarvex:mcp:local-token";

// The stored settings, the default when none are stored; unreadable ones are
// an error, never silently the default.
[[nodiscard]] std::expected<Konfig, std::string> mcp_konfig_laden(store::Store& store);

// Keeps or makes the access key when `aktiv` (a new one for `neuer_schluessel`
// or a stored key under 32 bytes), then writes the settings. Answers the key
// when `aktiv`, none otherwise.
[[nodiscard]] std::expected<std::optional<std::string>, std::string> mcp_konfig_speichern(
    const Konfig& konfig, bool neuer_schluessel, const auth::Anmeldeablage& ablage,
    store::Store& store);

// The stored access key, also after MCP was switched off.
[[nodiscard]] std::expected<std::string, std::string> mcp_schluessel_laden(
    const auth::Anmeldeablage& ablage);

}  // namespace kelvo::app
