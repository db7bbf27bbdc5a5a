#pragma once

// The notice slot: one optional German sentence for the user, which the
// interface polls with `hinweis`. A later notice replaces an earlier one.

#include <optional>
#include <string>

#include "app/laufzeit/sperren.hpp"

namespace kelvo::app {

using Hinweisfach = core::Gesperrt<std::optional<std::string>>;

// Replaces the notice; a poisoned slot drops it.
void hinweis_setzen(Hinweisfach& fach, std::string text);

// Sets the notice only while the slot is empty; true when it was set.
bool hinweis_setzen_wenn_leer(Hinweisfach& fach, std::string text);

// A copy of the notice (left in the slot), or the core's text when poisoned.
[[nodiscard]] std::expected<std::optional<std::string>, std::string> hinweis_lesen(
    Hinweisfach& fach);

}  // namespace kelvo::app
