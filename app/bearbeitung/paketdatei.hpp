#pragma once

// A file of the editor package, read whole by plain blocking reads.

#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>

namespace kelvo::app {

struct Paketlesefehler {
    bool fehlt = false;  // nothing of that name (ENOENT, ENOTDIR)
    int fehlernummer = 0;
};

// `reserve` bytes more are kept free at the end for what the caller appends.
[[nodiscard]] std::expected<std::string, Paketlesefehler> paketdatei_lesen(
    const std::filesystem::path& pfad, std::size_t reserve = 0);

// "{path} liess sich nicht lesen: {the system's text}".
[[nodiscard]] std::string paketdatei_fehlertext(const std::filesystem::path& pfad,
                                                int fehlernummer);

}  // namespace kelvo::app
