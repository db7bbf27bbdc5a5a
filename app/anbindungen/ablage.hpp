#pragma once

// `anbindungen.json` in the data directory: loaded afresh at every use (at most 2 MiB, strict,
// generic MCP tool names brought up to date in memory, then checked as a whole), saved through
// `anbindungen.json.neu` (written, flushed, renamed over the old file), so that a reader sees
// either the old or the new configuration, never a mix. No lock here: callers that load,
// change and save serialise themselves.

#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "app/anbindungen/datensaetze.hpp"

namespace kelvo::app {

inline constexpr std::size_t kMaxAnbindungsbytes = 2'097'152;
inline constexpr std::string_view kAnbindungsdatei = "anbindungen.json";

[[nodiscard]] std::expected<Konfiguration, std::string> anbindungen_laden(
    const std::filesystem::path& datenordner);
[[nodiscard]] std::expected<void, std::string> anbindungen_speichern(
    const std::filesystem::path& datenordner, const Konfiguration& k);
[[nodiscard]] std::expected<void, std::string> anbindungen_pruefen(const Konfiguration& k);
// The key the user typed is not the connection's address.
[[nodiscard]] std::expected<void, std::string> schluessel_adresse_pruefen(
    const Verbindung& v, std::string_view schluessel);
// "werkzeug_" and one or more ASCII digits.
[[nodiscard]] bool ist_generischer_werkzeugname(std::string_view kennung);

}  // namespace kelvo::app
