#pragma once

// The bridge object `window.__KELVO__` that pages use to reach the core:
//   aufrufen(befehl, argumente) -> Promise of the result; rejected with the
//                                  failure value the core sent
//   rueckrufAnmelden(f) -> id     a callback for channel messages; the page
//   rueckrufAbmelden(id)          passes "__CHANNEL__:<id>" as an argument
//   fenster, modus                 the window label, "desktop" or "browser"
// On a desktop the host injects it into the top frame of its own pages only;
// in a browser the page loads it from kBrueckenPfad and takes the key from
// the address it was opened with.

#include <string>
#include <string_view>

namespace kelvo::platform {

// The name of the script-message handler on the desktop.
inline constexpr std::string_view kBrueckenHandler = "kelvo";

// The script injected on the desktop, bound to one window's secret and label.
[[nodiscard]] std::string bruecke_skript_desktop(std::string_view geheimnis,
                                                 std::string_view label);

// The script served at kBrueckenPfad. It sets up the browser bridge and does
// nothing inside a desktop window, where the injected bridge is there first.
[[nodiscard]] std::string bruecke_skript_browser();

// `text` as a JSON string.
[[nodiscard]] std::string json_zeichenkette(std::string_view text);

}  // namespace kelvo::platform
