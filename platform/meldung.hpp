#pragma once

#include <string_view>

namespace kelvo::platform {

enum class MeldungsArt { info, warnung, fehler };

// Whether a graphical display can be reached ($DISPLAY or $WAYLAND_DISPLAY
// set and GTK starts on it). Call on the main thread: it initialises GTK.
[[nodiscard]] bool anzeige_vorhanden();

// A modal message box with only an OK button and no owner window; returns
// once it is closed. Answers false, showing nothing, when there is no
// display. Call on the main thread.
bool meldungsfenster_zeigen(std::string_view titel, std::string_view text, MeldungsArt art);

// The message box when a display is there, else the title and text on
// standard error.
void meldung_zeigen(std::string_view titel, std::string_view text,
                    MeldungsArt art = MeldungsArt::fehler);

}  // namespace kelvo::platform
