/*
 * Shows a message in a window if a display can be reached and on standard error otherwise; each
 * function builds on the one before it.
 */
#include "platform/meldung.hpp"

#include <cstdlib>
#include <iostream>

#include "platform/desktop_modul.hpp"

namespace kelvo::platform {

namespace {

bool umgebung_gesetzt(const char* name) {
    const char* wert = std::getenv(name);
    // A variable that is set but empty counts as unset.
    return wert != nullptr && *wert != '\0';
}

}  // namespace

bool anzeige_vorhanden() {
    if (!umgebung_gesetzt("DISPLAY") && !umgebung_gesetzt("WAYLAND_DISPLAY")) return false;
    // Only now the window system's libraries are loaded: without a display they stay out.
    auto modul = desktop_modul();
    return modul && (*modul)->gtk_bereit();
}

bool meldungsfenster_zeigen(std::string_view titel, std::string_view text, MeldungsArt art) {
    if (!anzeige_vorhanden()) return false;
    // Dereferenced unchecked: anzeige_vorhanden() has just answered true, which it does only after
    // desktop_modul() delivered a module.
    return (*desktop_modul())->meldungsfenster(titel, text, art);
}

void meldung_zeigen(std::string_view titel, std::string_view text, MeldungsArt art) {
    if (meldungsfenster_zeigen(titel, text, art)) return;
    std::cerr << titel << ": " << text << '\n';
}

}  // namespace kelvo::platform
