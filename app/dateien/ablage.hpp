#pragma once

// The file work of the attachment and file-browser use cases: the tray
// compartment of an attachment, writing into a folder the user chose,
// listing a folder, reading a file to attach, and the browser's places.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/dateien/sichten_dateien.hpp"

namespace kelvo::app {

// The compact JSON array text of account, message id and attachment id.
[[nodiscard]] std::string ablagefach_schluessel(std::string_view konto, std::string_view nachricht,
                                                std::string_view anhang);
// 16 lower-case hexadecimal digits: a 64-bit FNV-1a-style hash of the key
// with the multiplier 0x1000000001b3.
[[nodiscard]] std::string ablagefach_name(std::string_view schluessel);

// Writes the bytes as `name` into the key's compartment of the tray
// (created with mode 0700), replacing a file of that name; answers its path.
[[nodiscard]] std::expected<std::filesystem::path, std::string> ablagefach_schreiben(
    const std::filesystem::path& ablage, std::string_view schluessel, std::string_view name,
    std::span<const std::uint8_t> daten);

// Writes a new file `name` into the existing folder `ordner`; an existing
// target answers "SCHON_DA:" and its path unless `ueberschreiben`. Never
// follows a link out of the folder or onto a file of a blocked kind.
[[nodiscard]] std::expected<std::filesystem::path, std::string> datei_in_ordner_ablegen(
    const std::filesystem::path& ordner, std::string_view name, std::span<const std::uint8_t> daten,
    bool ueberschreiben);

// An existing folder (links followed) in the file manager, by its canonical path.
[[nodiscard]] std::expected<void, std::string> ordner_zeigen(std::string_view pfad);

inline constexpr std::size_t kOrdnerHoechstens = 5'000;
[[nodiscard]] std::expected<OrdnerInhaltDto, std::string> ordnerinhalt_lesen(std::string_view pfad);
// The same of a folder already opened (the descriptor is taken and closed); `pfad` names it.
[[nodiscard]] std::expected<OrdnerInhaltDto, std::string> ordnerinhalt_aus(int fd,
                                                                           std::string_view pfad);

inline constexpr std::uint64_t kPlattenAnhangHoechstens = 26'214'400;
[[nodiscard]] std::string_view mime_fuer_endung(std::string_view name);
// A file the user picked, as an attachment; none of our own database files (also through a
// link), whose reading would drop the program's locks on them.
inline constexpr std::string_view kEigeneDatenAnhang =
    "Diese Datei gehört zu Fenra Kelvos Daten und kann nicht angehängt werden.";
[[nodiscard]] std::expected<AnhangVonPlatteDto, std::string> platten_anhang_lesen(
    std::string_view pfad, const std::filesystem::path& datenordner);

// The browser's places below the home folder (none without one) and "/".
[[nodiscard]] std::vector<DateiortDto> dateiorte_sammeln(
    const std::optional<std::filesystem::path>& heim);
// The same below $HOME.
[[nodiscard]] std::vector<DateiortDto> dateiorte_sammeln();

}  // namespace kelvo::app
