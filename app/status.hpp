#pragma once

// The store's status figures for the settings page: from the core when the
// caller got the core lock (with the search index's figures), else from the
// reader's connection (without them).

#include <cstdint>

#include "app/laufzeit/appfehler.hpp"
#include "app/laufzeit/kern.hpp"
#include "app/laufzeit/sichten_status.hpp"
#include "store/store.hpp"

namespace kelvo::app {

[[nodiscard]] AppResult<StatusDto> speicher_status_zahlen(Kern& kern);
[[nodiscard]] AppResult<StatusDto> speicher_status_laden(store::Store& leser);

}  // namespace kelvo::app
