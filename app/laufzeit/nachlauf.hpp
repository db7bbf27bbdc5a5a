#pragma once

// Follow-up flushes: work that a local change leaves for the core (carrying
// the outbox to the provider), one waiting flush per kind.

#include <functional>
#include <string>

#include "app/laufzeit/betrieb.hpp"
#include "core/laufzeit.hpp"

namespace kelvo::app {

// Starts the flush of `art` unless one of that kind still waits for the core
// (then the new change rides with it). `lauf` runs under the core. With a
// runtime the core is tried on its timer, so a flush behind a long pass holds
// no pool thread; without one it waits for the core on the caller's thread.
void nachlauf_starten(Betrieb& b, core::Laufzeit* laufzeit, std::string art,
                      std::function<void(Kernzustand&)> lauf);

}  // namespace kelvo::app
