#pragma once

// The one analysis of a chat job's user message: the request the memory
// prepares, the model call with its booking (no daily budget), the taking
// over and the conversation's note.

#include <cstdint>
#include <stop_token>

#include "agent/ki_verbindung.hpp"
#include "app/laufzeit/betrieb.hpp"
#include "mitarbeiter/speicher/speicher.hpp"

namespace kelvo::mitarbeiter {

// Success also when the setting is off or the message was analysed already; a failure's text
// is the note the caller keeps.
[[nodiscard]] Ergebnis<void> nachricht_analysieren(MitarbeiterDb& db,
                                                   const agent::KiVerbindung& modell,
                                                   app::Betrieb& betrieb, std::int64_t arbeit,
                                                   std::int64_t nachricht,
                                                   std::stop_token stopp = {});

}  // namespace kelvo::mitarbeiter
