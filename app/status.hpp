#pragma once

// The store's status figures for the settings page: from the core when the
// caller got the core lock (with the search index's figures), else from the
// reader's connection (without them).

#include <cstdint>

#include <expected>
#include <string>

#include "app/laufzeit/appfehler.hpp"
#include "app/laufzeit/betrieb.hpp"
#include "app/laufzeit/kern.hpp"
#include "app/laufzeit/sichten_status.hpp"
#include "store/store.hpp"

namespace kelvo::app {

[[nodiscard]] AppResult<StatusDto> speicher_status_zahlen(Kern& kern);
[[nodiscard]] AppResult<StatusDto> speicher_status_laden(store::Store& leser);

// The figures as `status` answers them: from the core when it is free at once (a pass never
// keeps the page waiting), else from the reader with the index figures last seen; with the
// outcome of the last pass that ran to its end.
[[nodiscard]] std::expected<StatusDto, std::string> status(Betrieb& b);

}  // namespace kelvo::app
