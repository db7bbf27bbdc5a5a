#pragma once

// Reading the user's files for the viewer, and the two file tools a plugin page may call
// (`dateien.lesen`, `dateien.ordner`): only beneath a folder the user granted that plugin,
// opened beneath it so that no link leads out; outside every grant the caller asks first.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace kelvo::app {

inline constexpr std::uint64_t kBetrachterGrenze = 67'108'864;  // 64 MiB

// The refusal for a file of the program's own data (a database, its journal), named `name`.
[[nodiscard]] std::string eigene_daten_text(std::string_view name);

// The whole file (at most `grenze` bytes) or its first `n` bytes, for the names
// `datei_ist_anzeigbar` admits; the program's own databases are never opened
// (platform/nutzerdatei.hpp). `name` is how the texts call the file (by default its last
// component).
[[nodiscard]] std::expected<std::vector<std::uint8_t>, std::string> betrachterdatei_lesen(
    const std::filesystem::path& pfad, std::uint64_t grenze,
    std::optional<std::string> name = std::nullopt);
[[nodiscard]] std::expected<std::vector<std::uint8_t>, std::string> dateianfang_lesen(
    const std::filesystem::path& pfad, std::size_t n);

// What a file tool reads: a file for the viewer or a folder's listing; each tool's card names
// its own, `Keins` a tool that is no file tool.
enum class Dateiwerkzeug : std::uint8_t {
    Keins,
    Lesen,
    Ordner,
};

// The folder a file tool's call reads (`Ordner`: the folder, `Lesen`: the file's), canonical;
// the tool's own error text, naming `werkzeug`, when the call cannot run at all.
[[nodiscard]] std::expected<std::filesystem::path, std::string> dateiwerkzeug_ordner(
    Dateiwerkzeug art, std::string_view werkzeug, const nlohmann::json& argumente);

// The granted folder (canonical) that holds `ordner`, if any.
[[nodiscard]] std::optional<std::filesystem::path> freigabe_fuer(
    const std::filesystem::path& ordner, std::span<const std::filesystem::path> freigaben);

// The question before reading outside every grant.
[[nodiscard]] std::string ordnerfrage_text(std::string_view plugin_name,
                                           const std::filesystem::path& ordner);

// The viewer's content (`Lesen`) or the listing (`Ordner`) beneath the grant that holds the
// path, as JSON text with every object's members in byte order; "… ist für dieses Plugin nicht
// freigegeben." outside every grant.
[[nodiscard]] std::expected<std::string, std::string> plugin_datei_lesen(
    Dateiwerkzeug art, std::string_view werkzeug, const nlohmann::json& argumente,
    std::span<const std::filesystem::path> freigaben);

}  // namespace kelvo::app
