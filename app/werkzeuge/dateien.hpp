#pragma once

// Tool cards: reading folders and documents on this computer.

#include <array>

#include "app/werkzeuge/werkzeugkarte.hpp"
#include "app/werkzeugruf/familien.hpp"

namespace kelvo::app::werkzeugruf {

inline constexpr std::array<Werkzeugkarte, 2> DATEIEN_KARTEN = {{
    {.rang = 101,
     .name = "dateien.ordner",
     .beschreibung = R"~(Liest einen Ordner auf diesem Rechner — Namen, Grössen, Daten.)~",
     .schema = R"~({"type":"object","properties":{"pfad":{"type":"string"}},"required":["pfad"]})~",
     .recht = Werkzeugrecht::DateienLesen,
     .folgenreich = false,
     .zustaendigkeit = Zustaendigkeit::Huelle,
     .ausfuehrung = huellenwerkzeug_ausfuehren},
    {.rang = 102,
     .name = "dateien.lesen",
     .beschreibung = R"~(Liest ein Dokument als Text — DOCX, XLSX, PDF, TXT.)~",
     .schema = R"~({"type":"object","properties":{"pfad":{"type":"string"}},"required":["pfad"]})~",
     .recht = Werkzeugrecht::DateienLesen,
     .folgenreich = false,
     .zustaendigkeit = Zustaendigkeit::Huelle,
     .ausfuehrung = huellenwerkzeug_ausfuehren},
}};

}  // namespace kelvo::app::werkzeugruf
