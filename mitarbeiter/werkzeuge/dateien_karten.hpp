#pragma once

// Tool cards: the user's granted working folders (mitarbeiter/dateien/). The previews, plans,
// undo, status, cancel, history, restore and export come with the file plans; until then their
// cards carry no description and are not offered.

#include <array>

#include "mitarbeiter/werkzeuge/mitarbeiterkarte.hpp"

namespace kelvo::mitarbeiter {

inline constexpr std::array<Mitarbeiterkarte, 17> DATEIEN_KARTEN = {{
    {.abschnitt = Werkzeugabschnitt::Dateien, .name = "files.roots",
     .beschreibung =
         R"~(Zeigt die vom Nutzer ausgewählten lokalen Arbeitsordner dieses Gesprächs. Neue Auswahl über desktop.choose_folder.)~",
     .schema =
         R"~({"additionalProperties":false,"properties":{},"required":[],"type":"object"})~",
     .traeger = Traeger::Verteiler,
     .weg = Weg::Dateien, .lesend = true},
    {.abschnitt = Werkzeugabschnitt::Dateien, .name = "files.search",
     .beschreibung =
         R"~(Sucht Dateien nach Name, Text und Änderungsdatum innerhalb eines ausgewählten Ordners. Ergebnis zeigt Kürzungen und nicht lesbare Quellen; Datum ist letzte Bearbeitung, kein Empfangsdatum.)~",
     .schema =
         R"~({"additionalProperties":false,"properties":{"contentContains":{"minLength":1,"type":"string"},"extensions":{"items":{"minLength":1,"type":"string"},"type":"array"},"folder":{"type":"string"},"limit":{"maximum":200,"minimum":1,"type":"integer"},"modifiedAfterMs":{"type":"integer"},"modifiedBeforeMs":{"type":"integer"},"nameContains":{"minLength":1,"type":"string"},"offset":{"minimum":0,"type":"integer"},"recursive":{"type":"boolean"},"scopeId":{"minLength":1,"type":"string"}},"required":["scopeId"],"type":"object"})~",
     .traeger = Traeger::Verteiler,
     .weg = Weg::Dateien, .lesend = true},
    {.abschnitt = Werkzeugabschnitt::Dateien, .name = "files.read",
     .beschreibung =
         R"~(Liest unterstützte Dokumente oder Textdateien seitenweise; Makros/Skripte werden niemals ausgeführt. PDF zuerst als Arbeitsdokument übernehmen.)~",
     .schema =
         R"~({"additionalProperties":false,"properties":{"limit":{"maximum":16000,"minimum":1,"type":"integer"},"path":{"minLength":1,"type":"string"},"scopeId":{"minLength":1,"type":"string"},"start":{"minimum":0,"type":"integer"}},"required":["scopeId","path"],"type":"object"})~",
     .traeger = Traeger::Verteiler,
     .weg = Weg::Dateien, .lesend = true},
    {.abschnitt = Werkzeugabschnitt::Dateien, .name = "files.find_duplicates",
     .beschreibung =
         R"~(Findet inhaltlich gleiche Dateien anhand von SHA-256. Löscht nichts; nennt Auswertungsgrenzen.)~",
     .schema =
         R"~({"additionalProperties":false,"properties":{"folder":{"type":"string"},"recursive":{"type":"boolean"},"scopeId":{"minLength":1,"type":"string"}},"required":["scopeId"],"type":"object"})~",
     .traeger = Traeger::Verteiler,
     .weg = Weg::Dateien, .lesend = true},
    {.abschnitt = Werkzeugabschnitt::Dateien, .name = "files.preview_changes"},
    {.abschnitt = Werkzeugabschnitt::Dateien, .name = "files.preview_archive"},
    {.abschnitt = Werkzeugabschnitt::Dateien, .name = "files.apply_changes", .freigabe = true},
    {.abschnitt = Werkzeugabschnitt::Dateien, .name = "files.undo", .freigabe = true},
    {.abschnitt = Werkzeugabschnitt::Dateien, .name = "files.status", .lesend = true},
    {.abschnitt = Werkzeugabschnitt::Dateien, .name = "files.cancel"},
    {.abschnitt = Werkzeugabschnitt::Dateien, .name = "files.revoke_root",
     .beschreibung =
         R"~(Entzieht diesem Gespräch den Zugriff auf den ausgewählten Arbeitsordner. Keine Rücknahme bereits ausgeführter Änderungen.)~",
     .schema =
         R"~({"additionalProperties":false,"properties":{"scopeId":{"minLength":1,"type":"string"}},"required":["scopeId"],"type":"object"})~",
     .traeger = Traeger::Verteiler,
     .weg = Weg::Dateien},
    {.abschnitt = Werkzeugabschnitt::Dateien, .name = "files.history", .lesend = true},
    {.abschnitt = Werkzeugabschnitt::Dateien, .name = "files.save_version",
     .beschreibung =
         R"~(Sichert eine unveränderliche lokale Dateiversion (bis 25 MiB); verändert das Original nicht.)~",
     .schema =
         R"~({"additionalProperties":false,"properties":{"label":{"type":"string"},"path":{"minLength":1,"type":"string"},"scopeId":{"minLength":1,"type":"string"}},"required":["scopeId","path"],"type":"object"})~",
     .traeger = Traeger::Verteiler,
     .weg = Weg::Dateien},
    {.abschnitt = Werkzeugabschnitt::Dateien, .name = "files.list_versions",
     .beschreibung =
         R"~(Zeigt gespeicherte Dateiversionen dieses ausgewählten Arbeitsordners, neueste zuerst.)~",
     .schema =
         R"~({"additionalProperties":false,"properties":{"path":{"minLength":1,"type":"string"},"scopeId":{"minLength":1,"type":"string"}},"required":["scopeId"],"type":"object"})~",
     .traeger = Traeger::Verteiler,
     .weg = Weg::Dateien, .lesend = true},
    {.abschnitt = Werkzeugabschnitt::Dateien, .name = "files.preview_restore"},
    {.abschnitt = Werkzeugabschnitt::Dateien, .name = "files.import_document",
     .beschreibung =
         R"~(Übernimmt eine tatsächlich ausgewählte Datei als Arbeitsdokument in das aktuelle Themenarchiv; danach mit Dokument- oder Office-Werkzeugen bearbeiten.)~",
     .schema =
         R"~({"additionalProperties":false,"properties":{"path":{"minLength":1,"type":"string"},"scopeId":{"minLength":1,"type":"string"}},"required":["scopeId","path"],"type":"object"})~",
     .traeger = Traeger::Verteiler,
     .weg = Weg::Dateien},
    {.abschnitt = Werkzeugabschnitt::Dateien, .name = "files.preview_export"},
}};

}  // namespace kelvo::mitarbeiter
