#pragma once

// tarvex.db as the co-worker reaches it: through the runtime's reader, never a
// connection of its own. The reader is held only for the reads and small
// writes in between, never across a model call or a core-side call (no code
// holds the core and the reader at once).

#include "app/laufzeit/betrieb.hpp"
#include "app/laufzeit/sperren.hpp"
#include "core/gesperrt.hpp"
#include "mitarbeiter/speicher/speicher.hpp"
#include "store/store.hpp"

namespace kelvo::mitarbeiter {

using Leserzugriff = core::Gesperrt<store::Store>::Zugriff;

// The reader, the wait logged as "leser"; a poisoned reader answers its text.
[[nodiscard]] inline Ergebnis<Leserzugriff> leser_sperren(app::Betrieb& b) {
    return kontext::als_ergebnis(app::sperren_gemessen(*b.leser, app::kWartenLeser));
}

}  // namespace kelvo::mitarbeiter
