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

#include "app/dateien/dateiwerkzeuge.hpp"
#include "app/dateien/sichten_dateien.hpp"
#include "platform/fenster/fenster.hpp"

namespace kelvo::shell {

// The viewer's reading of a named file lives with the file tools (app/dateien).
using app::betrachterdatei_lesen;
using app::dateianfang_lesen;
using app::kBetrachterGrenze;

[[nodiscard]] std::expected<app::DateiansichtDto, std::string> pfad_ansicht_laden(
    const std::filesystem::path& pfad);

// The command `dokument_lesen`: a path given by the page is read only for
// the main window.
[[nodiscard]] std::expected<app::DateiansichtDto, std::string> dokument_lesen(
    platform::Fenster fenster, std::string pfad);

}  // namespace kelvo::shell
