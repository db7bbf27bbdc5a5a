#pragma once

// The way back from a tarvex.db found damaged while the program runs, as the start takes it:
// writing into the file has stopped already (store/ablageschaden.hpp); here the file is set
// aside and kept, a fresh store gets what could be read out of it, the accounts are connected
// again from their stored settings and synced from their servers, and the queued sends go out.

#include "app/laufzeit/betrieb.hpp"
#include "core/laufzeit.hpp"

namespace kelvo::app {

// Runs on a thread of its own (it waits for the core); the notice slot says each step's outcome.
void ablage_neu_aufbauen(Betrieb& s, core::Laufzeit* laufzeit);

}  // namespace kelvo::app
