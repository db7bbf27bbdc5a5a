/*
 * Declares, as compile-time data, what the language model may ask of the main window, and how the
 * co-worker treats each such call. The router carries these calls, and each needs a direct chat
 * request, so background jobs cannot make them. The usual path has two steps: a first call queues
 * a request, and a later call to desktop.action_status, passing a requestId of 1 or more, reads
 * what became of it. That status card is set apart by Fensterauftrag::Stand, which makes it read a
 * queued request rather than queue a new one.
 */
#pragma once

// Tool cards: requests to the main window (mitarbeiter/desktop/). The core never shows anything
// itself; a call queues a request and the model reads the outcome with desktop.action_status.

#include <array>

#include "mitarbeiter/werkzeuge/mitarbeiterkarte.hpp"

namespace kelvo::mitarbeiter {

// The size is written out, so it must change with the list: a thirteenth card under 12 does not
// compile, while a missing one leaves a trailing card with an empty name. Designated initialisers
// must follow the member order of Mitarbeiterkarte. Cards without `titel` need `journal`, because
// kartentitel falls back to it: desktop.print is shown as "Druckdialog öffnen". Eleven cards share
// Weg::Desktop, so only the name tells them apart; desktop.save_document alone has
// Weg::Speicherauswahl. `fensterdialog` stays false for list_plugins, set_preferences and
// action_status, which open no dialog and need no window in front.
inline constexpr std::array<Mitarbeiterkarte, 12> DESKTOP_KARTEN = {{
    {.abschnitt = Werkzeugabschnitt::Desktop,
     .name = "desktop.open_settings",
     .titel = "Einstellungen öffnen",
     .beschreibung =
         R"~(Öffnet die gewünschte Einstellungsseite. Zugangsdaten ausschließlich im Einstellungsdialog eingeben.)~",
     .schema =
         R"~({"additionalProperties":false,"properties":{"section":{"enum":["accounts","signatures","rules","auto_reply","assistant","appearance","connections","plugins","privacy"],"type":"string"}},"required":["section"],"type":"object"})~",
     .traeger = Traeger::Verteiler,
     .weg = Weg::Desktop,
     .nur_im_chat = true,
     .fensterdialog = true},
    {.abschnitt = Werkzeugabschnitt::Desktop,
     .name = "desktop.open_item",
     .titel = "Mail oder Eintrag öffnen",
     .beschreibung =
         R"~(Öffnet eine belegte Mail direkt oder das passende Büromodul für einen belegten Datensatz.)~",
     .schema =
         R"~({"additionalProperties":false,"properties":{"id":{"type":"string"},"kind":{"enum":["mail","contact","event","task","note"],"type":"string"},"konto":{"type":"string"}},"required":["kind","id","konto"],"type":"object"})~",
     .traeger = Traeger::Verteiler,
     .weg = Weg::Desktop,
     .nur_im_chat = true,
     .fensterauftrag = Fensterauftrag::Datensatz,
     .fensterdialog = true},
    {.abschnitt = Werkzeugabschnitt::Desktop,
     .name = "desktop.print",
     .beschreibung =
         R"~(Öffnet den Druckdialog für den vollständigen lokalen Nachrichtentext, eine Notiz oder eine extrahierte Arbeitsunterlage. Keine automatische Druckbestätigung.)~",
     .schema =
         R"~({"additionalProperties":false,"properties":{"id":{"type":"string"},"kind":{"enum":["mail","note","document"],"type":"string"},"konto":{"type":"string"}},"required":["kind","id"],"type":"object"})~",
     .traeger = Traeger::Verteiler,
     .weg = Weg::Desktop,
     .nur_im_chat = true,
     .journal = "Druckdialog öffnen",
     .erledigt = "Druckdialog angefordert",
     .abschluss = "Der Druckdialog ist geöffnet.",
     .fensterauftrag = Fensterauftrag::Drucken,
     .fensterdialog = true},
    {.abschnitt = Werkzeugabschnitt::Desktop,
     .name = "desktop.open_plugin",
     .titel = "Plugin öffnen",
     .beschreibung =
         R"~(Öffnet einen vorhandenen Plugin-Beitrag. Verfügbare Beiträge mit desktop.list_plugins lesen.)~",
     .schema =
         R"~({"additionalProperties":false,"properties":{"contribution":{"type":"string"},"plugin":{"type":"string"}},"required":["plugin","contribution"],"type":"object"})~",
     .traeger = Traeger::Verteiler,
     .weg = Weg::Desktop,
     .nur_im_chat = true,
     .fensterdialog = true},
    {.abschnitt = Werkzeugabschnitt::Desktop,
     .name = "desktop.list_plugins",
     .titel = "Plugins auflisten",
     .beschreibung = R"~(Liest die tatsächlich geladenen Plugin-Beiträge und Editorfähigkeiten.)~",
     .schema = R"~({"additionalProperties":false,"properties":{},"required":[],"type":"object"})~",
     .traeger = Traeger::Verteiler,
     .weg = Weg::Desktop,
     .lesend = true,
     .nur_im_chat = true},
    {.abschnitt = Werkzeugabschnitt::Desktop,
     .name = "desktop.choose_file",
     .beschreibung =
         R"~(Öffnet die Dateiauswahl. Nur die selbst gewählte Datei wird in dieses Themenarchiv übernommen.)~",
     .schema = R"~({"additionalProperties":false,"properties":{},"required":[],"type":"object"})~",
     .traeger = Traeger::Verteiler,
     .weg = Weg::Desktop,
     .nur_im_chat = true,
     .journal = "Dateien auswählen",
     .erledigt = "Dateiauswahl angefordert",
     .fensterdialog = true,
     .fensterhinweis = Fensterhinweis::Dateiauswahl},
    {.abschnitt = Werkzeugabschnitt::Desktop,
     .name = "desktop.choose_folder",
     .titel = "Ordner auswählen",
     .beschreibung =
         R"~(Öffnet die Ordnerauswahl für lokale Dateiarbeit in diesem Gespräch. Erst die tatsächliche Nutzerwahl gibt den konkreten Ordner frei.)~",
     .schema = R"~({"additionalProperties":false,"properties":{},"required":[],"type":"object"})~",
     .traeger = Traeger::Verteiler,
     .weg = Weg::Desktop,
     .nur_im_chat = true,
     .abschluss = "Der ausgewählte Arbeitsordner ist für dieses Gespräch verfügbar.",
     .fensterdialog = true},
    {.abschnitt = Werkzeugabschnitt::Desktop,
     .name = "desktop.create_document",
     .titel = "Neue Datei im Editor öffnen",
     .beschreibung =
         R"~(Öffnet eine neue Datei im eingerichteten Editor. Keine bereits gespeicherte Arbeitsunterlage.)~",
     .schema =
         R"~({"additionalProperties":false,"properties":{"extension":{"enum":["docx","xlsx","pptx","txt","md"],"type":"string"}},"required":["extension"],"type":"object"})~",
     .traeger = Traeger::Verteiler,
     .weg = Weg::Desktop,
     .nur_im_chat = true,
     .fensterdialog = true},
    {.abschnitt = Werkzeugabschnitt::Desktop,
     .name = "desktop.edit_document",
     .beschreibung =
         R"~(Öffnet eine Arbeitskopie eines Dokuments aus diesem Themenarchiv im vorhandenen Editor. Das Original bleibt erhalten.)~",
     .schema =
         R"~({"additionalProperties":false,"properties":{"id":{"minimum":1,"type":"integer"}},"required":["id"],"type":"object"})~",
     .traeger = Traeger::Verteiler,
     .weg = Weg::Desktop,
     .nur_im_chat = true,
     .journal = "Arbeitskopie im Editor öffnen",
     .erledigt = "Editor angefordert",
     .abschluss = "Die Arbeitskopie ist im Editor geöffnet.",
     .fensterauftrag = Fensterauftrag::Bearbeiten,
     .fensterdialog = true,
     .fensterhinweis = Fensterhinweis::Bearbeiten},
    {.abschnitt = Werkzeugabschnitt::Desktop,
     .name = "desktop.save_document",
     .beschreibung =
         R"~(Öffnet die Speicherauswahl für eine Unterlage aus diesem Themenarchiv. Überschreibt keine vorhandene Datei.)~",
     .schema =
         R"~({"additionalProperties":false,"properties":{"id":{"minimum":1,"type":"integer"}},"required":["id"],"type":"object"})~",
     .traeger = Traeger::Verteiler,
     .weg = Weg::Speicherauswahl,
     .nur_im_chat = true,
     .journal = "Unterlage über die Speicherauswahl speichern",
     .erledigt = "Speicherauswahl angefordert",
     .abschluss = "Die Datei ist gespeichert.",
     .fensterauftrag = Fensterauftrag::Arbeitsdokument,
     .fensterdialog = true,
     .fensterhinweis = Fensterhinweis::Speichern},
    {.abschnitt = Werkzeugabschnitt::Desktop,
     .name = "desktop.set_preferences",
     .titel = "Darstellung ändern",
     .beschreibung =
         R"~(Ändert die genannten Darstellungswerte über dieselben Zustände wie die Oberfläche.)~",
     .schema =
         R"~({"additionalProperties":false,"properties":{"accent":{"enum":["","teal","moos","bernstein","rose","stahl"],"type":"string"},"density":{"enum":["","kompakt","weit"],"type":"string"},"theme":{"enum":["dark","light"],"type":"string"}},"required":[],"type":"object"})~",
     .traeger = Traeger::Verteiler,
     .weg = Weg::Desktop,
     .nur_im_chat = true},
    {.abschnitt = Werkzeugabschnitt::Desktop,
     .name = "desktop.action_status",
     .titel = "Stand einer Fensteraktion lesen",
     .beschreibung =
         R"~(Liest den tatsächlichen Bearbeitungsstand eines Oberflächenauftrags dieses Gesprächs. Bei waiting_user nicht in Schleife abfragen.)~",
     .schema =
         R"~({"additionalProperties":false,"properties":{"requestId":{"minimum":1,"type":"integer"}},"required":["requestId"],"type":"object"})~",
     .traeger = Traeger::Verteiler,
     .weg = Weg::Desktop,
     .lesend = true,
     .nur_im_chat = true,
     .fensterauftrag = Fensterauftrag::Stand},
}};

}  // namespace kelvo::mitarbeiter
