/*
 * Turns failed or empty model answers into ModellFehler values and into German texts for the user.
 * The factories fill the fields their kind uses and leave the others at zero or empty; text() then
 * puts a lead-in for the kind before the detail. http_fehler_deuten and leere_antwort_deuten build
 * diagnosis strings that can serve as such a detail, so their sentences have to read well after a
 * lead-in. No state is kept between calls.
 */
#include "agent/modellfehler.hpp"

#include <fmt/format.h>

#include "core/docs.hpp"
#include "platform/text.hpp"

namespace kelvo::agent {

// The braces here and in the other factories fill the struct by position: kind, status, detail,
// verbrauch. Reordering the fields in the header changes what these lines mean.
ModellFehler ModellFehler::nicht_erreichbar(std::string detail) {
    return {Kind::NichtErreichbar, 0, std::move(detail), {}};
}

ModellFehler ModellFehler::mit_status(std::uint16_t status, std::string auszug) {
    return {Kind::Fehlermeldung, status, std::move(auszug), {}};
}

// The answer did arrive, so the tokens it reported travel with the error and can still be counted.
ModellFehler ModellFehler::unlesbar(std::string detail, Verbrauch verbrauch) {
    return {Kind::Unlesbar, 0, std::move(detail), verbrauch};
}

ModellFehler ModellFehler::kein_endpunkt() { return {Kind::KeinEndpunkt, 0, {}, {}}; }

std::string ModellFehler::text() const {
    switch (kind) {
        case Kind::NichtErreichbar:
            return fmt::format("Modell nicht erreichbar: {}", detail);
        case Kind::Fehlermeldung:
            return fmt::format("Modell meldet einen Fehler ({}): {}", status, detail);
        case Kind::Unlesbar:
            return fmt::format("Antwort des Modells unlesbar: {}", detail);
        case Kind::KeinEndpunkt:
            break;
    }
    // Reached through the break of KeinEndpunkt, which has neither status nor detail to show.
    return "Kein Endpunkt eingerichtet";
}

std::string einbettfehler_text(const ModellFehler& fehler) { return fehler.text(); }

std::string assistfehler_text(const AssistFehler& fehler) {
    if (const auto* form = std::get_if<FormFehler>(&fehler)) {
        return "Antwort passt nicht zur erwarteten Form: " + form->text;
    }
    // The variant has two alternatives and FormFehler is ruled out above, so this get finds a
    // ModellFehler.
    return std::get<ModellFehler>(fehler).text();
}

std::string http_fehler_deuten(std::uint16_t status, std::string_view body) {
    // The lower-case copy serves the searches; excerpts are cut from the original body and keep
    // its spelling.
    const std::string klein = platform::klein_ascii(body);
    // Checked before the status, because a 502 whose body says "too many tokens" is a problem of
    // the message size and not of the proxy.
    for (const char* merkmal :
         {"context length", "context_length", "maximum context", "too many tokens"}) {
        if (klein.find(merkmal) != std::string::npos) {
            return "Die Nachricht passt samt Antwortbudget nicht in das Fenster des Modells. "
                   "Der Endpunkt meldet: " +
                   core::text_kuerzen(body, 200);
        }
    }
    // The body plays no part here, so an empty 504 gets this advice too, and a proxy's HTML error
    // page with 502 does not reach the HTML branch.
    if (status == 502 || status == 504) {
        return fmt::format(
            "Ein vorgelagerter Server hat die Verbindung abgebrochen ({}), nicht das Modell "
            "selbst. Meist ist es der `proxy_read_timeout` eines nginx: Er zählt die Zeit "
            "**zwischen** zwei Datenpaketen. Fenra Kelvo fragt im Datenstrom an, damit die Uhr "
            "nicht abläuft — bleibt es dabei, muss am Übergang gepuffert werden "
            "(`proxy_buffering off;` für diesen Ort).",
            status);
    }
    if (klein.find("<html") != std::string::npos || klein.find("<body") != std::string::npos) {
        return fmt::format(
            "Der Endpunkt hat eine HTML-Seite geschickt statt einer Antwort ({}). Das kommt von "
            "einem Server davor, nicht vom Modell — steht die Adresse richtig, und endet sie "
            "**ohne** `/chat/completions`?",
            status);
    }
    return core::text_kuerzen(body, 300);
}

// Thinking text is looked at first, then the finish reason: ("length", true) means the thinking
// used up the budget, ("length", false) a cut-off answer, ("stop", false) names the reason, and no
// reason at all leads to the last sentence.
std::string leere_antwort_deuten(const std::optional<std::string>& finish_reason, bool gedacht) {
    const bool laenge = finish_reason && *finish_reason == "length";
    if (gedacht) {
        if (laenge) {
            return "Das Modell hat nur nachgedacht und keine Antwort mehr geschrieben — sein "
                   "Denkschritt hat das ganze Token-Budget verbraucht. Entweder das Budget erhöhen "
                   "oder den Denkmodus am Endpunkt abschalten (bei Qwen3 etwa "
                   "`enable_thinking: false`).";
        }
        return "Das Modell hat nur seinen Gedankengang geliefert, keine Antwort. Am Endpunkt den "
               "Denkmodus abschalten oder ein Modell ohne ihn wählen.";
    }
    if (laenge) {
        return "Die Antwort des Modells wurde vom Token-Budget abgeschnitten und ist deshalb "
               "unvollständig.";
    }
    if (finish_reason) {
        return fmt::format("Das Modell hat keine Antwort geliefert (Grund: {}).", *finish_reason);
    }
    return "Das Modell hat nichts geschickt, was sich als Antwort lesen liesse — kein Inhalt, kein "
           "Gedankengang, kein Abbruchgrund.";
}

}  // namespace kelvo::agent
