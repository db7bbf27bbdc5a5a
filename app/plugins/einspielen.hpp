#pragma once

// Installing a plugin package from a signed ZIP archive. Preparing checks the
// publisher's signature before the archive is opened, reads and checks its
// manifest, unpacks every entry beneath a staging folder `.neu-<fassung>` and
// checks the unpacked files against the integrity list; nothing the user runs
// changes until the user has agreed. Putting it in place then replaces a
// version of the same name, renames the staging folder and makes it current.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/laufzeit/appfehler.hpp"
#include "app/plugins/manifest.hpp"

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
};

struct PluginEingespielt {
    Manifest manifest;
    std::vector<std::string> andere_fassungen;
    std::uint64_t dateien = 0;
    std::uint64_t bytes = 0;
    std::uint64_t geprueft = 0;
};

// `archiv`: the file to read; `quelle`: how the texts name it (the user's path or address);
// `signatur`: the bytes of `<quelle>.minisig`, none when there is none.
[[nodiscard]] AppResult<VorbereitetesPaket> plugin_paket_vorbereiten(
    const std::filesystem::path& archiv, std::string_view quelle,
    const std::optional<std::string>& signatur);

// Steps after the agreement: the version in place and current, leftovers tidied.
[[nodiscard]] AppResult<PluginEingespielt> plugin_paket_einsetzen(const VorbereitetesPaket& paket);

// The user said no, or the job ended otherwise: the staging folder goes.
void plugin_paket_verwerfen(const VorbereitetesPaket& paket);

// The refusal of a package without its signature file.
[[nodiscard]] AppError signatur_fehlt(std::string_view quelle);

// The signature beside a local file: `<pfad>.minisig`, at most 4,096 bytes read.
[[nodiscard]] std::optional<std::string> signatur_neben(const std::filesystem::path& pfad);

// Preparing and putting in place at once, for a package the user already agreed to.
[[nodiscard]] AppResult<PluginEingespielt> plugin_install_archive(
    const std::filesystem::path& quelle);

}  // namespace kelvo::app
