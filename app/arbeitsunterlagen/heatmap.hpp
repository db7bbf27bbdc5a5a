#pragma once

// A work paper's one table as a PNG heatmap: the first column labels the rows, the others hold
// comparable numbers. The picture is written as SVG text and drawn by the display module
// through the fonts fontconfig finds, looked at once per process.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/arbeitsunterlagen/unterlage.hpp"

namespace kelvo::app {

// A number, no value (std::nullopt), or the cell message.
[[nodiscard]] Unterlagenergebnis<std::optional<double>> heatmap_zelle_lesen(std::string_view zelle);

// The text cut into lines of at most `hoechstens` characters, word by word.
[[nodiscard]] std::vector<std::string> text_umbrechen(std::string_view text,
                                                      std::size_t hoechstens);

// The SVG text of the picture, or the message of the first check that fails (everything before
// the rendering).
[[nodiscard]] Unterlagenergebnis<std::string> heatmap_svg(const Unterlage& u);

// The PNG bytes.
[[nodiscard]] Unterlagenergebnis<std::string> heatmap_erstellen(const Unterlage& u);

}  // namespace kelvo::app
