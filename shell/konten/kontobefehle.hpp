#pragma once

// The account commands: each reads its arguments, calls one account use case
// of app/konten/ and answers its result.

#include "shell/dispatch.hpp"

namespace kelvo::shell {

void kontobefehle_eintragen(Befehlstabelle& t);

}  // namespace kelvo::shell
