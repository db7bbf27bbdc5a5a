/*
 * Collects what a reader had to leave out and turns it into warnings made of a kind's JSON name, a
 * count and a German sentence. While reading, zaehlen raises the count of a kind in one
 * Warnzaehler; at the end warnungen_erstellen walks its pairs and builds one warning for each. The
 * warnings therefore come in the order in which their kinds first occurred.
 */
#include "dokument/warnungen.hpp"

#include <algorithm>
#include <string>

namespace kelvo::dokument {

// The switch has no default, so a compiler that checks enum switches can report a kind added
// without a name. The return behind it serves only values outside the enumerators.
std::string_view warnart_text(Warnart art) {
    switch (art) {
        case Warnart::makros:
            return "makros";
        case Warnart::externe_verweise:
            return "externe-verweise";
        case Warnart::eingebettetes_objekt:
            return "eingebettetes-objekt";
        case Warnart::feldfunktion:
            return "feldfunktion";
        case Warnart::formeln:
            return "formeln";
        case Warnart::abgeschnitten:
            return "abgeschnitten";
        case Warnart::unlesbar:
            return "unlesbar";
        case Warnart::ohne_bilder:
            return "ohne-bilder";
    }
    return "unlesbar";
}

// A linear search is enough, as there is at most one pair per kind. New kinds go to the back,
// which keeps the order of first occurrence.
void Warnzaehler::zaehlen(Warnart art) {
    const auto it =
        std::find_if(paare_.begin(), paare_.end(), [&](const auto& p) { return p.first == art; });
    if (it != paare_.end()) {
        ++it->second;
    } else {
        paare_.emplace_back(art, 1);
    }
}

namespace {

// Count 1 has its own sentence; any other count is the number and the plural.
std::string gezaehlt(std::uint64_t anzahl, std::string_view eins, std::string_view mehrere) {
    // The plural text brings its own leading blank: 3 gives "3" + " Bilder werden nicht
    // angezeigt.", and 0 takes the plural as well.
    if (anzahl == 1) return std::string(eins);
    return std::to_string(anzahl) + std::string(mehrere);
}

// Only references, objects and images name their number; the other sentences speak of the document
// as a whole and ignore it.
std::string text_fuer(Warnart art, std::uint64_t anzahl) {
    switch (art) {
        case Warnart::makros:
            return "Das Dokument enthält Makros. Fenra Kelvo führt sie nicht aus und liest sie "
                   "nicht — gezeigt wird nur der Text.";
        case Warnart::externe_verweise:
            return gezaehlt(anzahl,
                            "Ein Verweis nach draussen wurde nicht verfolgt. Ein Betrachter, der "
                            "beim Öffnen etwas abruft, verrät dem Absender, dass gelesen wurde.",
                            " Verweise nach draussen wurden nicht verfolgt. Ein Betrachter, der "
                            "beim Öffnen etwas abruft, verrät dem Absender, dass gelesen wurde.");
        case Warnart::eingebettetes_objekt:
            return gezaehlt(anzahl, "Ein eingebettetes Objekt wurde übergangen.",
                            " eingebettete Objekte wurden übergangen.");
        case Warnart::feldfunktion:
            return "Das Dokument enthält Feldfunktionen. Gezeigt wird der zuletzt gespeicherte "
                   "Stand, nicht ein neu berechneter.";
        case Warnart::formeln:
            return "Die Mappe enthält Formeln. Gezeigt wird der zuletzt gespeicherte Wert — "
                   "gerechnet wird hier nicht.";
        case Warnart::abgeschnitten:
            return "Das Dokument ist länger als das, was hier steht — der Betrachter hat "
                   "abgebrochen.";
        case Warnart::unlesbar:
            return "Ein Teil des Dokuments war nicht lesbar und fehlt.";
        case Warnart::ohne_bilder:
            return gezaehlt(anzahl, "Ein Bild wird nicht angezeigt.",
                            " Bilder werden nicht angezeigt.");
    }
    return {};
}

}  // namespace

// The count is kept even where the sentence does not mention it, as with formulas.
Warnung warnung_erstellen(Warnart art, std::uint64_t anzahl) {
    return Warnung{std::string(warnart_text(art)), anzahl, text_fuer(art, anzahl)};
}

std::vector<Warnung> warnungen_erstellen(const Warnzaehler& zaehler) {
    std::vector<Warnung> out;
    out.reserve(zaehler.paare().size());
    for (const auto& [art, anzahl] : zaehler.paare()) out.push_back(warnung_erstellen(art, anzahl));
    return out;
}

}  // namespace kelvo::dokument
