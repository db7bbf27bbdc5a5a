#pragma once

// Viewer intake of local files: a file path becomes the viewer's content
// record. A video is not read at all but released through the loopback media
// server and shown by link; every other file is read under a size limit and
// handed to the viewer's content (app/dateien/dateiansicht.hpp).

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/dateien/sichten_dateien.hpp"
#include "platform/fenster/fenster.hpp"

namespace kelvo::shell {

inline constexpr std::uint64_t kBetrachterGrenze = 67'108'864;  // 64 MiB

// The whole file (at most `grenze` bytes) or its first `n` bytes, for the
// names `datei_ist_anzeigbar` admits; the program's own databases are never
// opened (platform/nutzerdatei.hpp).
[[nodiscard]] std::expected<std::vector<std::uint8_t>, std::string> betrachterdatei_lesen(
    const std::filesystem::path& pfad, std::uint64_t grenze);
[[nodiscard]] std::expected<std::vector<std::uint8_t>, std::string> dateianfang_lesen(
    const std::filesystem::path& pfad, std::size_t n);

[[nodiscard]] std::expected<app::DateiansichtDto, std::string> pfad_ansicht_laden(
    const std::filesystem::path& pfad);

// The command `dokument_lesen`: a path given by the page is read only for
// the main window.
[[nodiscard]] std::expected<app::DateiansichtDto, std::string> dokument_lesen(
    platform::Fenster fenster, std::string pfad);

}  // namespace kelvo::shell
