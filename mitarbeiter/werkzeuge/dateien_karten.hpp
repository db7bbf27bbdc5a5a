/*
 * Holds a compile-time table of 17 cards for work in folders the user has picked, with no logic of
 * its own. A scopeId names the folder and paths are relative to it. Changes run in two stages: a
 * preview card prepares a plan, then apply carries it out in batches under the same planId, with
 * status, cancel and undo working on that plan. Archiving, restoring a version and exporting go
 * through the same stages as moving and copying, so they share its checks and its approval. The
 * cards share one carrier and one route, so these do not tell the tools apart.
 */
#pragma once

// Tool cards: the user's granted working folders and the file plans (mitarbeiter/dateien/).
// Only files.apply_changes and files.undo wait for the user's approval, which is bound to one
// batch of one plan state; a preview changes nothing on disk.

#include <array>

#include "mitarbeiter/werkzeuge/mitarbeiterkarte.hpp"

namespace kelvo::mitarbeiter {

// The preview cards are not marked lesend although they leave the user's files alone, because they
// store a plan. Apply and undo set wiederholbar since one plan may need several calls with equal
// arguments: 120 files at batchSize 50 take three calls of 50, 50 and 20, and the largest plan of
// 1000 takes 20. They set abschluss_im_plan instead of a fixed closing sentence, as one finished
// batch does not mean a finished plan. Cancel shares Dateiplanschritt::Bearbeitung with apply but
// needs no approval; it stops only open files, and what is already done takes undo, which works
// backwards.
inline constexpr std::
    array<Mitarbeiterkarte, 17>
        DATEIEN_KARTEN =
            {
                {
                    {.abschnitt = Werkzeugabschnitt::Dateien,
                     .name = "files.roots",
                     .titel = "Arbeitsordner auflisten",
                     .beschreibung =
                         R"~(Zeigt die vom Nutzer ausgewählten lokalen Arbeitsordner dieses Gesprächs. Neue Auswahl über desktop.choose_folder.)~",
                     .schema =
                         R"~({"additionalProperties":false,"properties":{},"required":[],"type":"object"})~",
                     .traeger = Traeger::Verteiler,
                     .weg = Weg::Dateien,
                     .lesend = true},
                    {.abschnitt = Werkzeugabschnitt::Dateien,
                     .name = "files.search",
                     .titel = "Dateien suchen",
                     .beschreibung =
                         R"~(Sucht Dateien nach Name, Text und Änderungsdatum innerhalb eines ausgewählten Ordners. Ergebnis zeigt Kürzungen und nicht lesbare Quellen; Datum ist letzte Bearbeitung, kein Empfangsdatum.)~",
                     .schema =
                         R"~({"additionalProperties":false,"properties":{"contentContains":{"minLength":1,"type":"string"},"extensions":{"items":{"minLength":1,"type":"string"},"type":"array"},"folder":{"type":"string"},"limit":{"maximum":200,"minimum":1,"type":"integer"},"modifiedAfterMs":{"type":"integer"},"modifiedBeforeMs":{"type":"integer"},"nameContains":{"minLength":1,"type":"string"},"offset":{"minimum":0,"type":"integer"},"recursive":{"type":"boolean"},"scopeId":{"minLength":1,"type":"string"}},"required":["scopeId"],"type":"object"})~",
                     .traeger = Traeger::Verteiler,
                     .weg = Weg::Dateien,
                     .lesend = true},
                    {.abschnitt = Werkzeugabschnitt::Dateien,
                     .name = "files.read",
                     .titel = "Datei lesen",
                     .beschreibung =
                         R"~(Liest unterstützte Dokumente oder Textdateien seitenweise; Makros/Skripte werden niemals ausgeführt. PDF zuerst als Arbeitsdokument übernehmen.)~",
                     .schema =
                         R"~({"additionalProperties":false,"properties":{"limit":{"maximum":16000,"minimum":1,"type":"integer"},"path":{"minLength":1,"type":"string"},"scopeId":{"minLength":1,"type":"string"},"start":{"minimum":0,"type":"integer"}},"required":["scopeId","path"],"type":"object"})~",
                     .traeger = Traeger::Verteiler,
                     .weg = Weg::Dateien,
                     .lesend = true},
                    {.abschnitt = Werkzeugabschnitt::Dateien,
                     .name = "files.find_duplicates",
                     .titel = "Doppelte Dateien suchen",
                     .beschreibung =
                         R"~(Findet inhaltlich gleiche Dateien anhand von SHA-256. Löscht nichts; nennt Auswertungsgrenzen.)~",
                     .schema =
                         R"~({"additionalProperties":false,"properties":{"folder":{"type":"string"},"recursive":{"type":"boolean"},"scopeId":{"minLength":1,"type":"string"}},"required":["scopeId"],"type":"object"})~",
                     .traeger = Traeger::Verteiler,
                     .weg = Weg::Dateien,
                     .lesend = true},
                    {.abschnitt = Werkzeugabschnitt::Dateien,
                     .name = "files.preview_changes",
                     .titel = "Dateiänderungen vorbereiten",
                     .beschreibung =
                         R"~(Bereitet Kopieren, Umbenennen oder Verschieben einzelner Dateien mit vollständigen Quellen/Zielen und Prüfsummen vor. Alle Pfade relativ zum ausgewählten Ordner; keine Überschreibung.)~",
                     .schema =
                         R"~({"additionalProperties":false,"properties":{"changes":{"items":{"additionalProperties":false,"properties":{"action":{"enum":["move","copy"]},"destination":{"minLength":1,"type":"string"},"source":{"minLength":1,"type":"string"}},"required":["action","source","destination"],"type":"object"},"maxItems":1000,"minItems":1,"type":"array"},"scopeId":{"minLength":1,"type":"string"}},"required":["scopeId","changes"],"type":"object"})~",
                     .traeger = Traeger::Verteiler,
                     .weg = Weg::Dateien},
                    {.abschnitt = Werkzeugabschnitt::Dateien,
                     .name = "files.preview_archive",
                     .titel = "Archivierung vorbereiten",
                     .beschreibung =
                         R"~(Bereitet das Archivieren aller Dateien vor einem konkreten Änderungsstichtag vor. Struktur bleibt unter archiveFolder erhalten; Archiv selbst wird ausgeschlossen. Bei unvollständigem Scan keine Teilvorschau.)~",
                     .schema =
                         R"~({"additionalProperties":false,"properties":{"archiveFolder":{"minLength":1,"type":"string"},"folder":{"type":"string"},"modifiedBeforeMs":{"type":"integer"},"recursive":{"type":"boolean"},"scopeId":{"minLength":1,"type":"string"}},"required":["scopeId","archiveFolder","modifiedBeforeMs"],"type":"object"})~",
                     .traeger = Traeger::Verteiler,
                     .weg = Weg::Dateien},
                    {.abschnitt = Werkzeugabschnitt::Dateien,
                     .name = "files.apply_changes",
                     .titel = "Dateiänderungen ausführen",
                     .beschreibung =
                         R"~(Führt den nächsten bestätigten Abschnitt eines vorbereiteten Dateiauftrags aus. Ursprüngliche planId zum Fortsetzen verwenden; höchstens 50 Dateien je Aufruf. Quellen erneut prüfen, nichts überschreiben.)~",
                     .schema = R"~({"additionalProperties":false,"properties":{"batchSize":{"maximum":50,"minimum":1,"type":"integer"},"planId":{"minLength":1,"type":"string"}},"required":["planId"],"type":"object"})~",
                     .traeger = Traeger::Verteiler,
                     .weg = Weg::Dateien,
                     .freigabe = true,
                     .wiederholbar = true,
                     .abschluss_im_plan = true,
                     .worte = &app::werkzeugruf::kDateiworte,
                     .dateiplan = Dateiplanschritt::Bearbeitung},
                    {.abschnitt = Werkzeugabschnitt::Dateien,
                     .name = "files.undo",
                     .titel = "Dateiänderungen zurücknehmen",
                     .beschreibung =
                         R"~(Nimmt bestätigte Dateiänderungen dieses Auftrags in umgekehrter Reihenfolge zurück. Stoppt bei nachträglich veränderten Dateien und belegten Namenskonflikten.)~",
                     .schema =
                         R"~({"additionalProperties":false,"properties":{"batchSize":{"maximum":50,"minimum":1,"type":"integer"},"planId":{"minLength":1,"type":"string"}},"required":["planId"],"type":"object"})~",
                     .traeger = Traeger::Verteiler,
                     .weg = Weg::Dateien,
                     .freigabe = true,
                     .wiederholbar = true,
                     .abschluss_im_plan = true,
                     .worte = &app::werkzeugruf::kDateiworte,
                     .dateiplan = Dateiplanschritt::Ruecknahme},
                    {.abschnitt = Werkzeugabschnitt::Dateien,
                     .name = "files.status",
                     .titel = "Stand der Dateiänderungen lesen",
                     .beschreibung =
                         R"~(Liest den dauerhaften Einzelstatus eines Dateiauftrags seitenweise. started/uncertain sind keine Erledigung und dürfen nicht automatisch wiederholt werden.)~",
                     .schema =
                         R"~({"additionalProperties":false,"properties":{"limit":{"maximum":100,"minimum":1,"type":"integer"},"offset":{"minimum":0,"type":"integer"},"planId":{"minLength":1,"type":"string"}},"required":["planId"],"type":"object"})~",
                     .traeger = Traeger::Verteiler,
                     .weg = Weg::Dateien,
                     .lesend = true},
                    {.abschnitt = Werkzeugabschnitt::Dateien,
                     .name = "files.cancel",
                     .titel = "Dateiänderungen abbrechen",
                     .beschreibung =
                         R"~(Bricht noch nicht ausgeführte Dateien eines Auftrags ab. Bereits erledigte oder unklare Aktionen bleiben im Protokoll.)~",
                     .schema =
                         R"~({"additionalProperties":false,"properties":{"planId":{"minLength":1,"type":"string"}},"required":["planId"],"type":"object"})~",
                     .traeger = Traeger::Verteiler,
                     .weg = Weg::Dateien,
                     .abschluss = "Die noch offenen Dateiaktionen sind gestoppt.",
                     .dateiplan = Dateiplanschritt::Bearbeitung},
                    {.abschnitt = Werkzeugabschnitt::Dateien,
                     .name = "files.revoke_root",
                     .titel = "Arbeitsordner entziehen",
                     .beschreibung =
                         R"~(Entzieht diesem Gespräch den Zugriff auf den ausgewählten Arbeitsordner. Keine Rücknahme bereits ausgeführter Änderungen.)~",
                     .schema =
                         R"~({"additionalProperties":false,"properties":{"scopeId":{"minLength":1,"type":"string"}},"required":["scopeId"],"type":"object"})~",
                     .traeger = Traeger::Verteiler,
                     .weg = Weg::Dateien,
                     .abschluss = "Der Zugriff auf diesen Arbeitsordner ist entzogen."},
                    {.abschnitt = Werkzeugabschnitt::Dateien,
                     .name = "files.history",
                     .titel = "Dateiverlauf lesen",
                     .beschreibung =
                         R"~(Zeigt belegte Dateiaktionen dieses Gesprächs. Umfasst nicht die Bearbeitungshistorie anderer Programme.)~",
                     .schema =
                         R"~({"additionalProperties":false,"properties":{"limit":{"maximum":100,"minimum":1,"type":"integer"},"scopeId":{"minLength":1,"type":"string"}},"required":[],"type":"object"})~",
                     .traeger = Traeger::Verteiler,
                     .weg = Weg::Dateien,
                     .lesend = true},
                    {.abschnitt = Werkzeugabschnitt::Dateien,
                     .name = "files.save_version",
                     .titel = "Dateiversion sichern",
                     .beschreibung =
                         R"~(Sichert eine unveränderliche lokale Dateiversion (bis 25 MiB); verändert das Original nicht.)~",
                     .schema =
                         R"~({"additionalProperties":false,"properties":{"label":{"type":"string"},"path":{"minLength":1,"type":"string"},"scopeId":{"minLength":1,"type":"string"}},"required":["scopeId","path"],"type":"object"})~",
                     .traeger = Traeger::Verteiler,
                     .weg = Weg::Dateien,
                     .abschluss = "Die Dateiversion ist gesichert."},
                    {.abschnitt = Werkzeugabschnitt::Dateien,
                     .name = "files.list_versions",
                     .titel = "Dateiversionen auflisten",
                     .beschreibung =
                         R"~(Zeigt gespeicherte Dateiversionen dieses ausgewählten Arbeitsordners, neueste zuerst.)~",
                     .schema =
                         R"~({"additionalProperties":false,"properties":{"path":{"minLength":1,"type":"string"},"scopeId":{"minLength":1,"type":"string"}},"required":["scopeId"],"type":"object"})~",
                     .traeger = Traeger::Verteiler,
                     .weg = Weg::Dateien,
                     .lesend = true},
                    {.abschnitt = Werkzeugabschnitt::Dateien,
                     .name = "files.preview_restore",
                     .titel = "Wiederherstellung vorbereiten",
                     .beschreibung =
                         R"~(Bereitet die Wiederherstellung einer gespeicherten Version als neue Datei vor. Aktuelle Originale werden nicht überschrieben.)~",
                     .schema =
                         R"~({"additionalProperties":false,"properties":{"destination":{"minLength":1,"type":"string"},"scopeId":{"minLength":1,"type":"string"},"versionId":{"minLength":1,"type":"string"}},"required":["scopeId","versionId","destination"],"type":"object"})~",
                     .traeger = Traeger::Verteiler,
                     .weg = Weg::Dateien},
                    {.abschnitt = Werkzeugabschnitt::Dateien,
                     .name = "files.import_document",
                     .titel = "Datei als Arbeitsdokument übernehmen",
                     .beschreibung =
                         R"~(Übernimmt eine tatsächlich ausgewählte Datei als Arbeitsdokument in das aktuelle Themenarchiv; danach mit Dokument- oder Office-Werkzeugen bearbeiten.)~",
                     .schema =
                         R"~({"additionalProperties":false,"properties":{"path":{"minLength":1,"type":"string"},"scopeId":{"minLength":1,"type":"string"}},"required":["scopeId","path"],"type":"object"})~",
                     .traeger = Traeger::Verteiler,
                     .weg = Weg::Dateien,
                     .abschluss = "Die Datei ist im Themenarchiv verfügbar."},
                    {.abschnitt = Werkzeugabschnitt::Dateien,
                     .name = "files.preview_export",
                     .titel = "Export vorbereiten",
                     .beschreibung =
                         R"~(Bereitet das Speichern einer vorhandenen Arbeitsunterlage im ausgewählten Ordner vor. Kein Formatwechsel; für PDF zuerst Euro-Office-Export verwenden.)~",
                     .schema =
                         R"~({"additionalProperties":false,"properties":{"destination":{"minLength":1,"type":"string"},"documentId":{"minimum":1,"type":"integer"},"scopeId":{"minLength":1,"type":"string"}},"required":["scopeId","documentId","destination"],"type":"object"})~",
                     .traeger = Traeger::Verteiler,
                     .weg = Weg::Dateien},
                }};

}  // namespace kelvo::mitarbeiter
