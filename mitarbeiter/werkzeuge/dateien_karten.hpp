#pragma once

// Tool cards: the user's released folders; their module comes later.

#include <array>

#include "mitarbeiter/werkzeuge/mitarbeiterkarte.hpp"

namespace kelvo::mitarbeiter {

inline constexpr std::array<Mitarbeiterkarte, 17> DATEIEN_KARTEN = {{
    {.abschnitt = Werkzeugabschnitt::Dateien, .name = "files.roots", .lesend = true},
    {.abschnitt = Werkzeugabschnitt::Dateien, .name = "files.search", .lesend = true},
    {.abschnitt = Werkzeugabschnitt::Dateien, .name = "files.read", .lesend = true},
    {.abschnitt = Werkzeugabschnitt::Dateien, .name = "files.find_duplicates", .lesend = true},
    {.abschnitt = Werkzeugabschnitt::Dateien, .name = "files.preview_changes"},
    {.abschnitt = Werkzeugabschnitt::Dateien, .name = "files.preview_archive"},
    {.abschnitt = Werkzeugabschnitt::Dateien, .name = "files.apply_changes", .freigabe = true},
    {.abschnitt = Werkzeugabschnitt::Dateien, .name = "files.undo", .freigabe = true},
    {.abschnitt = Werkzeugabschnitt::Dateien, .name = "files.status", .lesend = true},
    {.abschnitt = Werkzeugabschnitt::Dateien, .name = "files.cancel"},
    {.abschnitt = Werkzeugabschnitt::Dateien, .name = "files.revoke_root"},
    {.abschnitt = Werkzeugabschnitt::Dateien, .name = "files.history", .lesend = true},
    {.abschnitt = Werkzeugabschnitt::Dateien, .name = "files.save_version"},
    {.abschnitt = Werkzeugabschnitt::Dateien, .name = "files.list_versions", .lesend = true},
    {.abschnitt = Werkzeugabschnitt::Dateien, .name = "files.preview_restore"},
    {.abschnitt = Werkzeugabschnitt::Dateien, .name = "files.import_document"},
    {.abschnitt = Werkzeugabschnitt::Dateien, .name = "files.preview_export"},
}};

}  // namespace kelvo::mitarbeiter
