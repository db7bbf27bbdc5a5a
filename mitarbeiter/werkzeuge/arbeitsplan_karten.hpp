#pragma once

// Tool cards: the daily briefing and the follow-ups; their module comes later.

#include <array>

#include "mitarbeiter/werkzeuge/mitarbeiterkarte.hpp"

namespace kelvo::mitarbeiter {

inline constexpr std::array<Mitarbeiterkarte, 4> ARBEITSPLAN_KARTEN = {{
    {.abschnitt = Werkzeugabschnitt::Arbeitsplan,
     .name = "buero.briefing",
     .weg = Weg::Briefing,
     .lesend = true},
    {.abschnitt = Werkzeugabschnitt::Arbeitsplan,
     .name = "briefing.einstellen",
     .eigene_vorgaben = true,
     .nur_im_chat = true},
    {.abschnitt = Werkzeugabschnitt::Arbeitsplan, .name = "wiedervorlagen.liste", .lesend = true},
    {.abschnitt = Werkzeugabschnitt::Arbeitsplan,
     .name = "wiedervorlagen.speichern",
     .nur_im_chat = true},
}};

}  // namespace kelvo::mitarbeiter
