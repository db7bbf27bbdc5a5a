/*
 * Supplies constant data for four reading tools that share `Traeger::Verteiler` and
 * `Weg::Arbeitsbereich`, so past that point only the name tells them apart. Two of them build on
 * each other: `workspace.calendar_sources` yields the IDs that `workspace.find_meeting_times`
 * expects in `calendarIds`, so the sources have to be read first. Background access differs as
 * well: the first three are set to `Nie`, while `workspace.unread_mail`, the one card that
 * requires an `account`, is set to `Konto`. None of them has a journal text, as nothing is
 * changed.
 */
#pragma once

// Tool cards: the overview of the workplace (mitarbeiter/arbeitsbereich/): what the installation
// offers, the planning calendars, common free times read live, unread mail of a local period.

#include <array>

#include "mitarbeiter/werkzeuge/mitarbeiterkarte.hpp"

namespace kelvo::mitarbeiter {

// Defaults such as 09:00 to 17:00 and Monday to Friday stand only in the schema's description
// texts, not as `default` values, so whatever applies them must be kept in step by hand. `toLocal`
// is exclusive: to cover one whole day, it names the following day. Both tools that take local
// times require `timeZone`, since a local time is ambiguous without it. Unread mail comes in pages
// of at most 50; the caller passes the returned `nextOffset` as `offset` until it is null.
// `additionalProperties` is false throughout, so a new parameter must be added to the schema
// first.
inline constexpr std::
    array<Mitarbeiterkarte, 4>
        ARBEITSBEREICH_KARTEN =
            {
                {
                    {.abschnitt = Werkzeugabschnitt::Arbeitsbereich,
                     .name = "workspace.capabilities",
                     .titel = "Fähigkeiten des Arbeitsbereichs lesen",
                     .beschreibung =
                         R"~(Zeigt tatsächliche Kontofähigkeiten, geladene Euro-Office-Version, aktivierte Unternehmenswerkzeuge und lokale Laufzeitbedingungen. Keine Zugangsdaten, kein erfundener Serverbetrieb, keine Live-Erreichbarkeitszusage.)~",
                     .schema =
                         R"~({"additionalProperties":false,"properties":{},"type":"object"})~",
                     .traeger = Traeger::Verteiler,
                     .weg = Weg::Arbeitsbereich,
                     .lesend = true,
                     .hintergrund = Hintergrundzugriff::Nie},
                    {.abschnitt = Werkzeugabschnitt::Arbeitsbereich,
                     .name = "workspace.calendar_sources",
                     .titel = "Kalenderquellen auflisten",
                     .beschreibung =
                         R"~(Liest tatsächlich eingerichtete eigene und freigegebene EWS-Planungskalender. Personen über Name und Adresse eindeutig zuordnen; eine fehlende Quelle bedeutet unbekannte Verfügbarkeit.)~",
                     .schema =
                         R"~({"additionalProperties":false,"properties":{},"type":"object"})~",
                     .traeger = Traeger::Verteiler,
                     .weg = Weg::Arbeitsbereich,
                     .lesend = true,
                     .hintergrund = Hintergrundzugriff::Nie},
                    {.abschnitt = Werkzeugabschnitt::Arbeitsbereich,
                     .name = "workspace.find_meeting_times",
                     .titel = "Freie Besprechungszeiten suchen",
                     .beschreibung =
                         R"~(Prüft alle angegebenen eingerichteten Kalender live und findet gemeinsame konfliktfreie Zeitfenster. Keine Einladung. Bei fehlendem Zugriff, Warnungen oder ungültigen Terminen keine Vorschläge. Alle Einträge gelten konservativ als belegt; Abwesenheiten außerhalb dieser Kalender sind unbekannt.)~",
                     .schema =
                         R"~({"additionalProperties":false,"properties":{"calendarIds":{"description":"Echte IDs aus workspace.calendar_sources; alle angefragten Personen berücksichtigen.","items":{"minLength":1,"type":"string"},"maxItems":20,"minItems":1,"type":"array","uniqueItems":true},"durationMinutes":{"maximum":1440,"minimum":5,"type":"integer"},"fromLocal":{"description":"Lokales Datum JJJJ-MM-TT oder JJJJ-MM-TTTHH:MM; Ende exklusiv.","type":"string"},"limit":{"maximum":50,"minimum":1,"type":"integer"},"stepMinutes":{"maximum":60,"minimum":5,"type":"integer"},"timeZone":{"type":"string"},"toLocal":{"description":"Lokales Datum JJJJ-MM-TT oder JJJJ-MM-TTTHH:MM; Ende exklusiv.","type":"string"},"weekdays":{"description":"Montag=1 bis Sonntag=7; Vorgabe Montag bis Freitag.","items":{"maximum":7,"minimum":1,"type":"integer"},"maxItems":7,"minItems":1,"type":"array","uniqueItems":true},"workingEnd":{"description":"HH:MM, Vorgabe 17:00 in timeZone.","type":"string"},"workingStart":{"description":"HH:MM, Vorgabe 09:00 in timeZone.","type":"string"}},"required":["calendarIds","fromLocal","toLocal","timeZone","durationMinutes"],"type":"object"})~",
                     .traeger = Traeger::Verteiler,
                     .weg = Weg::Arbeitsbereich,
                     .lesend = true,
                     .hintergrund = Hintergrundzugriff::Nie},
                    {.abschnitt = Werkzeugabschnitt::Arbeitsbereich,
                     .name = "workspace.unread_mail",
                     .titel = "Ungelesene E-Mails auflisten",
                     .beschreibung =
                         R"~(Liest ungelesene Mails eines konkreten Postfachs im lokalen Zeitraum einschließlich verfügbarer Texte, Quellbezüge und belegter Fristen. Empfangsdatum ist kein Bearbeitungsdatum. Weitere Seiten bis nextOffset=null lesen. Keine Priorität aus bloßer Kennzeichnung erfinden; Fristen und Auswirkungen aus den Texten begründen. Lokaler Bestand, keine Server-Vollständigkeitszusage.)~",
                     .schema =
                         R"~({"additionalProperties":false,"properties":{"account":{"minLength":1,"type":"string"},"folderId":{"description":"Optional konkreter Ordner; sonst ohne Gesendete, Entwürfe, Papierkorb und Spam.","minLength":1,"type":"string"},"fromLocal":{"description":"Lokales Datum JJJJ-MM-TT oder JJJJ-MM-TTTHH:MM; Ende exklusiv.","type":"string"},"limit":{"maximum":50,"minimum":1,"type":"integer"},"offset":{"minimum":0,"type":"integer"},"timeZone":{"type":"string"},"toLocal":{"description":"Lokales Datum JJJJ-MM-TT oder JJJJ-MM-TTTHH:MM; Ende exklusiv.","type":"string"}},"required":["account","fromLocal","toLocal","timeZone"],"type":"object"})~",
                     .traeger = Traeger::Verteiler,
                     .weg = Weg::Arbeitsbereich,
                     .lesend = true,
                     .hintergrund = Hintergrundzugriff::Konto},
                }};

}  // namespace kelvo::mitarbeiter
