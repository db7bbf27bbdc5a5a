#pragma once

// The installed plugins on disk: the plugin folder, one folder per plugin
// with its version folders and `aktuell.txt`, loading and listing, the
// integrity check against `dateien.sha256`, removal and the licence notices.
// Nothing is cached: every call reads the disk afresh.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/laufzeit/appfehler.hpp"
#include "app/plugins/manifest.hpp"
#include "app/plugins/sichten_plugins.hpp"

namespace kelvo::app {

struct InstalliertesPlugin {
    std::filesystem::path ordner;  // the current version folder
    Manifest manifest;             // checked

    friend bool operator==(const InstalliertesPlugin&, const InstalliertesPlugin&) = default;
};

// A loaded plugin or the display text of its load failure ("Ablage: …").
using PluginLadung = std::variant<InstalliertesPlugin, std::string>;

inline constexpr std::string_view kKeinPluginOrt =
    "Es gibt keinen Ort für Plugins (LOCALAPPDATA fehlt).";

// `TARVEX_PLUGINS` when it names a directory, else "plugins" in the data directory (which need
// not exist yet). Creates nothing.
[[nodiscard]] std::optional<std::filesystem::path> plugin_verzeichnis();

// The operating system's text of a failed file operation.
[[nodiscard]] std::string dateifehler_text(int fehlernummer);

[[nodiscard]] AppResult<InstalliertesPlugin> plugin_laden(std::string_view kennung);
// The text of a manifest once read and checked, with what it gave.
struct BekanntesManifest {
    std::string_view text;
    const Manifest* manifest = nullptr;
};
// The same; a `plugin.json` holding exactly `bekannt.text` gives `bekannt.manifest` unparsed (the
// files it names are still looked for).
[[nodiscard]] AppResult<InstalliertesPlugin> plugin_laden(std::string_view kennung,
                                                          const BekanntesManifest& bekannt);
// What tells that a file was replaced or written without reading it: device, inode, size and the
// modification and status change times (the last one no writer can set back).
struct Dateikennung {
    std::uint64_t geraet = 0, knoten = 0, groesse = 0;
    std::int64_t geaendert_s = 0, geaendert_ns = 0, status_s = 0, status_ns = 0;

    friend bool operator==(const Dateikennung&, const Dateikennung&) = default;
};
// The two files a load reads, `aktuell.txt` and the current version's `plugin.json`, with their
// identity.
struct Manifestkennung {
    std::string aktuell_pfad, manifest_pfad;
    Dateikennung aktuell, manifest;
    // When it was taken, on the clock of the file times (ns since 1970).
    std::int64_t erfasst_ns = 0;

    friend bool operator==(const Manifestkennung&, const Manifestkennung&) = default;
};
[[nodiscard]] std::optional<Manifestkennung> manifestkennung(const InstalliertesPlugin& p);
// Both files are still the very ones recorded, and were last written well before they were:
// file times move in ticks, so a write in the tick of the recording could keep them.
[[nodiscard]] bool manifestkennung_gilt(const Manifestkennung& k);

// The bytes of the loaded plugin's `plugin.json` when they still give its manifest, else empty.
[[nodiscard]] std::string manifesttext_lesen(const InstalliertesPlugin& p);
[[nodiscard]] AppResult<Manifest> plugin_manifest_lesen(const std::filesystem::path& ordner);
[[nodiscard]] std::vector<PluginLadung> plugins_auflisten();

// Every file the list names, hashed part by part; the number of files checked.
[[nodiscard]] AppResult<std::uint64_t> paket_pruefen(const std::filesystem::path& ordner,
                                                     const Manifest& manifest);

// The id as a command may pass it: the id rule under the label "kennung".
[[nodiscard]] AppResult<void> kennung_pruefen(std::string_view kennung);

[[nodiscard]] AppResult<PluginEntferntDto> plugin_paket_entfernen(std::string_view kennung);
[[nodiscard]] AppResult<std::string> plugin_lizenzdatei_lesen(std::string_view kennung,
                                                              std::string_view datei);
[[nodiscard]] std::uint64_t ordner_groesse(const std::filesystem::path& ordner);

}  // namespace kelvo::app
