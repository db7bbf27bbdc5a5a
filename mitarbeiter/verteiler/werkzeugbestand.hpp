#pragma once

// The registry of this build: the families the router carries (the core table's rows and the
// co-worker's cards whose carrier is the router: the journal, the skills, the attachments, token
// usage, the PC-control status and the two internet tools) and the bodies job processing carries
// itself (eigene_werkzeuge.hpp). The registry's types and the cards stand a floor below, in
// mitarbeiter/werkzeuge/.

#include <vector>

#include "mitarbeiter/aufbau/aufbau.hpp"
#include "mitarbeiter/werkzeuge/werkzeugregister.hpp"

namespace kelvo::mitarbeiter {

// The families the router carries.
[[nodiscard]] std::vector<Werkzeugfamilie> verteiler_familien();

// The registry of this build, built on first use from the families that
// have their bodies so far. Start-up hands it down through the table of
// mitarbeiter/aufbau/aufbau.hpp, which every room reads it from.
[[nodiscard]] const Werkzeugregister& gebautes_werkzeugregister();

}  // namespace kelvo::mitarbeiter
