#pragma once

// The co-worker's seams for the user's external connections, over a loaded configuration: the
// catalogue entries that job processing appends after the built-in tools (`Angebotslage`), and
// the delegate that tells whether a connection's tool only reads (`Anbindungslesend`).

#include <vector>

#include "app/anbindungen/datensaetze.hpp"
#include "mitarbeiter/werkzeugklassen.hpp"
#include "mitarbeiter/werkzeugregister.hpp"

namespace kelvo::mitarbeiter {

[[nodiscard]] std::vector<Werkzeugdefinition> anbindungsdefinitionen(const app::Konfiguration& k);
// True only for an active tool of an active connection whose `wirkung` is `lesen`; the
// delegate keeps its own copy of the configuration.
[[nodiscard]] Anbindungslesend anbindung_lesend_pruefer(app::Konfiguration k);

}  // namespace kelvo::mitarbeiter
