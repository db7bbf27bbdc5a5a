/*
 * Holds a compile-time table of four cards for work on stored office files, with no logic of its
 * own. The cards share one carrier and one route, so the code behind that route has to tell the
 * tools apart by something else, such as the card's name. Documents are named by integer ids of at
 * least 1, not by paths. Three cards only read; the one that creates a presentation adds a new
 * file and is the only one with a closing sentence in abschluss. Inspecting works on the saved
 * state, so edits still open in the editor do not show up in it.
 */
#pragma once

// Tool cards: the office files of the topic archive (mitarbeiter/dokumente/buerodokumente.cpp):
// inspecting, reading template styles, comparing, creating presentations.

#include <array>

#include "mitarbeiter/werkzeuge/mitarbeiterkarte.hpp"

namespace kelvo::mitarbeiter {

// The array size is written out, so it must change with the number of cards: a fifth card fails to
// compile, while a missing one leaves an empty card at the end. In the create schema, sources is
// required but may be empty, so a deck without sources must say so with []. A list such as [4,4]
// fails on uniqueItems, and 51 slides fail on maxItems. No title slide is added by itself: for a
// title and two topics the caller passes three slides. In compare, before 7 and after 9 describes
// the change from 7 to 9; swapping them reverses it.
inline constexpr std::array<Mitarbeiterkarte, 4> BUERODOKUMENTE_KARTEN = {{
    {.abschnitt = Werkzeugabschnitt::Bueodokumente,
     .name = "documents.create_presentation",
     .titel = "Präsentation erstellen",
     .beschreibung =
         R"~(Erstellt eine bearbeitbare Euro-Office-Präsentation als PPTX. Jede angegebene Folie wird genau einmal erstellt; Titelfolie ausdrücklich angeben. Quellen bleiben im Themenarchiv und werden als Sprechernotizen ergänzt. Kein Versand.)~",
     .schema =
         R"~({"additionalProperties":false,"properties":{"slides":{"items":{"additionalProperties":false,"properties":{"body":{"items":{"maxLength":500,"type":"string"},"maxItems":12,"type":"array"},"notes":{"maxLength":20000,"type":"string"},"title":{"maxLength":180,"minLength":1,"type":"string"}},"required":["title","body"],"type":"object"},"maxItems":50,"minItems":1,"type":"array"},"sources":{"items":{"minimum":1,"type":"integer"},"maxItems":50,"type":"array","uniqueItems":true},"title":{"maxLength":200,"minLength":1,"type":"string"}},"required":["title","slides","sources"],"type":"object"})~",
     .traeger = Traeger::Verteiler,
     .weg = Weg::Bueodokumente,
     .abschluss = "Die Präsentation ist im Themenarchiv gespeichert."},
    {.abschnitt = Werkzeugabschnitt::Bueodokumente,
     .name = "documents.inspect_office",
     .titel = "Office-Dokument untersuchen",
     .beschreibung =
         R"~(Liest die gespeicherte XLSX/PPTX-Struktur: Zelladressen, tatsächliche Formeltexte, gespeicherte Werte oder Folientexte und Sprechernotizen. Keine Neuberechnung. Für ungespeicherte Änderungen office.read_document/read_range verwenden. Große JSON-Ergebnisse vollständig über nextOffset nachladen.)~",
     .schema =
         R"~({"additionalProperties":false,"properties":{"id":{"minimum":1,"type":"integer"},"offset":{"minimum":0,"type":"integer"}},"required":["id"],"type":"object"})~",
     .traeger = Traeger::Verteiler,
     .weg = Weg::Bueodokumente,
     .lesend = true},
    {.abschnitt = Werkzeugabschnitt::Bueodokumente,
     .name = "documents.compare",
     .titel = "Dokumente vergleichen",
     .beschreibung =
         R"~(Vergleicht den gespeicherten Text zweier konkreter Dokumentfassungen mit Namen, Prüfsummen und geändertem Bereich. Keine Aussage über optische Gleichheit oder ungespeicherte Änderungen. Reihenfolge before/after beachten.)~",
     .schema =
         R"~({"additionalProperties":false,"properties":{"after":{"minimum":1,"type":"integer"},"before":{"minimum":1,"type":"integer"}},"required":["before","after"],"type":"object"})~",
     .traeger = Traeger::Verteiler,
     .weg = Weg::Bueodokumente,
     .lesend = true},
    {.abschnitt = Werkzeugabschnitt::Bueodokumente,
     .name = "documents.read_styles",
     .titel = "Formatvorlagen lesen",
     .beschreibung =
         R"~(Liest Textformatvorlagen und Seitengröße/-ränder einer bereitgestellten DOCX-Vorlage mit aufgelöster Vererbung. Schriftgrößen und Abstände in Punkt, Seitengrößen in Millimeter. Mit office.apply_template auf die aktuelle Euro-Office-Fassung übertragen; Einschränkungen beachten.)~",
     .schema =
         R"~({"additionalProperties":false,"properties":{"id":{"minimum":1,"type":"integer"}},"required":["id"],"type":"object"})~",
     .traeger = Traeger::Verteiler,
     .weg = Weg::Bueodokumente,
     .lesend = true},
}};

}  // namespace kelvo::mitarbeiter
