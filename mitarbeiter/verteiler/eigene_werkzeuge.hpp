#pragma once

// The tool families whose bodies job processing carries itself: the
// co-worker's own state, settings and memory tools, and the workflow tools.

#include <vector>

#include "mitarbeiter/werkzeuge/werkzeugregister.hpp"

namespace kelvo::mitarbeiter {

inline constexpr std::string_view kUnbekannteEinstellung = "Unbekannte Verhaltenseinstellung.";

// `mitarbeiter.stand`, `mitarbeiter.einstellen`, `auftrag.merken` and the
// memory commands `gedaechtnis.merken`, `.aendern`, `.vergessen`.
[[nodiscard]] Werkzeugfamilie eigene_familie();
[[nodiscard]] Werkzeugfamilie ablauf_familie();
[[nodiscard]] Werkzeugfamilie gedaechtnis_familie();

// Every family this build has a body for, as the registry is built from.
[[nodiscard]] std::vector<Werkzeugfamilie> gebaute_familien();

}  // namespace kelvo::mitarbeiter
