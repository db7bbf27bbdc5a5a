#pragma once

// Tool cards: the co-worker's open questions; their module comes later.

#include <array>

#include "mitarbeiter/werkzeuge/mitarbeiterkarte.hpp"

namespace kelvo::mitarbeiter {

inline constexpr std::array<Mitarbeiterkarte, 2> RUECKFRAGEN_KARTEN = {{
    {.abschnitt = Werkzeugabschnitt::Rueckfragen, .name = "rueckfragen.liste", .lesend = true},
    {.abschnitt = Werkzeugabschnitt::Rueckfragen,
     .name = "rueckfragen.einstellen",
     .eigene_vorgaben = true,
     .nur_im_chat = true},
}};

}  // namespace kelvo::mitarbeiter
