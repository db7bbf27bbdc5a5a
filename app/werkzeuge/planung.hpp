/*
 * Describes the planning tools as constant cards and declares the functions those cards and their
 * callers need. A call arrives by name at planungswerkzeug_ausfuehren, which finds the card and
 * invokes the function in its .planung field. Four tools read and four change something; each
 * changing one is marked .folgenreich and names a question function in .rueckfrage, while the
 * reading ones have neither. The question functions are declared before the table because its
 * initialiser takes their addresses, and they must all keep one signature to fit the same field.
 */
#pragma once

// Tool cards: Ravelo planning over EWS: calendars, events and their direct permissions.

#include <array>

#include "app/planung/abonnements.hpp"
#include "app/planung/kalenderfreigaben.hpp"
#include "app/planung/termine.hpp"
#include "app/planung/verschieben.hpp"
#include "app/planung/werkzeuge.hpp"
#include "app/werkzeuge/werkzeugkarte.hpp"
#include "app/werkzeugruf/familien.hpp"

namespace kelvo::app::werkzeugruf {

// The questions before a call (planung.cpp).
[[nodiscard]] std::string frage_termin_verschieben(const nlohmann::json& argumente);
// Names the recipient, the new role in German and the calendar, so the user sees whose access
// changes and how. The revision that the call must also carry is left out of the text.
[[nodiscard]] std::string frage_kalenderrecht_aendern(const nlohmann::json& argumente);
// Uses the address and parent fields, which the schema requires. The text says that an existing
// Exchange permission is checked, in line with the card's description, which grants no new rights.
[[nodiscard]] std::string frage_kalender_hinzufuegen(const nlohmann::json& argumente);
// Gives the same text for any argument; the parameter is there to fit the .rueckfrage field.
[[nodiscard]] std::string frage_kalender_entfernen(const nlohmann::json& argumente);

// A planning tool by its exact name, through its card; "Unbekanntes Planungswerkzeug." for any
// other name. Its callers admit the call (see app/planung/werkzeuge.hpp).
[[nodiscard]] std::expected<nlohmann::json, std::string> planungswerkzeug_ausfuehren(
    std::string_view name, const nlohmann::json& argumente, const Planungsumgebung& umgebung);

// Here .rang runs from 0 to 7 like the array index, but .planungsvertrag is a separate number:
// planning.move_event has rank 0 and contract 8, so never derive one from the other. Both are
// unique within the table. Each schema forbids extra properties, so a new argument must be added
// there before a call can carry it. Moving an event and setting a permission require a revision,
// and a move also needs startMs and endMs even if only the calendar changes. The outer braces
// belong to std::array, the inner ones to the array inside it.
inline constexpr std::array<Werkzeugkarte, 8> PLANUNG_KARTEN = {{
    {.rang = 0,
     .name = "planning.move_event",
     .titel = "Termin in der Planung verschieben",
     .beschreibung =
         R"~(Verschiebt einen vorhandenen EWS-Termin zeitlich oder in einen anderen eingerichteten Kalender derselben Exchange-Umgebung. Erfordert aktuelle Revision, Bearbeitungsrechte und eindeutige Vorgangskennung. Besprechungen und Serien bleiben im ursprünglichen Kalender.)~",
     .schema =
         R"~({"type":"object","properties":{"sourceCalendarId":{"type":"string"},"targetCalendarId":{"type":"string"},"eventId":{"type":"string"},"revision":{"type":"string"},"startMs":{"type":"integer"},"endMs":{"type":"integer"},"operationId":{"type":"string"}},"required":["sourceCalendarId","targetCalendarId","eventId","revision","startMs","endMs","operationId"],"additionalProperties":false})~",
     .recht = Werkzeugrecht::KalenderSchreiben,
     .folgenreich = true,
     .zustaendigkeit = Zustaendigkeit::Huelle,
     .rueckfrage = frage_termin_verschieben,
     .worte = &kKalenderworte,
     .planung = planning_move_event,
     .planungsvertrag = 8},
    {.rang = 1,
     .name = "planning.read_calendar_permissions",
     .titel = "Kalenderfreigaben lesen",
     .beschreibung =
         R"~(Liest direkte Exchange-Kalenderfreigaben eines eingerichteten Planungskalenders und dessen Verwaltungsrecht.)~",
     .schema =
         R"~({"type":"object","properties":{"calendarId":{"type":"string"}},"required":["calendarId"],"additionalProperties":false})~",
     .recht = Werkzeugrecht::KalenderLesen,
     .folgenreich = false,
     .zustaendigkeit = Zustaendigkeit::Huelle,
     .planung = planning_freigaben_lesen,
     .planungsvertrag = 6},
    {.rang = 2,
     .name = "planning.set_calendar_permission",
     .titel = "Kalenderfreigabe festlegen",
     .beschreibung =
         R"~(Ändert eine direkte Exchange-Kalenderfreigabe für einen Empfänger nach Vorschau des aktuellen Änderungsstands. Erfordert Kalender-Owner-Rechte; keine Postfach- oder Senderechte.)~",
     .schema =
         R"~({"type":"object","properties":{"calendarId":{"type":"string"},"recipient":{"type":"string"},"role":{"type":"string","enum":["Reviewer","Editor","Remove"]},"revision":{"type":"string"}},"required":["calendarId","recipient","role","revision"],"additionalProperties":false})~",
     .recht = Werkzeugrecht::KalenderSchreiben,
     .folgenreich = true,
     .zustaendigkeit = Zustaendigkeit::Huelle,
     .rueckfrage = frage_kalenderrecht_aendern,
     .worte = &kEinstellworte,
     .planung = planning_freigabe_setzen,
     .planungsvertrag = 7},
    {.rang = 3,
     .name = "planning.list_calendars",
     .titel = "Planungskalender auflisten",
     .beschreibung =
         R"~(Listet eigene EWS-Kalender und eingerichtete Kalenderfreigaben für Ravelo Planung. Keine Zugangsdaten.)~",
     .schema = R"~({"type":"object","properties":{},"additionalProperties":false})~",
     .recht = Werkzeugrecht::KalenderLesen,
     .folgenreich = false,
     .zustaendigkeit = Zustaendigkeit::Huelle,
     .planung = planning_kalender_liste,
     .planungsvertrag = 1},
    {.rang = 4,
     .name = "planning.read_events",
     .titel = "Termine der Planung lesen",
     .beschreibung =
         R"~(Liest Termine eines eingerichteten Planungskalenders direkt aus EWS; höchstens 32 Tage. Fehler bedeuten unbekannte Verfügbarkeit.)~",
     .schema =
         R"~({"type":"object","properties":{"calendarId":{"type":"string"},"startMs":{"type":"integer"},"endMs":{"type":"integer"}},"required":["calendarId","startMs","endMs"],"additionalProperties":false})~",
     .recht = Werkzeugrecht::KalenderLesen,
     .folgenreich = false,
     .zustaendigkeit = Zustaendigkeit::Huelle,
     .planung = planning_termine_live_lesen,
     .planungsvertrag = 2},
    {.rang = 5,
     .name = "planning.read_cached_events",
     .titel = "Gespeicherte Termine der Planung lesen",
     .beschreibung =
         R"~(Liest den letzten gespeicherten Stand eines eingerichteten Planungskalenders ohne Netzwerkzugriff. Kann veraltet sein; danach planning.read_events zum Aktualisieren verwenden.)~",
     .schema =
         R"~({"type":"object","properties":{"calendarId":{"type":"string"},"startMs":{"type":"integer"},"endMs":{"type":"integer"}},"required":["calendarId","startMs","endMs"],"additionalProperties":false})~",
     .recht = Werkzeugrecht::KalenderLesen,
     .folgenreich = false,
     .zustaendigkeit = Zustaendigkeit::Huelle,
     .planung = planning_termine_gespeichert_lesen,
     .planungsvertrag = 3},
    {.rang = 6,
     .name = "planning.add_shared_calendar",
     .titel = "Geteilten Kalender hinzufügen",
     .beschreibung =
         R"~(Prüft eine vorhandene EWS-Kalenderfreigabe und merkt sie für Ravelo Planung. Vergibt keine Exchange-Rechte und benötigt keinen Postfach-Vollzugriff.)~",
     .schema =
         R"~({"type":"object","properties":{"parent":{"type":"string"},"address":{"type":"string"},"name":{"type":"string"}},"required":["parent","address"],"additionalProperties":false})~",
     .recht = Werkzeugrecht::KalenderSchreiben,
     .folgenreich = true,
     .zustaendigkeit = Zustaendigkeit::Huelle,
     .rueckfrage = frage_kalender_hinzufuegen,
     .worte = &kEinstellworte,
     .planung = planning_kalender_hinzufuegen,
     .planungsvertrag = 4},
    {.rang = 7,
     .name = "planning.remove_calendar",
     .titel = "Kalender aus der Planung entfernen",
     .beschreibung =
         R"~(Entfernt einen in Ravelo Planung hinzugefügten Kalender aus der lokalen Liste. Löscht keine Termine und ändert keine Serverfreigabe.)~",
     .schema =
         R"~({"type":"object","properties":{"calendarId":{"type":"string"}},"required":["calendarId"],"additionalProperties":false})~",
     .recht = Werkzeugrecht::KalenderSchreiben,
     .folgenreich = true,
     .zustaendigkeit = Zustaendigkeit::Huelle,
     .rueckfrage = frage_kalender_entfernen,
     .worte = &kEinstellworte,
     .planung = planning_kalender_entfernen,
     .planungsvertrag = 5},
}};

}  // namespace kelvo::app::werkzeugruf
