#include "platform/fenster/fenster.hpp"

#include "platform/fenster/fenster_bruecke.hpp"

// The reply channel and the common texts, apart from the choice of mode, so that the desktop
// module carries them without the browser host.

namespace kelvo::platform {

Antwort& Antwort::operator=(Antwort&& andere) noexcept {
    if (this != &andere) {
        if (senke_)
            senden(Antwortart::fehler, json_zeichenkette("Der Befehl endete ohne Antwort."));
        senke_ = std::move(andere.senke_);
        andere.senke_ = nullptr;
    }
    return *this;
}

Antwort::~Antwort() {
    if (senke_) senden(Antwortart::fehler, json_zeichenkette("Der Befehl endete ohne Antwort."));
}

void Antwort::senden(Antwortart art, std::string json) {
    if (!senke_) return;
    auto senke = std::move(senke_);
    senke_ = nullptr;
    senke(art, std::move(json));
}

void Antwort::danach(std::move_only_function<void()> danach) {
    if (!senke_) return;
    senke_ = [senke = std::move(senke_), danach = std::move(danach)](Antwortart art,
                                                                     std::string json) mutable {
        senke(art, std::move(json));
        danach();
    };
}

void Antwort::erfolg(std::string json) { senden(Antwortart::erfolg, std::move(json)); }
void Antwort::fehler(std::string json) { senden(Antwortart::fehler, std::move(json)); }
void Antwort::fehler_text(std::string_view text) {
    senden(Antwortart::fehler, json_zeichenkette(text));
}
void Antwort::unbekannt(std::string_view befehl) {
    senden(Antwortart::unbekannt, json_zeichenkette(unbekannt_text(befehl)));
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

}  // namespace kelvo::platform
