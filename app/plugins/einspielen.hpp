#pragma once

// Installing a plugin package from a signed ZIP archive. Preparing checks the
// publisher's signature before the archive is opened, reads and checks its
// manifest, unpacks every entry beneath a staging folder `.neu-<fassung>` and
// checks the unpacked files against the integrity list; nothing the user runs
// changes until the user has agreed. An installed plugin takes only a package
// signed by the key of its installed version (`herausgeber.pub` beside its
// versions), and an older version only when the user chose that very one.
// Putting it in place then syncs the unpacked tree, swaps it with a version of
// the same name in one step (the old one removed afterwards), renames or swaps
// it in and makes it current; a kill at any point leaves a working version.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/laufzeit/appfehler.hpp"
#include "app/plugins/manifest.hpp"
#include "app/plugins/signatur.hpp"

namespace kelvo::app {

// The largest sum of declared unpacked sizes an archive may have.
inline constexpr std::uint64_t kEntpacktHoechstens = 4'000'000'000ULL;

// A package unpacked and checked, waiting for the user's agreement.
struct VorbereitetesPaket {
    Manifest manifest;
    std::filesystem::path plugin_ordner;  // <plugin folder>/<kennung>
    std::filesystem::path staging;        // <plugin_ordner>/.neu-<fassung>
    std::uint64_t dateien = 0;            // files written
    std::uint64_t bytes = 0;              // their declared sizes
    std::uint64_t geprueft = 0;           // files the integrity list checked
    std::string schluessel;               // the signing key's id
    std::string sha256;                   // of the archive, 64 hex digits
    Pluginschluessel herausgeber;         // the signing key
    // The rights the installed version did not ask for (none for a first installation).
    std::vector<std::string> neue_rechte;
    // The newer installed version an older one the user chose replaces; none otherwise.
    std::optional<std::string> ersetzt_neuere;
};

// What the consent says of a checked package: its name and version, and that it is older than
// the installed version it replaces when the user chose an older one.
[[nodiscard]] std::string zustimmungstext(const VorbereitetesPaket& p);

// Beside the versions of a plugin: the key that signed its installed version.
inline constexpr std::string_view kHerausgeberDatei = "herausgeber.pub";

struct PluginEingespielt {
    Manifest manifest;
    std::vector<std::string> andere_fassungen;
    std::uint64_t dateien = 0;
    std::uint64_t bytes = 0;
    std::uint64_t geprueft = 0;
};

// `archiv`: the file to read; `quelle`: how the texts name it (the user's path or address);
// `signatur`: the bytes of `<quelle>.minisig`, none when there is none; `gewaehlt`: the version
// the user chose for this plugin (an older one is refused otherwise).
[[nodiscard]] AppResult<VorbereitetesPaket> plugin_paket_vorbereiten(
    const std::filesystem::path& archiv, std::string_view quelle,
    const std::optional<std::string>& signatur,
    const std::optional<std::string>& gewaehlt = std::nullopt);

// Steps after the agreement: the version in place and current, leftovers tidied.
[[nodiscard]] AppResult<PluginEingespielt> plugin_paket_einsetzen(const VorbereitetesPaket& paket);

// The user said no, or the job ended otherwise: the staging folder goes.
void plugin_paket_verwerfen(const VorbereitetesPaket& paket);

// The refusal of a package without its signature file.
[[nodiscard]] AppError signatur_fehlt(std::string_view quelle);

// The signature beside a local file: `<pfad>.minisig`, at most 4,096 bytes read.
[[nodiscard]] std::optional<std::string> signatur_neben(const std::filesystem::path& pfad);

// At start, before any plugin is loaded: a reinstall cut short is finished or undone. A
// `.neu-<fassung>` beside a damaged or missing current version that passes its checks takes its
// place; every other `.neu-…` goes, and a version moved aside comes back when its place is empty.
void plugin_reste_aufraeumen();

// Preparing and putting in place at once, for a package the user already agreed to.
[[nodiscard]] AppResult<PluginEingespielt> plugin_install_archive(
    const std::filesystem::path& quelle);

}  // namespace kelvo::app
