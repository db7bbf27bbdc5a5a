/*
 * Describes fourteen reading tools as data: each card joins a tool name with its German
 * description, the JSON schema of its arguments, the right it needs and the function that runs it.
 * Most cards name their own function in `ausfuehrung`. The calendar colour card goes through
 * verwaltungswerkzeug_ausfuehren instead, which looks the card up by name and calls its `lokal`.
 * The card kalender.lesen is the asynchronous one: it has no `ausfuehrung` and names an `anbieter`
 * function, since the appointment is read at the provider. No card is marked `folgenreich`.
 */
#pragma once

// Tool cards: reading calendars, contacts, tasks and notes.

#include <array>

#include "app/werkzeuge/mailwerkzeuge/mailwerkzeuge.hpp"
#include "app/werkzeuge/werkzeugkarte.hpp"
#include "app/werkzeugruf/familien.hpp"
#include "app/werkzeugruf/werkzeugruf_async.hpp"

namespace kelvo::app::werkzeugruf {

// The size is part of the type: a fifteenth card without a new count does not compile, but a
// removed card would leave an empty one at the end. Designated initialisers must follow the order
// in which Werkzeugkarte declares its fields, and a field left out takes its default. The cards
// stand in rising `rang`, with gaps between the numbers. In kalender.termine the plain schema
// requires vonMs and bisMs, while `mitarbeiter_schema` requires fromLocal and toLocal, local times
// that its text says the host converts to milliseconds; changes to the period must be made in
// both.
inline constexpr std::array<Werkzeugkarte, 14> PIM_LESEN_KARTEN = {{
    {.rang = 17,
     .name = "office.list_calendar_colors",
     .beschreibung = R"~(Liest gespeicherte Kalenderfarben.)~",
     .schema =
         R"~({"type":"object","properties":{"konto":{"type":"string"}},"required":[],"additionalProperties":false})~",
     .recht = Werkzeugrecht::KalenderLesen,
     .folgenreich = false,
     .zustaendigkeit = Zustaendigkeit::KernSynchron,
     .verwaltung = Verwaltung::Pflege,
     .ausfuehrung = verwaltungswerkzeug_ausfuehren,
     .lokal = office_list_calendar_colors_eintrag},
    {.rang = 49,
     .name = "kontakte.lesen",
     .beschreibung = R"~(Liest alle gespeicherten Felder eines Kontakts anhand seiner Kennung.)~",
     .schema =
         R"~({"type":"object","properties":{"konto":{"type":"string"},"kennung":{"type":"string"}},"required":["kennung"]})~",
     .recht = Werkzeugrecht::KontakteLesen,
     .folgenreich = false,
     .zustaendigkeit = Zustaendigkeit::KernSynchron,
     .ausfuehrung = kontakte_lesen_eintrag,
     .mitarbeiter_interne_suche = true,
     .mitarbeiter_lesewiederholung = true},
    {.rang = 50,
     .name = "aufgaben.lesen",
     .beschreibung = R"~(Liest eine Aufgabe einschließlich Quellenbezug und Ordner.)~",
     .schema =
         R"~({"type":"object","properties":{"konto":{"type":"string"},"kennung":{"type":"string"}},"required":["kennung"]})~",
     .recht = Werkzeugrecht::AufgabenLesen,
     .folgenreich = false,
     .zustaendigkeit = Zustaendigkeit::KernSynchron,
     .ausfuehrung = aufgaben_lesen_eintrag,
     .erledigt = "Aufgabe gelesen",
     .mitarbeiter_interne_suche = true},
    {.rang = 51,
     .name = "notizen.lesen",
     .beschreibung = R"~(Liest eine vollständige Notiz anhand ihrer Kennung.)~",
     .schema =
         R"~({"type":"object","properties":{"konto":{"type":"string"},"kennung":{"type":"string"}},"required":["kennung"]})~",
     .recht = Werkzeugrecht::NotizenLesen,
     .folgenreich = false,
     .zustaendigkeit = Zustaendigkeit::KernSynchron,
     .ausfuehrung = notizen_lesen_eintrag,
     .mitarbeiter_interne_suche = true,
     .mitarbeiter_lesewiederholung = true},
    {.rang = 56,
     .name = "kalender.lesen",
     .beschreibung =
         R"~(Liest einen Termin einschließlich Text, Teilnehmenden und Serienangaben beim Anbieter.)~",
     .schema =
         R"~({"type":"object","properties":{"konto":{"type":"string"},"kennung":{"type":"string"}},"required":["kennung"]})~",
     .recht = Werkzeugrecht::KalenderLesen,
     .folgenreich = false,
     .zustaendigkeit = Zustaendigkeit::KernAsynchron,
     .mitarbeiter_interne_suche = true,
     .mitarbeiter_lesewiederholung = true,
     .mitarbeiter_kalenderpostfach = true,
     .anbieter = anbieter_kalender_lesen},
    {.rang = 58,
     .name = "kalender.konflikte",
     .beschreibung =
         R"~(Prüft bekannte lokale Kalenderkonflikte im Zeitraum. Keine Aussage über die Verfügbarkeit externer Teilnehmer oder nicht synchronisierter Kalender.)~",
     .schema =
         R"~({"type":"object","properties":{"konto":{"type":"string"},"vonMs":{"type":"integer"},"bisMs":{"type":"integer"},"ausser":{"type":"string"}},"required":["vonMs","bisMs"]})~",
     .recht = Werkzeugrecht::KalenderLesen,
     .folgenreich = false,
     .zustaendigkeit = Zustaendigkeit::KernSynchron,
     .ausfuehrung = kalender_konflikte_eintrag,
     .mitarbeiter_kalenderpostfach = true},
    {.rang = 60,
     .name = "kontakte.liste",
     .beschreibung =
         R"~(Listet Kontakte im ausgewählten Postfach, optional in einem Kontaktordner.)~",
     .schema =
         R"~({"type":"object","properties":{"konto":{"type":"string"},"ordner":{"type":"string"},"grenze":{"type":"integer"}}})~",
     .recht = Werkzeugrecht::KontakteLesen,
     .folgenreich = false,
     .zustaendigkeit = Zustaendigkeit::KernSynchron,
     .ausfuehrung = kontakte_liste_eintrag},
    {.rang = 62,
     .name = "kontakte.ordner",
     .beschreibung = R"~(Listet die Kontaktordner des Postfachs.)~",
     .schema = R"~({"type":"object","properties":{"konto":{"type":"string"}}})~",
     .recht = Werkzeugrecht::KontakteLesen,
     .folgenreich = false,
     .zustaendigkeit = Zustaendigkeit::KernSynchron,
     .ausfuehrung = kontakte_ordner_eintrag},
    {.rang = 65,
     .name = "aufgaben.ordner",
     .beschreibung = R"~(Listet Aufgabenordner des Postfachs.)~",
     .schema = R"~({"type":"object","properties":{"konto":{"type":"string"}}})~",
     .recht = Werkzeugrecht::AufgabenLesen,
     .folgenreich = false,
     .zustaendigkeit = Zustaendigkeit::KernSynchron,
     .ausfuehrung = aufgaben_ordner_eintrag},
    {.rang = 70,
     .name = "notizen.ordner",
     .beschreibung = R"~(Listet Notizordner des Postfachs.)~",
     .schema = R"~({"type":"object","properties":{"konto":{"type":"string"}}})~",
     .recht = Werkzeugrecht::NotizenLesen,
     .folgenreich = false,
     .zustaendigkeit = Zustaendigkeit::KernSynchron,
     .ausfuehrung = notizen_ordner_eintrag},
    {.rang = 92,
     .name = "kalender.termine",
     .beschreibung = R"~(Nennt die Termine in einem Zeitraum, mit Zeit, Ort und Teilnehmenden.)~",
     .schema =
         R"~({"type":"object","properties":{"konto":{"type":"string","description":"Optionales Postfach; ohne Auswahl das Hauptpostfach"},"vonMs":{"type":"integer","description":"Beginn in Millisekunden seit 1970"},"bisMs":{"type":"integer"}},"required":["vonMs","bisMs"]})~",
     .recht = Werkzeugrecht::KalenderLesen,
     .folgenreich = false,
     .zustaendigkeit = Zustaendigkeit::KernSynchron,
     .ausfuehrung = kalender_termine_eintrag,
     .mitarbeiter_schema =
         R"~({"properties":{"fromLocal":{"type":"string","description":"Lokaler Beginn in der eingestellten Zeitzone: JJJJ-MM-TT oder JJJJ-MM-TTTHH:MM. Der Host rechnet in Millisekunden um."},"toLocal":{"type":"string","description":"Lokales Ende, exklusiv. Für einen ganzen Tag den folgenden Tag um 00:00 verwenden."}},"required":["konto","fromLocal","toLocal"]})~",
     .mitarbeiter_interne_suche = true,
     .mitarbeiter_kalenderpostfach = true,
     .mitarbeiter_ortszeit = true},
    {.rang = 95,
     .name = "kontakte.suchen",
     .beschreibung = R"~(Sucht im Adressbuch nach Name, Firma oder Adresse.)~",
     .schema =
         R"~({"type":"object","properties":{"konto":{"type":"string","description":"Optionales Postfach; ohne Auswahl das Hauptpostfach"},"frage":{"type":"string"},"grenze":{"type":"integer","default":20}},"required":["frage"]})~",
     .recht = Werkzeugrecht::KontakteLesen,
     .folgenreich = false,
     .zustaendigkeit = Zustaendigkeit::KernSynchron,
     .ausfuehrung = kontakte_suchen_eintrag,
     .mitarbeiter_interne_suche = true},
    {.rang = 97,
     .name = "aufgaben.liste",
     .beschreibung = R"~(Zählt die Aufgaben auf, mit Fälligkeit und Stand.)~",
     .schema =
         R"~({"type":"object","properties":{"konto":{"type":"string","description":"Optionales Postfach; ohne Auswahl das Hauptpostfach"},"offen":{"type":"boolean","description":"Nur die unerledigten","default":true}}})~",
     .recht = Werkzeugrecht::AufgabenLesen,
     .folgenreich = false,
     .zustaendigkeit = Zustaendigkeit::KernSynchron,
     .ausfuehrung = aufgaben_liste_eintrag,
     .erledigt = "Vorhandene Aufgaben geprüft",
     .mitarbeiter_interne_suche = true},
    {.rang = 99,
     .name = "notizen.suchen",
     .beschreibung = R"~(Sucht in Titel und Text der Notizen.)~",
     .schema =
         R"~({"type":"object","properties":{"konto":{"type":"string","description":"Optionales Postfach; ohne Auswahl das Hauptpostfach"},"frage":{"type":"string"},"grenze":{"type":"integer","default":20}}})~",
     .recht = Werkzeugrecht::NotizenLesen,
     .folgenreich = false,
     .zustaendigkeit = Zustaendigkeit::KernSynchron,
     .ausfuehrung = notizen_suchen_eintrag,
     .mitarbeiter_interne_suche = true},
}};

}  // namespace kelvo::app::werkzeugruf
