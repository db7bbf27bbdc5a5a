#include "mitarbeiter/verteiler/aufbau_einsetzen.hpp"

#include "mitarbeiter/anfrage/mindestfenster.hpp"
#include "mitarbeiter/aufbau/aufbau.hpp"
#include "mitarbeiter/verteiler/werkzeugbestand.hpp"

namespace kelvo::mitarbeiter {

namespace {

std::uint32_t mindestfenster(std::string_view persoenlichkeit,
                             const std::filesystem::path& datenordner) {
    return kel_mindestfenster(persoenlichkeit, datenordner);
}

}  // namespace

void kel_aufbau_einsetzen() {
    aufbau_einsetzen({.werkzeuge = &gebautes_werkzeugregister(), .mindestfenster = mindestfenster});
}

}  // namespace kelvo::mitarbeiter
