#pragma once

// Viewer intake of local files: a file path becomes the viewer's content
// record. A video is not read at all but released through the loopback media
// server and shown by link; every other file is read under a size limit and
// handed to the document readers.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/dateien/sichten_dateien.hpp"
#include "platform/fenster/fenster.hpp"

namespace kelvo::shell {

inline constexpr std::uint64_t kBetrachterGrenze = 67'108'864;  // 64 MiB

// What the document readers contribute: whether a name is shown by the
// viewer and its content record. Until the document readers are part of the
// program only videos are shown.
struct Dokumentleser {
    std::function<bool(std::string_view name)> anzeigbar;
    std::function<std::expected<app::DateiansichtDto, std::string>(std::string_view name,
                                                                   std::vector<std::uint8_t> bytes)>
        ansicht;
};
[[nodiscard]] const Dokumentleser& dokumentleser();

// True for the video extensions .mp4, .m4v, .webm, .ogv and .mov (any case).
[[nodiscard]] bool ist_videoname(std::string_view name);

// "video/mp4", "video/webm", "video/ogg" from the leading bytes, or none.
[[nodiscard]] std::optional<std::string> video_typ_aus_kopf(std::span<const std::uint8_t> kopf);

[[nodiscard]] std::expected<std::vector<std::uint8_t>, std::string> betrachterdatei_lesen(
    const std::filesystem::path& pfad, std::uint64_t grenze,
    const Dokumentleser& leser = dokumentleser());
[[nodiscard]] std::expected<std::vector<std::uint8_t>, std::string> dateianfang_lesen(
    const std::filesystem::path& pfad, std::size_t n, const Dokumentleser& leser = dokumentleser());

[[nodiscard]] std::expected<app::DateiansichtDto, std::string> pfad_ansicht_laden(
    const std::filesystem::path& pfad, const Dokumentleser& leser = dokumentleser());

// The command `dokument_lesen`: a path given by the page is read only for
// the main window.
[[nodiscard]] std::expected<app::DateiansichtDto, std::string> dokument_lesen(
    platform::Fenster fenster, std::string pfad);

}  // namespace kelvo::shell
