/*
 * Decides from the environment whether Kelvo runs in desktop windows or in the browser, and starts
 * the matching host. Both kinds come back as a `Fensterhost`, and a failed start comes back as
 * text in the `expected`. A desktop start that fails is reported and does not fall back to the
 * browser.
 */
#include "platform/fenster/fenster.hpp"

#include <charconv>
#include <cstdlib>
#include <string>

#include "platform/desktop_modul.hpp"
#include "platform/fenster/bruecke_http.hpp"

namespace kelvo::platform {
namespace {

// Unset and empty variables look the same to callers. The view points into the environment itself,
// so it must not outlive a change to that variable.
std::string_view umgebung(const char* name) {
    const char* wert = std::getenv(name);
    return wert ? std::string_view(wert) : std::string_view();
}

std::string anzeige_fehlt_text() {
    std::string_view name = umgebung("DISPLAY");
    if (name.empty()) name = umgebung("WAYLAND_DISPLAY");
    return "Die Anzeige „" + std::string(name) +
           "“ ist nicht erreichbar; ohne sie öffnet Kelvo keine Fenster. Mit "
           "TARVEX_OBERFLAECHE=browser startet Kelvo für den Browser.";
}

}  // namespace

Modus modus_waehlen() {
    // The explicit choice comes first, so it wins even where a display is set.
    if (umgebung("TARVEX_OBERFLAECHE") == "browser") return Modus::browser;
    if (umgebung("DISPLAY").empty() && umgebung("WAYLAND_DISPLAY").empty()) return Modus::browser;
    return Modus::desktop;
}

std::optional<std::uint16_t> port_aus_umgebung() {
    std::string_view text = umgebung("TARVEX_PORT");
    unsigned port = 0;
    auto [ende, fehler] = std::from_chars(text.data(), text.data() + text.size(), port);
    // The whole text must be a number from 1 to 65535: "80a" stops before the end, "65536" is too
    // large, and both give no port. Parsing into the wider `unsigned` lets the range be checked
    // before the cast.
    if (text.empty() || fehler != std::errc{} || ende != text.data() + text.size() || port == 0 ||
        port > 65535) {
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(port);
}

std::expected<std::unique_ptr<Fensterhost>, std::string> fensterhost_starten(HostKonfig konfig,
                                                                             Modus modus) {
    if (modus == Modus::desktop) {
        auto modul = desktop_modul();
        if (!modul) return std::unexpected(std::move(modul.error()));
        // `konfig` is moved only once GTK is ready.
        if ((*modul)->gtk_bereit()) return (*modul)->host_starten(std::move(konfig));
        // Served for the browser instead, a start from the desktop would only print an address
        // nobody reads: no window, no word.
        return std::unexpected(anzeige_fehlt_text());
    }
    auto host = BrowserHost::starten(std::move(konfig));
    if (!host) return std::unexpected(std::move(host.error()));
    return std::unique_ptr<Fensterhost>(std::move(*host));
}

}  // namespace kelvo::platform
