#pragma once

// Tool cards: reading and tending the memory; their module comes later.

#include <array>

#include "mitarbeiter/werkzeuge/mitarbeiterkarte.hpp"

namespace kelvo::mitarbeiter {

inline constexpr std::array<Mitarbeiterkarte, 6> GEDAECHTNIS_KARTEN = {{
    {.abschnitt = Werkzeugabschnitt::Gedaechtnis,
     .name = "gedaechtnis.akte",
     .lesend = true,
     .interne_suche = true,
     .erledigt = "Vorhandenes Wissen geprüft"},
    {.abschnitt = Werkzeugabschnitt::Gedaechtnis,
     .name = "gedaechtnis.aufbewahrung",
     .lesend = true},
    {.abschnitt = Werkzeugabschnitt::Gedaechtnis, .name = "gedaechtnis.pruefen", .lesend = true},
    {.abschnitt = Werkzeugabschnitt::Gedaechtnis,
     .name = "gedaechtnis.suchen",
     .lesend = true,
     .interne_suche = true,
     .erledigt = "Vorhandenes Wissen geprüft"},
    {.abschnitt = Werkzeugabschnitt::Gedaechtnis,
     .name = "gedaechtnis.lesen",
     .lesend = true,
     .interne_suche = true,
     .erledigt = "Vorhandenes Wissen geprüft"},
    {.abschnitt = Werkzeugabschnitt::Gedaechtnis,
     .name = "gedaechtnis.verdichten",
     .lesend = true,
     .nur_im_chat = true},
}};

}  // namespace kelvo::mitarbeiter
