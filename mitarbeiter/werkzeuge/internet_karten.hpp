/*
 * Describes the two tools that reach the public internet, one searching and one reading a page,
 * both carried by the router as reading calls. The descriptions tell the model to search internal
 * data first and that the user is asked in the chat before anything goes out. After a yes, up to
 * five URLs from that same search may be read.
 */
#pragma once

// Tool cards: the internet research behind its gate (internet/).

#include <array>

#include "mitarbeiter/werkzeuge/mitarbeiterkarte.hpp"

namespace kelvo::mitarbeiter {

// `freigabe` stays false on both cards: consent is asked for in the chat as the descriptions say,
// not through the card's approval flag. The schemas bound what is sent: a search question has 1 to
// 500 characters, so an empty one or one of 501 does not conform, and a URL may have at most 2048.
// Neither card sets `nur_im_chat`, so the cards themselves do not bar background jobs.
inline constexpr std::array<Mitarbeiterkarte, 2> INTERNET_KARTEN = {{
    {.abschnitt = Werkzeugabschnitt::Internet,
     .name = "internet.lesen",
     .titel = "Webseite lesen",
     .beschreibung =
         R"~(Liest eine öffentliche HTML- oder Textseite als Quelle. Zuerst intern suchen. Vor dem ersten Internetzugriff fragt Kelvo im Chat nach; nach einem Ja dürfen bis zu fünf URLs aus genau dieser Suche gelesen werden. Keine Anmeldung, Downloads oder JavaScript.)~",
     .schema =
         R"~({"additionalProperties":false,"properties":{"url":{"maxLength":2048,"type":"string"}},"required":["url"],"type":"object"})~",
     .traeger = Traeger::Verteiler,
     .weg = Weg::Webseite,
     .lesend = true},
    {.abschnitt = Werkzeugabschnitt::Internet,
     .name = "internet.suchen",
     .titel = "Im Internet suchen",
     .beschreibung =
         R"~(Websuche über die bereits eingerichtete KI / LiteLLM, ohne weitere Suchanbindung. Zuerst intern suchen; nur bei fehlenden ausreichenden Belegen aufrufen. Kel fragt dann im Chat nach und übermittelt erst nach einem Ja die kurze öffentliche Suchfrage ohne Chatverlauf. Bei nicht unterstützter Websuche wird ein Fehler gemeldet.)~",
     .schema =
         R"~({"additionalProperties":false,"properties":{"frage":{"maxLength":500,"minLength":1,"type":"string"}},"required":["frage"],"type":"object"})~",
     .traeger = Traeger::Verteiler,
     .weg = Weg::Internetsuche,
     .lesend = true},
}};

}  // namespace kelvo::mitarbeiter
