#pragma once

// The entries of the English-named administration tools, as the core executor and the
// asynchronous executor call them; their bodies live in app/werkzeuge/mailwerkzeuge/.

#include "app/werkzeuge/mailwerkzeuge/mailwerkzeuge.hpp"

namespace kelvo::app::werkzeugruf {

// The 14 that work through the provider, under the core lock the caller holds: one function
// with `mailwerkzeug_ausfuehren`.
inline constexpr auto& mailverwaltung_async_ausfuehren = mailwerkzeug_ausfuehren;

}  // namespace kelvo::app::werkzeugruf
