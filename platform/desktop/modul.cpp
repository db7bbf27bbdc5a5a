#include "platform/desktop/modul.hpp"

#include "platform/desktop/fenster_webkit.hpp"
#include "platform/desktop_modul.hpp"
#include "platform/fenster/fenster_schleife.hpp"

// The UI loop and the deny list exist once, in the program: the module's calls of them go
// through the table the program handed over.

namespace kelvo::platform {
namespace {

const DesktopWirt* g_wirt = nullptr;

const DesktopModul kModul{
    .gtk_bereit = &webkit_verfuegbar,
    .host_starten = &webkit_host_starten,
    .meldungsfenster = &gtk_meldungsfenster,
    .fenster_sammeln = &x11_fenster_sammeln,
};

}  // namespace

bool ui_posten(std::move_only_function<void()> arbeit) {
    return g_wirt->ui_posten(std::move(arbeit));
}
bool ist_ui_thread() { return g_wirt->ist_ui_thread(); }
void ui_schleife_beenden() { g_wirt->ui_schleife_beenden(); }
bool programm_gesperrt(std::string_view dateiname) { return g_wirt->programm_gesperrt(dateiname); }
bool titel_gesperrt(std::string_view titel) { return g_wirt->titel_gesperrt(titel); }

}  // namespace kelvo::platform

extern "C" __attribute__((visibility("default"))) const kelvo::platform::DesktopModul*
kelvo_desktop_modul(int schnittstelle, const kelvo::platform::DesktopWirt* wirt) {
    if (schnittstelle != kelvo::platform::kDesktopSchnittstelle || wirt == nullptr) return nullptr;
    kelvo::platform::g_wirt = wirt;
    return &kelvo::platform::kModul;
}
