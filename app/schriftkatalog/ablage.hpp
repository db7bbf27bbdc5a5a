#pragma once

// The stored font catalogue: its folder, the machine's font folders, the
// editor package's identity a catalogue was built for, the two files
// `AllFonts.js` and `dateien.json`, and loading them once at start.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/laufzeit/appfehler.hpp"
#include "app/plugins/pluginliste.hpp"
#include "app/schriftkatalog/katalog.hpp"
#include "app/schriftkatalog/zustand.hpp"
#include "core/gesperrt.hpp"

namespace kelvo::app {

// `TARVEX_SCHRIFTEN` as given (empty: the current folder), else `schriften`
// in the data folder. Not created here.
[[nodiscard]] std::filesystem::path schriften_ordner();
// The font folders fontconfig lists, existing ones, in its order.
[[nodiscard]] std::vector<std::filesystem::path> schriftordner_finden();

// The first 16 hexadecimal digits of the SHA-256 of the package's script.
[[nodiscard]] std::string allfonts_pruefsumme(std::string_view bytes);

struct Paketkennung {
    std::string paket;  // "<kennung> <fassung>"
    std::string summe;
};
[[nodiscard]] std::filesystem::path allfonts_pfad(const InstalliertesPlugin& paket);
// The package's own script, or "{path} liess sich nicht lesen: {error}".
[[nodiscard]] std::expected<std::string, std::string> paketskript_lesen(
    const InstalliertesPlugin& paket);
[[nodiscard]] Paketkennung paketkennung_bilden(const InstalliertesPlugin& paket,
                                               std::string_view skript);
[[nodiscard]] std::expected<Paketkennung, std::string> schriftkatalog_allfonts_laden(
    const InstalliertesPlugin& paket);

// "k", the time in base 36, a process-wide counter modulo 36 in base 36.
[[nodiscard]] std::string katalogkennzeichen_bilden(std::int64_t ms);

// The list in `dateien.json`.
struct Abgelegt {
    std::string generation;
    std::string paket;
    std::string summe;
    std::vector<Eintrag> dateien;
    std::uint64_t neue_familien = 0;
    std::uint64_t neue_dateien = 0;

    static constexpr auto json_fields() {
        using T = Abgelegt;
        namespace j = core::json;
        return j::record("Abgelegt", j::field("generation", &T::generation),
                         j::field("paket", &T::paket), j::field("summe", &T::summe),
                         j::field("dateien", &T::dateien),
                         j::field("neue_familien", &T::neue_familien),
                         j::field("neue_dateien", &T::neue_dateien));
    }
};
// Indented by two blanks, keys in field order, no final line feed.
[[nodiscard]] std::string abgelegt_schreiben(const Abgelegt& a);

// Both files under `.neu` names first; the script moves into place before
// the list, and start-up takes the pair only when they match.
[[nodiscard]] AppResult<void> schriftkatalog_ablegen(const Katalogbau& bau,
                                                     const Paketkennung& kennung);
[[nodiscard]] AppResult<void> schriftkatalog_entfernen();

// The stored catalogue when it was built for this package and its two files
// belong together; every other case is silent.
[[nodiscard]] std::shared_ptr<const Schriftkatalog> abgelegten_schriftkatalog_lesen(
    const InstalliertesPlugin& paket);
// The mask of the package's font files: `TARVEX_SCHRIFTMASKE` as 32 hex
// digits, else `kSchriftmaske`; any other value is refused with its text.
[[nodiscard]] std::expected<std::array<std::uint8_t, 16>, std::string> schriftmaske_einstellung();

// Once at start, before the first editor request.
void abgelegten_schriftkatalog_laden(const Editorpaket& paket,
                                     core::Gesperrt<Schriftkatalogzustand>& zustand);

}  // namespace kelvo::app
