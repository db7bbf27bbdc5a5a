#pragma once

// The answers of earlier live reads, one per calendar and exact window, as
// one settings value of tarvex.db, bounded by 128 entries and 8 MiB.

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "store/store.hpp"

namespace kelvo::app {

using Termincache = std::map<std::string, nlohmann::json>;

inline constexpr std::size_t kTermincacheEintraege = 128;
inline constexpr std::size_t kTermincacheBytes = 8'388'608;

// '[' the calendar id as a JSON string ',' start ',' end ']'.
[[nodiscard]] std::string planning_cache_kennung(std::string_view kalender_id,
                                                 std::int64_t start_ms, std::int64_t ende_ms);
// A missing or unreadable value is the empty cache.
[[nodiscard]] std::expected<Termincache, std::string> planning_termine_cache_laden(
    store::Store& db);
[[nodiscard]] std::expected<std::optional<nlohmann::json>, std::string>
planning_termine_cache_lesen(store::Store& db, std::string_view kalender_id, std::int64_t start_ms,
                             std::int64_t ende_ms);
// Under the planning lock: inserts, evicts the oldest entries to the limits, writes it all.
[[nodiscard]] std::expected<void, std::string> planning_termine_cache_schreiben(
    store::Store& db, std::string_view kalender_id, std::int64_t start_ms, std::int64_t ende_ms,
    const nlohmann::json& antwort);
// Drops every entry of the given calendars; identities of another form stay.
void planning_termine_cache_verwerfen(Termincache& cache,
                                      const std::vector<std::string>& kalender_ids);
[[nodiscard]] std::string planning_termine_cache_text(const Termincache& cache);

}  // namespace kelvo::app
