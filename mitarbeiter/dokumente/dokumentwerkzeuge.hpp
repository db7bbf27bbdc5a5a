#pragma once

// The co-worker's document tools on the work documents of the job's topic archive:
// `dokumente.liste`, `dokumente.lesen` (windows of 8,000 characters), `dokumente.auswerten`
// (a PDF through OpenDataLoader, with a connection built for this one call) and
// `dokumente.anhang` (a real mail attachment taken over, within 25 MiB) and `dokumente.erstellen`
// (a work paper written into the archive).

#include <string_view>

#include <nlohmann/json.hpp>

#include "mitarbeiter/werkzeuge/verteilerkontext.hpp"

namespace kelvo::mitarbeiter {

inline constexpr std::string_view kDokumentWirdAusgewertet = "Dokument wird ausgewertet …";

[[nodiscard]] Ergebnis<nlohmann::json> dokumentwerkzeug_ausfuehren(Verteilerkontext& k,
                                                                   std::string_view name,
                                                                   const nlohmann::json& argumente);

}  // namespace kelvo::mitarbeiter
