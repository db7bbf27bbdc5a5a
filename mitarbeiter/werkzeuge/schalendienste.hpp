#pragma once

// What only the shell has, filled by the shell at start: the performance
// log and the document reader of the built-in viewer.

#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/dateien/sichten_dateien.hpp"

namespace kelvo::mitarbeiter {

struct Schalendienste {
    // One line of the performance log (kind, milliseconds, detail).
    std::function<void(std::string_view, std::uint64_t, std::string_view)> leistung;
    // A file's bytes as the viewer's content record; none: not readable here.
    std::function<std::expected<app::DateiansichtDto, std::string>(std::string_view name,
                                                                   std::vector<std::uint8_t> daten)>
        datei_ansicht_laden;
};

}  // namespace kelvo::mitarbeiter
