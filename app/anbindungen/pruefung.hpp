#pragma once

// The checks of a connection: the whole record with its tools (before every save, call and
// discovery), its base address and a tool's input schema. Pure functions of the record; the
// first broken rule is answered as one German sentence.

#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/anbindungen/datensaetze.hpp"
#include "core/url.hpp"

namespace kelvo::app {

inline constexpr std::size_t kMaxWerkzeuge = 128;
inline constexpr std::size_t kMaxSchemabytes = 64'000;

// 1 to 64 bytes of a-z, 0-9 and "_": connection and tool identifiers.
[[nodiscard]] bool ist_kennung(std::string_view text);

[[nodiscard]] std::expected<void, std::string> verbindung_pruefen(const Verbindung& v);
[[nodiscard]] std::expected<core::Url, std::string> basisadresse_pruefen(const Verbindung& v);
[[nodiscard]] std::expected<void, std::string> eingabeschema_pruefen(const nlohmann::json& schema);

}  // namespace kelvo::app
