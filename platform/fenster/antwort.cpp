/*
 * Carries the answer of one command to whoever asked, at most once. Every way of answering ends by
 * emptying the reply, so later calls do nothing, and a reply that is overwritten or destroyed
 * while still open sends an error, so that the caller is not left waiting.
 */
#include "platform/fenster/fenster.hpp"

#include "platform/fenster/fenster_bruecke.hpp"

// The reply channel and the common texts, apart from the choice of mode, so that the desktop
// module carries them without the browser host.

namespace kelvo::platform {

// An open reply in the target is answered before it is replaced. The source is then emptied by
// hand, because a moved-from function object need not be empty and its destructor would answer a
// second time.
Antwort& Antwort::operator=(Antwort&& andere) noexcept {
    if (this != &andere) {
        if (senke_)
            senden(Antwortart::fehler, json_zeichenkette("Der Befehl endete ohne Antwort."));
        senke_ = std::move(andere.senke_);
        strom_ = std::move(andere.strom_);
        danach_ = std::move(andere.danach_);
        andere.senke_ = nullptr;
        andere.strom_ = nullptr;
        andere.danach_ = nullptr;
    }
    return *this;
}

Antwort::~Antwort() {
    if (senke_) senden(Antwortart::fehler, json_zeichenkette("Der Befehl endete ohne Antwort."));
}

// Empties all three members before the caller runs anything, so a sink or follow-up that comes
// back to this object finds it already answered.
std::move_only_function<void()> Antwort::abschliessen() {
    senke_ = nullptr;
    strom_ = nullptr;
    auto danach = std::move(danach_);
    danach_ = nullptr;
    return danach;
}

void Antwort::senden(Antwortart art, std::string json) {
    if (!senke_) return;
    auto senke = std::move(senke_);
    auto danach = abschliessen();
    senke(art, std::move(json));
    if (danach) danach();
}

// Without a source for more pieces, the beginning is the whole result. A receiver for pieces is
// preferred; otherwise everything is collected here and sent as one text.
void Antwort::erfolg_stueckweise(Stueckantwort stuecke) {
    if (!senke_) return;
    if (!stuecke.rest) return erfolg(std::move(stuecke.anfang));
    if (strom_) {
        auto strom = std::move(strom_);
        auto danach = abschliessen();
        strom(std::move(stuecke));
        if (danach) danach();
        return;
    }
    std::string ganz = std::move(stuecke.anfang);
    for (;;) {
        auto stueck = stuecke.rest();
        // What was collected so far is discarded, so the caller sees an error and not a shortened
        // result.
        if (!stueck) return fehler(std::move(stueck.error()));
        if (!*stueck) break;
        ganz += **stueck;
    }
    erfolg(std::move(ganz));
}

// Follow-ups run after the answer went out, in the order they were added. On a reply already
// answered the new one is dropped without running.
void Antwort::danach(std::move_only_function<void()> danach) {
    if (!senke_) return;
    if (!danach_) {
        danach_ = std::move(danach);
        return;
    }
    danach_ = [erst = std::move(danach_), dann = std::move(danach)]() mutable {
        erst();
        dann();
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
