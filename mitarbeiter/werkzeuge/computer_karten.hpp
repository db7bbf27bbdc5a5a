#pragma once

// Tool cards: the PC session the user started; only its status is built, control waits for a model
// that reads window images.

#include <array>

#include "mitarbeiter/werkzeuge/mitarbeiterkarte.hpp"

namespace kelvo::mitarbeiter {

inline constexpr std::array<Mitarbeiterkarte, 6> COMPUTER_KARTEN = {{
    {.abschnitt = Werkzeugabschnitt::Computer,
     .name = "computer.status",
     .beschreibung =
         R"~(Zeigt die vom Nutzer gestartete sichtbare PC-Sitzung. Der Agent kann keine Sitzung starten oder erweitern.)~",
     .schema = R"~({"additionalProperties":false,"properties":{},"type":"object"})~",
     .traeger = Traeger::Verteiler,
     .weg = Weg::Computerstatus,
     .lesend = true},
    {.abschnitt = Werkzeugabschnitt::Computer, .name = "computer.observe", .lesend = true},
    {.abschnitt = Werkzeugabschnitt::Computer, .name = "computer.click", .freigabe = true},
    {.abschnitt = Werkzeugabschnitt::Computer, .name = "computer.scroll", .freigabe = true},
    {.abschnitt = Werkzeugabschnitt::Computer, .name = "computer.type_text", .freigabe = true},
    {.abschnitt = Werkzeugabschnitt::Computer, .name = "computer.press_key", .freigabe = true},
}};

}  // namespace kelvo::mitarbeiter
