#pragma once

// The font catalogue in memory: one catalogued font file, a catalogue, the
// one process-wide state with the catalogue in force and up to four earlier
// ones (pages that loaded them keep their ids), and the font mask in which
// the editor expects its font files.

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>

#include "core/json.hpp"

namespace kelvo::app {

struct Eintrag {
    std::string id;           // "<generation>/<name>"
    std::string pfad;         // where the file lies
    bool verkleidet = false;  // already in the editor's disguise (the package's own)

    friend bool operator==(const Eintrag&, const Eintrag&) = default;
    static constexpr auto json_fields() {
        using T = Eintrag;
        return core::json::record("Eintrag", core::json::field("id", &T::id),
                                  core::json::field("pfad", &T::pfad),
                                  core::json::field("verkleidet", &T::verkleidet));
    }
};

// Never changed once made; shared by handle.
struct Schriftkatalog {
    std::string text;  // the AllFonts.js served in place of the package's
    std::map<std::string, Eintrag> tafel;
    std::uint64_t neue_familien = 0;
    std::uint64_t neue_dateien = 0;
};

inline constexpr std::size_t kFruehereKataloge = 4;

// The default key of the editor package's own disguised font files
// (`TARVEX_SCHRIFTMASKE` sets another); the bridge takes the same mask off.
inline constexpr std::array<std::uint8_t, 16> kSchriftmaske = {
    0xA0, 0x66, 0xD6, 0x20, 0x14, 0x96, 0x4D, 0x0A, 0x88, 0x8C, 0x52, 0xA2, 0xF7, 0x4B, 0x2C, 0x3F};

struct Schriftkatalogzustand {
    std::shared_ptr<const Schriftkatalog> aktuell;               // none: the package's own fonts
    std::deque<std::shared_ptr<const Schriftkatalog>> fruehere;  // most recent first
    std::array<std::uint8_t, 16> maske = kSchriftmaske;          // the installed package's disguise
};

// Under the state's lock: the old catalogue goes to the front of `fruehere`.
void schriftkatalog_einsetzen(Schriftkatalogzustand& z, std::shared_ptr<const Schriftkatalog> neu);

// The entry of a font id: the catalogue in force first, then the earlier ones.
[[nodiscard]] const Eintrag* schrift_finden(const Schriftkatalogzustand& z, const std::string& id);

// XORs the first 32 bytes (fewer when shorter) with the key; twice restores.
void schrift_verkleiden(std::string& daten,
                        const std::array<std::uint8_t, 16>& schluessel = kSchriftmaske);

}  // namespace kelvo::app
