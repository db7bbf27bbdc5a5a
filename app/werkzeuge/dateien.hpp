#pragma once

// Tool cards: reading folders and documents on this computer.

#include <array>

#include "app/dateien/dateiwerkzeuge.hpp"
#include "app/werkzeuge/werkzeugkarte.hpp"
#include "app/werkzeugruf/familien.hpp"

namespace kelvo::app::werkzeugruf {

// What the file tool of that name reads (its card's); `Keins` for every other name.
[[nodiscard]] Dateiwerkzeug dateiwerkzeug_von(std::string_view name);

inline constexpr std::array<Werkzeugkarte, 2> DATEIEN_KARTEN = {{
    {.rang = 101,
     .name = "dateien.ordner",
     .titel = "Ordner auf diesem Rechner lesen",
     .beschreibung = R"~(Liest einen Ordner auf diesem Rechner — Namen, Grössen, Daten.)~",
     .schema = R"~({"type":"object","properties":{"pfad":{"type":"string"}},"required":["pfad"]})~",
     .recht = Werkzeugrecht::DateienLesen,
     .folgenreich = false,
     .zustaendigkeit = Zustaendigkeit::Huelle,
     .ausfuehrung = huellen_eintrag,
     .datei = Dateiwerkzeug::Ordner},
    {.rang = 102,
     .name = "dateien.lesen",
     .titel = "Dokument auf diesem Rechner lesen",
     .beschreibung = R"~(Liest ein Dokument als Text — DOCX, XLSX, PDF, TXT.)~",
     .schema = R"~({"type":"object","properties":{"pfad":{"type":"string"}},"required":["pfad"]})~",
     .recht = Werkzeugrecht::DateienLesen,
     .folgenreich = false,
     .zustaendigkeit = Zustaendigkeit::Huelle,
     .ausfuehrung = huellen_eintrag,
     .datei = Dateiwerkzeug::Lesen},
}};

}  // namespace kelvo::app::werkzeugruf
