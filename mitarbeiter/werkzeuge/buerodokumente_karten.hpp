#pragma once

// Tool cards: comparing and inspecting Office documents; their delegate comes later.

#include <array>

#include "mitarbeiter/werkzeuge/mitarbeiterkarte.hpp"

namespace kelvo::mitarbeiter {

inline constexpr std::array<Mitarbeiterkarte, 4> BUERODOKUMENTE_KARTEN = {{
    {.abschnitt = Werkzeugabschnitt::Bueodokumente,
     .name = "documents.create_presentation",
     .weg = Weg::Bueodokumente},
    {.abschnitt = Werkzeugabschnitt::Bueodokumente,
     .name = "documents.inspect_office",
     .weg = Weg::Bueodokumente,
     .lesend = true},
    {.abschnitt = Werkzeugabschnitt::Bueodokumente,
     .name = "documents.compare",
     .weg = Weg::Bueodokumente,
     .lesend = true},
    {.abschnitt = Werkzeugabschnitt::Bueodokumente,
     .name = "documents.read_styles",
     .weg = Weg::Bueodokumente,
     .lesend = true},
}};

}  // namespace kelvo::mitarbeiter
