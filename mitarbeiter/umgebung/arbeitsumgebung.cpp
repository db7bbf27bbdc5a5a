#include "mitarbeiter/umgebung/arbeitsumgebung.hpp"

#include "core/zeit/zeit.hpp"
#include "mitarbeiter/aufbau/aufbau.hpp"

namespace kelvo::mitarbeiter {

const Werkzeugregister& Arbeitsumgebung::werkzeuge() const {
    return register_ ? *register_ : werkzeugregister();
}

std::int64_t Arbeitsumgebung::jetzt() const { return uhr ? uhr() : core::jetzt_ms(); }

}  // namespace kelvo::mitarbeiter
