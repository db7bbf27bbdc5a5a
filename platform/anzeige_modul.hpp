#pragma once

// Drawing SVG into PNG (librsvg, cairo) and desktop notifications (libnotify) live in a module of
// their own, kelvo-anzeige.so beside the program, opened the first time a picture is drawn or a
// notification shown: a start that needs neither maps none of those libraries.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/benachrichtigung.hpp"

namespace kelvo::platform {

inline constexpr std::string_view kAnzeigeModulDatei = "kelvo-anzeige.so";

// Raised whenever the table below changes, so that a module of another build is refused
// instead of called with the wrong layout.
inline constexpr int kAnzeigeSchnittstelle = 1;

struct SvgFehler {
    enum class Art {
        Modul,     // the module is not there; `detail` is its German reason
        Zeichnen,  // librsvg refused the text or the drawing; `detail` is its reason
        Flaeche,   // no picture of that size; `detail` is cairo's reason
        Png,       // the PNG could not be written; `detail` is cairo's reason
    };
    Art art = Art::Zeichnen;
    std::string detail;
};

// What the module offers.
struct AnzeigeModul {
    std::expected<std::string, SvgFehler> (*svg_als_png)(std::string_view svg, int breite,
                                                         int hoehe) = nullptr;
    std::expected<void, BenachrichtigungFehler> (*benachrichtigung_zeigen)(
        std::string_view titel, std::string_view text) = nullptr;
};

// The module beside the running program, opened once; the German reason when it is missing,
// cannot be loaded or belongs to another build.
[[nodiscard]] std::expected<const AnzeigeModul*, std::string> anzeige_modul();

// The module at `pfad`. It stays loaded for the life of the process.
[[nodiscard]] std::expected<const AnzeigeModul*, std::string> anzeige_modul_oeffnen(
    const std::filesystem::path& pfad);

// The SVG text drawn onto a transparent picture of `breite` × `hoehe` pixels (the view box
// fills it), as PNG bytes. Safe to call from any thread.
[[nodiscard]] std::expected<std::string, SvgFehler> svg_als_png(std::string_view svg, int breite,
                                                                int hoehe);

}  // namespace kelvo::platform

// The module's one exported function: its table, or null when `schnittstelle` is not its own.
extern "C" const kelvo::platform::AnzeigeModul* kelvo_anzeige_modul(int schnittstelle);
