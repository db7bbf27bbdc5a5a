#pragma once

// Tool cards: topics the co-worker opens itself; their module comes later.

#include <array>

#include "mitarbeiter/werkzeuge/mitarbeiterkarte.hpp"

namespace kelvo::mitarbeiter {

inline constexpr std::array<Mitarbeiterkarte, 2> THEMA_KARTEN = {{
    {.abschnitt = Werkzeugabschnitt::Thema,
     .name = "agent.create_topic",
     .weg = Weg::Thema,
     .journal = "Eigenes Thema anlegen",
     .abschluss = "Das Thema ist jetzt verfügbar."},
    {.abschnitt = Werkzeugabschnitt::Thema,
     .name = "agent.export_audit",
     .weg = Weg::Protokollexport,
     .im_katalog = false,
     .journal = "Arbeitsunterlage erstellen",
     .abschluss = "Die Unterlage ist erstellt."},
}};

}  // namespace kelvo::mitarbeiter
