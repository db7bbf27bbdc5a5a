#pragma once

// The background upkeep of the relay sign-in: every six hours it draws an access token, which
// refreshes a stale grant and so rotates the stored refresh token. It only tries the relay link
// lock and comes back after five minutes while a relay operation runs. Every rest waits on the
// stop token, so the thread ends at once when the program stops; a pass already on the wire
// ends with its request.

#include <stop_token>

#include "app/relmora/zugang.hpp"

namespace kelvo::app {

void relmora_anmeldung_pflegen(Relmorabetrieb& r, std::stop_token stopp);

}  // namespace kelvo::app
