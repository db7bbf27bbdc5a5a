#pragma once

// Tool cards: the local working documents; their module comes later.

#include <array>

#include "mitarbeiter/werkzeuge/mitarbeiterkarte.hpp"

namespace kelvo::mitarbeiter {

inline constexpr std::array<Mitarbeiterkarte, 5> DOKUMENTE_KARTEN = {{
    {.abschnitt = Werkzeugabschnitt::Dokumente, .name = "dokumente.liste", .lesend = true},
    {.abschnitt = Werkzeugabschnitt::Dokumente,
     .name = "dokumente.lesen",
     .lesend = true,
     .lesewiederholung = true,
     .erledigt = "Dokument gelesen"},
    {.abschnitt = Werkzeugabschnitt::Dokumente,
     .name = "dokumente.auswerten",
     .lesend = true,
     .nur_im_chat = true},
    {.abschnitt = Werkzeugabschnitt::Dokumente,
     .name = "dokumente.anhang",
     .nur_im_chat = true,
     .hintergrund = Hintergrundzugriff::Postfach},
    {.abschnitt = Werkzeugabschnitt::Dokumente,
     .name = "dokumente.erstellen",
     .nur_im_chat = true,
     .journal = "Arbeitsunterlage erstellen",
     .zusage = "ich erstelle die gewünschte Unterlage"},
}};

}  // namespace kelvo::mitarbeiter
