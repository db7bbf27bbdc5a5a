#pragma once

// The gate of every request to /mcp, from the request head alone: no
// `origin`, the server's own address as `host`, and the access key as
// bearer token. It runs before any body is read, so a refused client costs
// nothing beyond its head.

#include <cstdint>

#include "mcp/zustand.hpp"
#include "platform/netz/http_kopf.hpp"

namespace kelvo::mcp {

// 0 lets the request pass; otherwise 401, 403 or 503.
[[nodiscard]] std::uint16_t mcp_http_guard(const McpServerState& zustand,
                                           const platform::Anfragekopf& kopf);

// A header value as text: every byte a tab or 0x20 to 0x7E; empty otherwise.
[[nodiscard]] std::string kopftext(const platform::Anfragekopf& kopf, std::string_view name);

}  // namespace kelvo::mcp
