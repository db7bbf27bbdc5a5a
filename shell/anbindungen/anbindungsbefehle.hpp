#pragma once

// The settings page's connection commands: list, save, remove, discover and probe. Thin
// adapters on the task pool: check the calling window (the main or the persona window), read
// the arguments and run one use case of app/anbindungen/ with the data directory and the
// credential store.

#include "shell/dispatch.hpp"

namespace kelvo::shell {

void anbindungsbefehle_eintragen(Befehlstabelle& tabelle);

}  // namespace kelvo::shell
