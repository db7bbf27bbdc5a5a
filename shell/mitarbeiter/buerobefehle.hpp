#pragma once

// The commands of an editor window's page for the co-worker's office requests: announcing its
// document, fetching requests, reporting their outcome, leaving. Each is bound to its own
// editor window.

#include "shell/dispatch.hpp"

namespace kelvo::shell {

void buerobefehle_eintragen(Befehlstabelle& tabelle);

}  // namespace kelvo::shell
