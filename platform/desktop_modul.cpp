#include "platform/desktop_modul.hpp"

#include <dlfcn.h>

#include <cstdlib>
#include <mutex>
#include <system_error>

#include "platform/fenster/fenster_schleife.hpp"

namespace kelvo::platform {
namespace {

std::string modultext(const std::filesystem::path& pfad, std::string_view rest) {
    std::string text = "Das Desktop-Modul „";
    text += pfad.string();
    text += "“ ";
    text += rest;
    return text;
}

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
    if (std::filesystem::exists(geraete / "nvidiactl", fehler)) return true;
    std::filesystem::directory_iterator eintraege(geraete / "dri", fehler);
    if (fehler) return false;
    for (const auto& eintrag : eintraege) {
        const std::string name = eintrag.path().filename().string();
        if (name.starts_with("card") || name.starts_with("renderD")) return true;
    }
    return false;
}

void webansicht_umgebung_setzen(Modus modus, const std::filesystem::path& geraete) {
    constexpr const char* kOhneCompositing = "WEBKIT_DISABLE_COMPOSITING_MODE";
    if (modus != Modus::desktop || std::getenv(kOhneCompositing) != nullptr) return;
    if (!grafikgeraet_da(geraete)) ::setenv(kOhneCompositing, "1", 0);
}

std::expected<const DesktopModul*, std::string> desktop_modul_oeffnen(
    const std::filesystem::path& pfad) {
    std::error_code fehler;
    if (!std::filesystem::is_regular_file(pfad, fehler)) {
        return std::unexpected(modultext(
            pfad, "fehlt; ohne es öffnet Kelvo keine Fenster. Mit TARVEX_OBERFLAECHE=browser "
                  "startet Kelvo für den Browser."));
    }
    // RTLD_NOW: a module that cannot resolve everything fails here, not in the middle of a
    // window operation. Never closed: windows and channels keep pointers into it.
    void* griff = ::dlopen(pfad.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (griff == nullptr) {
        const char* grund = ::dlerror();
        return std::unexpected(
            modultext(pfad, std::string("lässt sich nicht laden: ") + (grund ? grund : "?")));
    }
    using Einstieg = const DesktopModul* (*)(int, const DesktopWirt*);
    auto einstieg = reinterpret_cast<Einstieg>(::dlsym(griff, "kelvo_desktop_modul"));
    const DesktopModul* modul = einstieg ? einstieg(kDesktopSchnittstelle, &wirt()) : nullptr;
    if (modul == nullptr) {
        ::dlclose(griff);
        return std::unexpected(modultext(pfad, "gehört zu einer anderen Ausgabe von Kelvo."));
    }
    return modul;
}

std::expected<const DesktopModul*, std::string> desktop_modul() {
    static std::once_flag einmal;
    static std::expected<const DesktopModul*, std::string> ergebnis =
        std::unexpected(std::string());
    std::call_once(einmal, [] {
        std::error_code fehler;
        const auto programm = std::filesystem::read_symlink("/proc/self/exe", fehler);
        if (fehler) {
            ergebnis = std::unexpected(
                modultext(kDesktopModulDatei, "ist nicht zu finden: Der Ort des Programms ist "
                                              "unbekannt."));
            return;
        }
        ergebnis = desktop_modul_oeffnen(programm.parent_path() / kDesktopModulDatei);
    });
    return ergebnis;
}

}  // namespace kelvo::platform
