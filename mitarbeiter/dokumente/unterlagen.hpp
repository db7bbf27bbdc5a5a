#pragma once

// Work papers and presentations the co-worker writes into the topic archive: the arguments read,
// the sources checked against the topic and named in the file, the file written and stored as a
// draft, its sources linked in `dokument_quellen`.

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "mitarbeiter/speicher/dokumente/arbeitsdokumente.hpp"
#include "mitarbeiter/speicher/speicher.hpp"
#include "store/sqlite.hpp"

namespace kelvo::mitarbeiter {

inline constexpr std::string_view kUnterlageErstellt =
    "Unterlage wurde lokal erstellt. In der Dokumentkarte ansehen oder speichern; fachliche "
    "Angaben vor Weitergabe prüfen.";
inline constexpr std::string_view kUngueltigeQuelle = "Ungültige Quellenkennung.";

// The arguments of `dokumente.erstellen` ({"inhalt","quellen","format"}) into a stored paper:
// {"dokument","entwurf","erstellt","hinweis","name"}. A failure after storing keeps the paper.
[[nodiscard]] Ergebnis<nlohmann::json> arbeitsunterlage_anlegen(store::Verbindung& v,
                                                                std::int64_t gespraech,
                                                                const nlohmann::json& argumente);

}  // namespace kelvo::mitarbeiter
