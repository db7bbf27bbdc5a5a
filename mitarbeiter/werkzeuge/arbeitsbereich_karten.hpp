#pragma once

// Tool cards: the overview of the workplace; its delegate comes later.

#include <array>

#include "mitarbeiter/werkzeuge/mitarbeiterkarte.hpp"

namespace kelvo::mitarbeiter {

inline constexpr std::array<Mitarbeiterkarte, 4> ARBEITSBEREICH_KARTEN = {{
    {.abschnitt = Werkzeugabschnitt::Arbeitsbereich,
     .name = "workspace.capabilities",
     .weg = Weg::Arbeitsbereich,
     .lesend = true,
     .hintergrund = Hintergrundzugriff::Nie},
    {.abschnitt = Werkzeugabschnitt::Arbeitsbereich,
     .name = "workspace.calendar_sources",
     .weg = Weg::Arbeitsbereich,
     .lesend = true,
     .hintergrund = Hintergrundzugriff::Nie},
    {.abschnitt = Werkzeugabschnitt::Arbeitsbereich,
     .name = "workspace.find_meeting_times",
     .weg = Weg::Arbeitsbereich,
     .lesend = true,
     .hintergrund = Hintergrundzugriff::Nie},
    {.abschnitt = Werkzeugabschnitt::Arbeitsbereich,
     .name = "workspace.unread_mail",
     .weg = Weg::Arbeitsbereich,
     .lesend = true,
     .hintergrund = Hintergrundzugriff::Konto},
}};

}  // namespace kelvo::mitarbeiter
