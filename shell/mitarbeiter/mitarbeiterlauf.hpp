#pragma once

// The co-worker thread as the program runs it: job processing with the
// runtime's services, the tool delegates of the later subsystems, the timed
// work of the work plan, then the cycle until `stop`.

#include <stop_token>

#include "core/laufzeit.hpp"
#include "shell/app_state.hpp"

namespace kelvo::shell {

// Blocks until `stop` is requested; `laufzeit` runs the queued mail's flushes.
void mitarbeiter_laufen(AppState& state, core::Laufzeit* laufzeit, std::stop_token stop);

}  // namespace kelvo::shell
