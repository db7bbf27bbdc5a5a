#pragma once

// Building the editor's AllFonts.js in memory: the package's own script
// taken apart, the machine's font files read, their faces grouped into
// families and style places, the selection list extended. Writes no file.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/laufzeit/appfehler.hpp"
#include "app/schriftkatalog/schriftdatei.hpp"
#include "app/schriftkatalog/zustand.hpp"

namespace kelvo::app {

inline constexpr std::size_t kSchriftpfadeHoechstens = 4000;
inline constexpr std::size_t kSchriftklagenHoechstens = 20;
inline constexpr std::uint64_t kSchriftdateiHoechstBytes = 64ull * 1024 * 1024;

// The parts of the package's own script.
struct Grundkatalog {
    std::vector<std::string> dateien;
    std::vector<std::string> infozeilen;  // inside the outer brackets
    std::vector<std::string> familien;    // of each info line
    std::string bereiche;
    std::string auswahl;  // Base64
};

struct Katalogbau {
    std::string kennzeichen;
    std::string text;
    std::vector<Eintrag> eintraege;
    std::vector<std::string> klagen;  // at most 20
    std::uint64_t neue_familien = 0;
    std::uint64_t neue_dateien = 0;
};

// The text between the first `anfang` and the next `ende` after it.
[[nodiscard]] std::optional<std::string_view> allfonts_abschnitt(std::string_view text,
                                                                 std::string_view anfang,
                                                                 std::string_view ende);
[[nodiscard]] std::expected<Grundkatalog, std::string> allfonts_zerlegen(std::string_view text);
// One record of the selection list, little-endian.
[[nodiscard]] std::string auswahlsatz_schreiben(const Schriftschnitt& s, std::string_view pfad);
// Six bits per Base64 character, every other character skipped.
[[nodiscard]] std::string auswahl_dekodieren(std::string_view text);

[[nodiscard]] AppResult<Katalogbau> schriftkatalog_bauen(
    std::string_view paketskript, const std::filesystem::path& paketschriften,
    const std::vector<std::filesystem::path>& ordner, std::string_view kennzeichen);

}  // namespace kelvo::app
