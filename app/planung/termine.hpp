#pragma once

// Reading the events of a planning calendar over a window of at most 32
// days: live from Exchange (and into the event cache), from the cache or the
// local store, the short read for the workspace tools, and the description
// of a move before it runs.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "app/planung/postfach.hpp"
#include "core/model.hpp"

namespace kelvo::app {

inline constexpr std::int64_t kPlanungsfensterHoechstens = 2'764'800'000;  // 32 days

// A time argument: a JSON integer in the signed 64-bit range.
[[nodiscard]] std::optional<std::int64_t> planning_zeit_argument(const nlohmann::json& argumente,
                                                                 std::string_view key);
// True for an instant in the UTC years 1900 to 9998.
[[nodiscard]] bool planning_zeit_im_kalender(std::int64_t ms);

// `startMs` and `endMs` of the arguments, checked.
[[nodiscard]] std::expected<std::pair<std::int64_t, std::int64_t>, std::string>
planning_zeitraum_pruefen(const nlohmann::json& argumente);

[[nodiscard]] nlohmann::json planungstermin_json(const core::CalendarEvent& termin);
// True when Exchange marks it a meeting or it has attendees: moving it notifies them.
[[nodiscard]] bool planungstermin_ist_besprechung(const core::CalendarEvent& termin);

// The bodies of planning.read_events and planning.read_cached_events.
[[nodiscard]] std::expected<nlohmann::json, std::string> planning_termine_live_lesen(
    const nlohmann::json& argumente, const Planungsumgebung& umgebung);
[[nodiscard]] std::expected<nlohmann::json, std::string> planning_termine_gespeichert_lesen(
    const nlohmann::json& argumente, const Planungsumgebung& umgebung);

// The live read of the workspace tools: short events only, nothing cached.
[[nodiscard]] std::expected<nlohmann::json, std::string> planning_termine_lesen(
    const Planungsumgebung& umgebung, std::string_view kalender_id, std::int64_t start_ms,
    std::int64_t ende_ms);

[[nodiscard]] nlohmann::json planning_verschiebung_beschreiben(
    const core::CalendarEvent& termin, std::string_view quellname, std::string_view zielname,
    bool gleicher_kalender, std::int64_t start_ms, std::int64_t ende_ms);

}  // namespace kelvo::app
