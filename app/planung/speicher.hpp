#pragma once

// What every planning operation shares: the one lock over the planning
// settings values of tarvex.db and the connection each step opens itself.
// The planning code never uses the core's connection or the core lock.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json_fwd.hpp>

#include "core/gesperrt.hpp"
#include "store/store.hpp"

namespace kelvo::app {

inline constexpr std::string_view kPlanungKalenderSchluessel = "ravelo.planning.calendars.v1";
inline constexpr std::string_view kPlanungNamenSchluessel = "ravelo.planning.names.v1";
inline constexpr std::string_view kPlanungTermineSchluessel = "ravelo.planning.events.v1";
inline constexpr std::string_view kPlanungVorgaengeSchluessel = "ravelo.planning.moves.v1";

inline constexpr std::string_view kPlanungsspeicherWeg = "Planungsspeicher nicht verfügbar.";

// Held over every read-modify-write of the four values, never during a request to Exchange;
// a holder that failed leaves it poisoned for the rest of the run.
[[nodiscard]] core::Gesperrt<std::monostate>& planungsspeicher_sperre();

// tarvex.db in the data directory, created when missing and prepared (on-disk store).
[[nodiscard]] std::expected<store::Store, std::string> planning_speicher_oeffnen(
    const std::filesystem::path& datenordner);

// The member `key` of an object as a signed 64-bit integer; missing, fractional or out of
// range counts as 0 (the age of cache and journal entries).
[[nodiscard]] std::int64_t planung_zeit_lesen(const nlohmann::json& objekt, std::string_view key);

}  // namespace kelvo::app
