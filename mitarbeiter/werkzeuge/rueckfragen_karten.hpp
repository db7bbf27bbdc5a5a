/*
 * Supplies two constexpr rows for the tool cards, one that reads the wishes for each area and one
 * that changes them. Both carry the section Rueckfragen, the value ist_rueckfrage_werkzeug tests
 * for, and each has its own Weg. The reading card takes no arguments and is marked lesend; the
 * writing card has the chat restriction and a journal text instead.
 */
#pragma once

// Tool cards: the user's wishes about the settings questions. Changing them changes the
// co-worker's own settings, so outside input must not steer it and only a direct chat may.

#include <array>

#include "mitarbeiter/werkzeuge/mitarbeiterkarte.hpp"

namespace kelvo::mitarbeiter {

// In the second schema bereich and modus are required and tage is optional from 1 to 365, so
// bereich "briefing" with modus "spaeter" fits, while tage 0 does not. The designated initializers
// must keep the member order of Mitarbeiterkarte, and the array size must grow with each card
// added.
inline constexpr std::array<Mitarbeiterkarte, 2> RUECKFRAGEN_KARTEN = {{
    {.abschnitt = Werkzeugabschnitt::Rueckfragen,
     .name = "rueckfragen.liste",
     .titel = "Rückfragewünsche auflisten",
     .beschreibung =
         R"~(Liest dauerhafte Nachfragewünsche je Bereich, früheste nächste Rückfrage und beobachtete Chatnutzung. Nie bedeutet dauerhaft stumm bis zur ausdrücklichen erneuten Aktivierung. Das Datum ist eine Untergrenze, kein fester Termin.)~",
     .schema = R"~({"additionalProperties":false,"properties":{},"type":"object"})~",
     .traeger = Traeger::Selbst,
     .weg = Weg::RueckfragenListe,
     .lesend = true},
    {.abschnitt = Werkzeugabschnitt::Rueckfragen,
     .name = "rueckfragen.einstellen",
     .beschreibung =
         R"~(Nur auf direkten Nutzerwunsch: gelegentliche Einstellungsfragen je Bereich zulassen, später nachfragen oder nie wieder fragen. tage optional: bei spaeter einmaliger Aufschub, bei gelegentlich Mindestabstand mit etwas Streuung. Ohne tage: später 14–20 Tage, gelegentlich 30–44 Tage. Ändert nur Rückfragen, niemals Briefings, Gedächtnis oder Hintergrundarbeit selbst. Nie bleibt dauerhaft, auch nach Einstellungsänderung. Bei unklarem Bereich im Chat nachfragen.)~",
     .schema =
         R"~({"additionalProperties":false,"properties":{"bereich":{"enum":["briefing","wiedervorlagen","gedaechtnis","arbeitsweise"]},"modus":{"enum":["gelegentlich","spaeter","nie"]},"tage":{"maximum":365,"minimum":1,"type":"integer"}},"required":["bereich","modus"],"type":"object"})~",
     .traeger = Traeger::Selbst,
     .weg = Weg::RueckfragenEinstellen,
     .eigene_vorgaben = true,
     .nur_im_chat = true,
     .journal = "Rückfragen einstellen",
     .worte = &app::werkzeugruf::kVorgabeworte},
}};

}  // namespace kelvo::mitarbeiter
