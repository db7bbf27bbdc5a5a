#pragma once

// The memory page's commands: arguments read first, then the window check
// (only the main and the co-worker's own window), then one blocking body of
// mitarbeiter/ on the task pool inside the memory commands' one frame.

#include "shell/dispatch.hpp"

namespace kelvo::shell {

void gedaechtnisbefehle_eintragen(Befehlstabelle& tabelle);

}  // namespace kelvo::shell
