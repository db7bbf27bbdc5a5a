#pragma once

// The mailboxes with full AI access, read from tarvex.db: background work stays inside them.

#include <set>
#include <string>

#include "app/laufzeit/betrieb.hpp"
#include "mitarbeiter/speicher/speicher.hpp"
#include "store/sqlite.hpp"

namespace kelvo::mitarbeiter {

// The full-access set: account ids compared byte for byte.
using Vollzugriff = std::set<std::string>;

// A mailbox's own scope decides when it is not blank ("voll" once trimmed
// and lower-cased grants access); without one the mailbox follows the switch
// meta "ki_automatisch", off only when exactly "0".
[[nodiscard]] Ergebnis<Vollzugriff> ki_zugriff_laden(store::Verbindung& maildb);
// The same from tarvex.db under the runtime's reader.
[[nodiscard]] Ergebnis<Vollzugriff> ki_zugriff_laden(app::Betrieb& b);

}  // namespace kelvo::mitarbeiter
