/*
 * Hands aufbau_einsetzen a pointer to the tool registry and a function for the smallest window; no
 * window is computed until that function is called.
 */
#include "mitarbeiter/verteiler/aufbau_einsetzen.hpp"

#include "mitarbeiter/anfrage/mindestfenster.hpp"
#include "mitarbeiter/aufbau/aufbau.hpp"
#include "mitarbeiter/verteiler/werkzeugbestand.hpp"

namespace kelvo::mitarbeiter {

namespace {

std::uint32_t mindestfenster(std::string_view persoenlichkeit,
                             const std::filesystem::path& datenordner,
                             std::uint32_t antwortreserve) {
    return kel_mindestfenster_im_ordner(persoenlichkeit, datenordner, antwortreserve);
}

}  // namespace

void kel_aufbau_einsetzen() {
    // The registry goes over as an address, not as a copy.
    aufbau_einsetzen({.werkzeuge = &gebautes_werkzeugregister(), .mindestfenster = mindestfenster});
}

}  // namespace kelvo::mitarbeiter
