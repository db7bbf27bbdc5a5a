#pragma once

// Calendars of other mailboxes added to the planning view by hand, after a
// read of the calendar on the server, and removed again.

#include <expected>
#include <string>

#include <nlohmann/json.hpp>

#include "app/planung/postfach.hpp"

namespace kelvo::app {

// The bodies of planning.add_shared_calendar and planning.remove_calendar.
[[nodiscard]] std::expected<nlohmann::json, std::string> planning_kalender_hinzufuegen(
    const nlohmann::json& argumente, const Planungsumgebung& umgebung);
[[nodiscard]] std::expected<nlohmann::json, std::string> planning_kalender_entfernen(
    const nlohmann::json& argumente, const Planungsumgebung& umgebung);

}  // namespace kelvo::app
