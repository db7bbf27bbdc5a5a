#pragma once

// Tool cards: the open Office documents; their module comes later.

#include <array>

#include "mitarbeiter/werkzeuge/mitarbeiterkarte.hpp"

namespace kelvo::mitarbeiter {

inline constexpr std::array<Mitarbeiterkarte, 23> OFFICE_KARTEN = {{
    {.abschnitt = Werkzeugabschnitt::Office, .name = "office.list_sessions", .lesend = true},
    {.abschnitt = Werkzeugabschnitt::Office, .name = "office.action_status", .lesend = true},
    {.abschnitt = Werkzeugabschnitt::Office, .name = "office.read_document", .wiederholbar = true},
    {.abschnitt = Werkzeugabschnitt::Office, .name = "office.read_range", .wiederholbar = true},
    {.abschnitt = Werkzeugabschnitt::Office, .name = "office.write_range"},
    {.abschnitt = Werkzeugabschnitt::Office, .name = "office.format_range"},
    {.abschnitt = Werkzeugabschnitt::Office, .name = "office.clean_range"},
    {.abschnitt = Werkzeugabschnitt::Office, .name = "office.create_pivot"},
    {.abschnitt = Werkzeugabschnitt::Office, .name = "office.create_chart"},
    {.abschnitt = Werkzeugabschnitt::Office, .name = "office.copy_chart", .wiederholbar = true},
    {.abschnitt = Werkzeugabschnitt::Office, .name = "office.paste_chart"},
    {.abschnitt = Werkzeugabschnitt::Office, .name = "office.format_document"},
    {.abschnitt = Werkzeugabschnitt::Office, .name = "office.format_paragraphs"},
    {.abschnitt = Werkzeugabschnitt::Office, .name = "office.apply_template"},
    {.abschnitt = Werkzeugabschnitt::Office, .name = "office.insert_toc"},
    {.abschnitt = Werkzeugabschnitt::Office, .name = "office.replace_text"},
    {.abschnitt = Werkzeugabschnitt::Office, .name = "office.update_slide"},
    {.abschnitt = Werkzeugabschnitt::Office, .name = "office.manage_slides"},
    {.abschnitt = Werkzeugabschnitt::Office, .name = "office.read_macros", .wiederholbar = true},
    {.abschnitt = Werkzeugabschnitt::Office, .name = "office.undo"},
    {.abschnitt = Werkzeugabschnitt::Office, .name = "office.redo"},
    {.abschnitt = Werkzeugabschnitt::Office, .name = "office.save_document"},
    {.abschnitt = Werkzeugabschnitt::Office, .name = "office.export_document"},
}};

}  // namespace kelvo::mitarbeiter
