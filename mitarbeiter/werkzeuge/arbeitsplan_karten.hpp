/*
 * Holds a compile-time table with one card for each planning tool, and no logic of its own. A card
 * pairs the tool's name and German description with a JSON schema for its arguments, plus the
 * flags and the route that decide how a call is handled. The four cards form two pairs, one
 * reading and one writing: the briefing is read or set, and the follow-ups are listed or saved. A
 * change to a follow-up starts with the list, because it supplies the id and version that the save
 * call must hand back. Each card names its own route, so the route alone tells these tools apart.
 */
#pragma once

// Tool cards: the daily briefing and the follow-ups and commitments of a conversation. Setting the
// plan or a follow-up changes what the co-worker will do later, so outside input must not steer
// it.

#include <array>

#include "mitarbeiter/werkzeuge/mitarbeiterkarte.hpp"

namespace kelvo::mitarbeiter {

// The two cards marked lesend only read; the two writing cards instead carry eigene_vorgaben,
// nur_im_chat, a journal text and kVorgabeworte, so a new writing card here needs the same set.
// The save schema has no top-level required list, since one call shape serves both creating and
// changing: {"id":3,"version":2,"status":"erledigt"} passes and leaves the other fields as they
// were. That a new entry needs titel and faelligMs is therefore stated only in the description.
// For condition, leaving it out and sending null differ: null removes the stored condition, while
// an object must name its kind.
inline constexpr std::array<Mitarbeiterkarte, 4>
    ARBEITSPLAN_KARTEN =
        {
            {
                {.abschnitt = Werkzeugabschnitt::Arbeitsplan,
                 .name = "buero.briefing",
                 .titel = "Tagesbriefing lesen",
                 .beschreibung =
                     R"~(Liest das heutige Tagesbriefing aus dem lokalen Bestand freigegebener Voll-Postfächer: Termine, fällige Aufgaben und offene Wiedervorlagen dieses Gesprächs. Prüft ausdrücklich beauftragte Antwortbedingungen bei fälligen Wiedervorlagen; nur belegte spätere Antworten lassen solche Erinnerungen entfallen. Fehlende oder begrenzte Daten sichtbar benennen. Startet keinen Live-Abgleich und erledigt keine anderen Aufgaben.)~",
                 .schema = R"~({"additionalProperties":false,"properties":{},"type":"object"})~",
                 .traeger = Traeger::Selbst,
                 .weg = Weg::Briefing,
                 .lesend = true},
                {.abschnitt = Werkzeugabschnitt::Arbeitsplan,
                 .name = "briefing.einstellen",
                 .beschreibung =
                     R"~(Nur auf direkten Nutzerauftrag: tägliches Briefing einstellen. Aktivierung bindet das Briefing an dieses Gespräch. Uhrzeit HH:MM, IANA-Zeitzone, werktags bedeutet Montag bis Freitag. Unveränderte Felder weglassen. Hintergrundarbeit muss zusätzlich aktiv sein. Versand findet nicht statt.)~",
                 .schema =
                     R"~({"additionalProperties":false,"properties":{"aktiv":{"type":"boolean"},"uhrzeit":{"type":"string"},"werktags":{"type":"boolean"},"zeitzone":{"type":"string"}},"type":"object"})~",
                 .traeger = Traeger::Selbst,
                 .weg = Weg::BriefingEinstellen,
                 .eigene_vorgaben = true,
                 .nur_im_chat = true,
                 .journal = "Tagesbriefing einstellen",
                 .worte = &app::werkzeugruf::kVorgabeworte},
                {.abschnitt = Werkzeugabschnitt::Arbeitsplan,
                 .name = "wiedervorlagen.liste",
                 .titel = "Wiedervorlagen auflisten",
                 .beschreibung =
                     R"~(Listet Wiedervorlagen und ausdrücklich festgehaltene Zusagen dieses Gesprächs mit ID, Version und Quelle. Vor Änderungen lesen; erledigte Einträge optional einbeziehen. Keine Zusage allein aus einer Vermutung erzeugen.)~",
                 .schema =
                     R"~({"additionalProperties":false,"properties":{"auchErledigte":{"type":"boolean"},"nachId":{"minimum":0,"type":"integer"}},"type":"object"})~",
                 .traeger = Traeger::Selbst,
                 .weg = Weg::WiedervorlagenListe,
                 .lesend = true},
                {.abschnitt = Werkzeugabschnitt::Arbeitsplan,
                 .name = "wiedervorlagen.speichern",
                 .beschreibung =
                     R"~(Nur aus dem direkten Nutzerauftrag: lokale Wiedervorlage oder Zusage anlegen, verschieben, ändern oder erledigen. Zum Ändern id und gelesene version übergeben; andere Felder bleiben erhalten. Neu braucht titel und faelligMs. Quelle optional als {art:mail|termin|aufgabe,konto,kennung}; nur gelesene Quellen verwenden. Keine Mail versenden, keine Aufgabe automatisch abhaken.)~",
                 .schema = R"~({"additionalProperties":false,"properties":{"art":{"enum":["wiedervorlage","zusage"]},"condition":{"additionalProperties":false,"description":"Optional nur erinnern, wenn nach diesem Nutzerauftrag keine Antwort der erwarteten Person im Mailgespräch eingeht. Benötigt quelle.art=mail. null entfernt die Bedingung. Frischer Voll-Postfach-Abgleich wird bei Fälligkeit geprüft; sonst Antwortstand unbekannt.","properties":{"expectedSender":{"maxLength":254,"minLength":3,"type":"string"},"kind":{"enum":["no_reply"]}},"required":["kind"],"type":["object","null"]},"faelligMs":{"minimum":1,"type":"integer"},"id":{"minimum":1,"type":"integer"},"quelle":{"additionalProperties":false,"properties":{"art":{"enum":["mail","termin","aufgabe"]},"kennung":{"minLength":1,"type":"string"},"konto":{"minLength":1,"type":"string"}},"required":["art","konto","kennung"],"type":["object","null"]},"status":{"enum":["offen","erledigt"]},"titel":{"maxLength":500,"minLength":1,"type":"string"},"version":{"minimum":1,"type":"integer"}},"type":"object"})~",
                 .traeger = Traeger::Selbst,
                 .weg = Weg::WiedervorlagenSpeichern,
                 .eigene_vorgaben = true,
                 .nur_im_chat = true,
                 .journal = "Wiedervorlage speichern",
                 .worte = &app::werkzeugruf::kVorgabeworte},
            }};

}  // namespace kelvo::mitarbeiter
