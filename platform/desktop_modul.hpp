#pragma once

// Desktop mode's window system (GTK, WebKitGTK, Xlib) lives in a module of its own,
// kelvo-desktop.so beside the program, opened the first time a window, a message box or the
// list of other programs' windows is needed: a start for the browser maps none of those
// libraries.

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fenster/fenster.hpp"
#include "platform/fensterliste.hpp"
#include "platform/meldung.hpp"

namespace kelvo::platform {

inline constexpr std::string_view kDesktopModulDatei = "kelvo-desktop.so";

// Raised whenever one of the two tables below changes, so that a module of another build is
// refused instead of called with the wrong layout.
inline constexpr int kDesktopSchnittstelle = 1;

// What the module takes from the program: the UI loop and the deny list exist once, here.
struct DesktopWirt {
    bool (*ui_posten)(std::move_only_function<void()> arbeit) = nullptr;
    bool (*ist_ui_thread)() = nullptr;
    void (*ui_schleife_beenden)() = nullptr;
    bool (*programm_gesperrt)(std::string_view dateiname) = nullptr;
    bool (*titel_gesperrt)(std::string_view titel) = nullptr;
};

// What the module offers. Call `gtk_bereit` first, on the main thread.
struct DesktopModul {
    bool (*gtk_bereit)() = nullptr;
    std::expected<std::unique_ptr<Fensterhost>, std::string> (*host_starten)(HostKonfig konfig) =
        nullptr;
    bool (*meldungsfenster)(std::string_view titel, std::string_view text,
                            MeldungsArt art) = nullptr;
    std::expected<std::vector<Desktopfenster>, std::string> (*fenster_sammeln)() = nullptr;
};

// The module beside the running program, opened once; the German reason when it is missing,
// cannot be loaded or belongs to another build.
[[nodiscard]] std::expected<const DesktopModul*, std::string> desktop_modul();

// Whether `geraete` (normally /dev) holds a GPU that OpenGL can draw on: a DRM device under
// dri/ or NVIDIA's control device. Without one, OpenGL is Mesa's software renderer.
[[nodiscard]] bool grafikgeraet_da(const std::filesystem::path& geraete);

// Before the first thread starts, in desktop mode: without a GPU under `geraete`, WebKit's
// compositing goes (WEBKIT_DISABLE_COMPOSITING_MODE=1, which the page's processes inherit), as
// it would only draw the same pixels through software OpenGL, whose set-up costs the start about
// 80 ms in the program and again in the page's process. A value the user set stays.
void webansicht_umgebung_setzen(Modus modus, const std::filesystem::path& geraete = "/dev");

// The module at `pfad`. It stays loaded for the life of the process.
[[nodiscard]] std::expected<const DesktopModul*, std::string> desktop_modul_oeffnen(
    const std::filesystem::path& pfad);

}  // namespace kelvo::platform

// The module's one exported function: its table, or null when `schnittstelle` is not its own.
extern "C" const kelvo::platform::DesktopModul* kelvo_desktop_modul(
    int schnittstelle, const kelvo::platform::DesktopWirt* wirt);
