#pragma once

// Tool cards: the desktop's dialogs and plugins; their module comes later.

#include <array>

#include "mitarbeiter/werkzeuge/mitarbeiterkarte.hpp"

namespace kelvo::mitarbeiter {

inline constexpr std::array<Mitarbeiterkarte, 12> DESKTOP_KARTEN = {{
    {.abschnitt = Werkzeugabschnitt::Desktop,
     .name = "desktop.choose_file",
     .nur_im_chat = true,
     .journal = "Dateien auswählen",
     .erledigt = "Dateiauswahl angefordert"},
    {.abschnitt = Werkzeugabschnitt::Desktop, .name = "desktop.choose_folder", .nur_im_chat = true},
    {.abschnitt = Werkzeugabschnitt::Desktop,
     .name = "desktop.save_document",
     .weg = Weg::Speicherauswahl,
     .nur_im_chat = true,
     .journal = "Unterlage über die Speicherauswahl speichern",
     .erledigt = "Speicherauswahl angefordert"},
    {.abschnitt = Werkzeugabschnitt::Desktop, .name = "desktop.open_settings", .nur_im_chat = true},
    {.abschnitt = Werkzeugabschnitt::Desktop, .name = "desktop.open_item", .nur_im_chat = true},
    {.abschnitt = Werkzeugabschnitt::Desktop, .name = "desktop.open_plugin", .nur_im_chat = true},
    {.abschnitt = Werkzeugabschnitt::Desktop,
     .name = "desktop.create_document",
     .nur_im_chat = true},
    {.abschnitt = Werkzeugabschnitt::Desktop,
     .name = "desktop.edit_document",
     .nur_im_chat = true,
     .journal = "Arbeitskopie im Editor öffnen",
     .erledigt = "Editor angefordert"},
    {.abschnitt = Werkzeugabschnitt::Desktop,
     .name = "desktop.print",
     .nur_im_chat = true,
     .journal = "Druckdialog öffnen",
     .erledigt = "Druckdialog angefordert"},
    {.abschnitt = Werkzeugabschnitt::Desktop,
     .name = "desktop.action_status",
     .lesend = true,
     .nur_im_chat = true},
    {.abschnitt = Werkzeugabschnitt::Desktop,
     .name = "desktop.list_plugins",
     .lesend = true,
     .nur_im_chat = true},
    {.abschnitt = Werkzeugabschnitt::Desktop,
     .name = "desktop.set_preferences",
     .nur_im_chat = true},
}};

}  // namespace kelvo::mitarbeiter
