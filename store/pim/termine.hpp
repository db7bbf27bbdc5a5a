#pragma once

// Calendar events of every account: one row of `termine` per event. The
// window test uses the stored effective end `ende_wirksam` (the end, or the
// start plus one millisecond for an event without a usable end), so a point
// event is still found by a range that contains its start.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/model.hpp"
#include "store/fehler.hpp"
#include "store/sqlite.hpp"
#include "store/store.hpp"

namespace kelvo::store {

// Inserts the event or overwrites every column of the stored one. An end
// before the start is stored as the start. An empty id is refused.
[[nodiscard]] std::expected<void, StoreError> store_upsert_termin(Store& store,
                                                                  const core::CalendarEvent& event);

[[nodiscard]] std::expected<std::optional<core::CalendarEvent>, StoreError> store_get_termin(
    Store& store, std::string_view account, std::string_view id);

// The account's events overlapping [von_ms, bis_ms), by start, then id.
[[nodiscard]] std::expected<std::vector<core::CalendarEvent>, StoreError>
store_list_termine_in_range(Store& store, std::string_view account, std::int64_t von_ms,
                            std::int64_t bis_ms);

// Ids of the account's events that start in [von_ms, bis_ms); no order.
[[nodiscard]] std::expected<std::vector<std::string>, StoreError> store_list_termin_ids_in_range(
    Store& store, std::string_view account, std::int64_t von_ms, std::int64_t bis_ms);

// Where a stored event lives: its id and its calendar.
struct TerminOrt {
    std::string id;
    std::string collection;
    friend bool operator==(const TerminOrt&, const TerminOrt&) = default;
};

// The same events as `store_list_termin_ids_in_range`, each with its calendar.
[[nodiscard]] std::expected<std::vector<TerminOrt>, StoreError> store_list_termin_orte_in_range(
    Store& store, std::string_view account, std::int64_t von_ms, std::int64_t bis_ms);

// In one transaction the events of `ids` that are not among `neu` go and `neu` come in: one
// resource's events as its provider holds them after a write.
[[nodiscard]] std::expected<void, StoreError> store_termine_ersetzen(
    Store& store, std::string_view account, std::span<const std::string> ids,
    std::span<const core::CalendarEvent> neu);

// In one transaction removes every event of `ids` that is not among `kept`;
// answers the number removed.
[[nodiscard]] std::expected<std::int64_t, StoreError> store_delete_termine(
    Store& store, std::string_view account, std::span<const std::string> ids,
    std::span<const core::CalendarEvent> kept);

// True exactly when one row was removed.
[[nodiscard]] std::expected<bool, StoreError> store_delete_termin(Store& store,
                                                                  std::string_view account,
                                                                  std::string_view id);

// One row of the event column list "id, account, collection, titel,
// beginn_ms, ende_ms, ganztaegig, ort, organisator, teilnehmer,
// wiederholung, extensions, nachricht"; damaged JSON reads leniently.
[[nodiscard]] std::expected<core::CalendarEvent, StoreError> store_read_termin_row(const Zeile& z);

}  // namespace kelvo::store
