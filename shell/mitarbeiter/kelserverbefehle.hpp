#pragma once

// The Kel-Server commands of the co-worker: status, connecting with an access key, and the
// chat's live subscriptions. Thin adapters: check the calling window, read the arguments, run
// one body of mitarbeiter/kel_server/ on the task pool.

#include "shell/dispatch.hpp"

namespace kelvo::shell {

void kelserverbefehle_eintragen(Befehlstabelle& tabelle);

}  // namespace kelvo::shell
