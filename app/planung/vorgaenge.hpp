#pragma once

// The move journal: every move is recorded under its operation id before
// its first request to Exchange and marked done with its result afterwards,
// so that a repeat gets the first result and an unconfirmed one is refused.

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "store/store.hpp"

namespace kelvo::app {

inline constexpr std::size_t kVorgaengeHoechstens = 128;

// None: recorded as pending (and the calendars' cached events dropped); a value: the move
// was done before and this is its stored result.
[[nodiscard]] std::expected<std::optional<nlohmann::json>, std::string> planning_vorgang_eintragen(
    store::Store& db, std::string_view vorgang, const nlohmann::json& argumente,
    const std::vector<std::string>& kalender_ids);
[[nodiscard]] std::expected<void, std::string> planning_vorgang_bestaetigen(
    store::Store& db, std::string_view vorgang, const nlohmann::json& ergebnis);
// Takes back a pending entry of a call that ended before its first writing request, while the
// entry under the id is still pending with these arguments; otherwise nothing changes.
[[nodiscard]] std::expected<void, std::string> planning_vorgang_zuruecknehmen(
    store::Store& db, std::string_view vorgang, const nlohmann::json& argumente);

}  // namespace kelvo::app
