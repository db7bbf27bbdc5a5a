#pragma once

// The memory's revision (meta "gedaechtnisRevision"), each conversation's last memory activity
// (`gedaechtnis_aktivitaet`) and the cached context state per conversation (meta "kontextStand:").

#include <cstdint>

#include "mitarbeiter/kontext/mitarbeiterfehler.hpp"
#include "store/sqlite.hpp"

namespace kelvo::kontext {

// meta "gedaechtnisRevision" as a decimal number; 0 when missing or no number.
[[nodiscard]] Ergebnis<std::int64_t> gedaechtnis_revision_lesen(store::Verbindung& v);
// The memory of the conversation changed: its activity time and the revision
// plus one, inside the caller's transaction.
[[nodiscard]] Ergebnis<void> gedaechtnis_geaendert_melden(store::Verbindung& v,
                                                          std::int64_t gespraech);
// The conversation's cached context state is emptied.
[[nodiscard]] Ergebnis<void> kontextstand_leeren(store::Verbindung& v, std::int64_t gespraech);

}  // namespace kelvo::kontext
