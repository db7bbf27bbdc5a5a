/*
 * Gives the program a checked way to its window system and prepares the environment that system
 * starts in. The UI functions and lock checks are gathered in one static table, which is handed to
 * the module's entry function; the module's own table comes back and is kept for the whole
 * process. Before that, the device folder decides whether WebKit is told to go without
 * compositing.
 */
#include "platform/desktop_modul.hpp"

#include <cstdlib>
#include <mutex>
#include <system_error>

#include "platform/fenster/fenster_schleife.hpp"
#include "platform/modul_laden.hpp"

namespace kelvo::platform {
namespace {

constexpr Modulangabe kDesktop{
    .datei = kDesktopModulDatei,
    .bezeichnung = "Das Desktop-Modul",
    .fehlt =
        "ohne es öffnet Kelvo keine Fenster. Mit TARVEX_OBERFLAECHE=browser startet Kelvo "
        "für den Browser.",
    .einstieg = "kelvo_desktop_modul",
};

// The module keeps the address of this table and calls through it later, so it must be static and
// stay unchanged.
const DesktopWirt& wirt() {
    static const DesktopWirt w{
        .ui_posten = &ui_posten,
        .ist_ui_thread = &ist_ui_thread,
        .ui_schleife_beenden = &ui_schleife_beenden,
        .programm_gesperrt = &programm_gesperrt,
        .titel_gesperrt = &titel_gesperrt,
    };
    return w;
}

}  // namespace

bool grafikgeraet_da(const std::filesystem::path& geraete) {
    std::error_code fehler;
    // Checked first because this device counts even without a dri folder. Errors go into the code,
    // so an unreadable path means no device instead of an exception.
    if (std::filesystem::exists(geraete / "nvidiactl", fehler)) return true;
    std::filesystem::directory_iterator eintraege(geraete / "dri", fehler);
    if (fehler) return false;
    for (const auto& eintrag : eintraege) {
        const std::string name = eintrag.path().filename().string();
        // "card0" and "renderD128" count, a folder such as "by-path" does not.
        if (name.starts_with("card") || name.starts_with("renderD")) return true;
    }
    return false;
}

void webansicht_umgebung_setzen(Modus modus, const std::filesystem::path& geraete) {
    constexpr const char* kOhneCompositing = "WEBKIT_DISABLE_COMPOSITING_MODE";
    // Mere presence of the variable decides, so a value of "0" also stays as it is.
    if (modus != Modus::desktop || std::getenv(kOhneCompositing) != nullptr) return;
    if (!grafikgeraet_da(geraete)) ::setenv(kOhneCompositing, "1", 0);
}

std::expected<const DesktopModul*, std::string> desktop_modul_oeffnen(
    const std::filesystem::path& pfad) {
    // Never closed: windows and channels keep pointers into it.
    auto t = modul_oeffnen(pfad, kDesktop, [](void* einstieg) -> const void* {
        return reinterpret_cast<decltype(&kelvo_desktop_modul)>(einstieg)(kDesktopSchnittstelle,
                                                                          &wirt());
    });
    if (!t) return std::unexpected(std::move(t.error()));
    return static_cast<const DesktopModul*>(*t);
}

std::expected<const DesktopModul*, std::string> desktop_modul() {
    static std::once_flag einmal;
    static std::expected<const DesktopModul*, std::string> ergebnis =
        std::unexpected(std::string());
    std::call_once(einmal, [] {
        auto pfad = modul_beim_programm(kDesktop);
        // A failure is stored like a success: later calls get the same reason and do not try
        // again.
        ergebnis = pfad ? desktop_modul_oeffnen(*pfad) : std::unexpected(std::move(pfad.error()));
    });
    return ergebnis;
}

}  // namespace kelvo::platform
