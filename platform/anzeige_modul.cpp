/*
 * Opens the display module through the shared loader and forwards drawing to its table. Each call
 * of svg_als_png fetches the kept result of the first opening, and a failure there becomes an
 * error of the kind Modul.
 */
#include "platform/anzeige_modul.hpp"

#include <mutex>

#include "platform/modul_laden.hpp"

namespace kelvo::platform {
namespace {

constexpr Modulangabe kAnzeige{
    .datei = kAnzeigeModulDatei,
    .bezeichnung = "Das Anzeige-Modul",
    .fehlt = "ohne es zeichnet Kelvo keine Bilder und zeigt keine Desktop-Benachrichtigungen.",
    .einstieg = "kelvo_anzeige_modul",
};

}  // namespace

std::expected<const AnzeigeModul*, std::string> anzeige_modul_oeffnen(
    const std::filesystem::path& pfad) {
    auto t = modul_oeffnen(pfad, kAnzeige, [](void* einstieg) -> const void* {
        // The entry point arrives as a bare address; it gets its type back here and is asked with
        // this build's interface number.
        return reinterpret_cast<decltype(&kelvo_anzeige_modul)>(einstieg)(kAnzeigeSchnittstelle);
    });
    if (!t) return std::unexpected(std::move(t.error()));
    return static_cast<const AnzeigeModul*>(*t);
}

std::expected<const AnzeigeModul*, std::string> anzeige_modul() {
    static std::once_flag einmal;
    // A failure is kept as well: a module put in place later is not found until the next start.
    static std::expected<const AnzeigeModul*, std::string> ergebnis =
        std::unexpected(std::string());
    std::call_once(einmal, [] {
        auto pfad = modul_beim_programm(kAnzeige);
        ergebnis = pfad ? anzeige_modul_oeffnen(*pfad) : std::unexpected(std::move(pfad.error()));
    });
    return ergebnis;
}

std::expected<std::string, SvgFehler> svg_als_png(std::string_view svg, int breite, int hoehe) {
    auto m = anzeige_modul();
    if (!m) return std::unexpected(SvgFehler{SvgFehler::Art::Modul, m.error()});
    return (*m)->svg_als_png(svg, breite, hoehe);
}

}  // namespace kelvo::platform
