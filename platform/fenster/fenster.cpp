#include "platform/fenster/fenster.hpp"

#include <charconv>
#include <cstdio>
#include <cstdlib>

#include "platform/fenster/bruecke_http.hpp"
#include "platform/fenster/fenster_bruecke.hpp"
#include "platform/fenster/fenster_webkit.hpp"

namespace kelvo::platform {
namespace {

std::string_view umgebung(const char* name) {
    const char* wert = std::getenv(name);
    return wert ? std::string_view(wert) : std::string_view();
}

}  // namespace

Antwort& Antwort::operator=(Antwort&& andere) noexcept {
    if (this != &andere) {
        if (senke_) senden(Antwortart::fehler, json_text("Der Befehl endete ohne Antwort."));
        senke_ = std::move(andere.senke_);
        andere.senke_ = nullptr;
    }
    return *this;
}

Antwort::~Antwort() {
    if (senke_) senden(Antwortart::fehler, json_text("Der Befehl endete ohne Antwort."));
}

void Antwort::senden(Antwortart art, std::string json) {
    if (!senke_) return;
    auto senke = std::move(senke_);
    senke_ = nullptr;
    senke(art, std::move(json));
}

void Antwort::erfolg(std::string json) { senden(Antwortart::erfolg, std::move(json)); }
void Antwort::fehler(std::string json) { senden(Antwortart::fehler, std::move(json)); }
void Antwort::fehler_text(std::string_view text) { senden(Antwortart::fehler, json_text(text)); }
void Antwort::unbekannt(std::string_view befehl) {
    senden(Antwortart::unbekannt, json_text(unbekannt_text(befehl)));
}

std::string unbekannt_text(std::string_view befehl) {
    // The interface looks for exactly this form to recognise an older core.
    std::string text = "Command ";
    text += befehl;
    text += " not found";
    return text;
}

std::string fenster_fehlt_text(std::string_view label) {
    std::string text = "Das Fenster „";
    text += label;
    text += "“ gibt es nicht.";
    return text;
}

Modus modus_waehlen() {
    if (umgebung("TARVEX_OBERFLAECHE") == "browser") return Modus::browser;
    if (umgebung("DISPLAY").empty() && umgebung("WAYLAND_DISPLAY").empty()) return Modus::browser;
    return Modus::desktop;
}

std::optional<std::uint16_t> port_aus_umgebung() {
    std::string_view text = umgebung("TARVEX_PORT");
    unsigned port = 0;
    auto [ende, fehler] = std::from_chars(text.data(), text.data() + text.size(), port);
    if (text.empty() || fehler != std::errc{} || ende != text.data() + text.size() || port == 0 ||
        port > 65535) {
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(port);
}

std::expected<std::unique_ptr<Fensterhost>, std::string> fensterhost_starten(HostKonfig konfig,
                                                                             Modus modus) {
    if (modus == Modus::desktop) {
        if (webkit_verfuegbar()) return webkit_host_starten(std::move(konfig));
        std::fprintf(stderr, "Kein Fenstersystem erreichbar; Kelvo startet für den Browser.\n");
    }
    auto host = BrowserHost::starten(std::move(konfig));
    if (!host) return std::unexpected(std::move(host.error()));
    return std::unique_ptr<Fensterhost>(std::move(*host));
}

}  // namespace kelvo::platform
