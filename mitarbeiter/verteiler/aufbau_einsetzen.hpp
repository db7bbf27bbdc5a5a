#pragma once

// Fills the table this build hands down (mitarbeiter/aufbau/aufbau.hpp): the registry the router
// carries and Kel's smallest window. The start calls it before anything of the co-worker runs,
// and each test program's fixture calls it the same way.

namespace kelvo::mitarbeiter {

void kel_aufbau_einsetzen();

}  // namespace kelvo::mitarbeiter
