#pragma once

// Tasks of every account in `aufgaben`. A task belongs to a folder through
// `ordner`; the empty `ordner` means the account's standard task folder,
// which the per-folder counts leave out. Tasks made from a mail carry the
// mail's id in `quelle_nachricht` and survive a wipe of synchronised data.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/model.hpp"
#include "store/fehler.hpp"
#include "store/pim/pim_eintraege.hpp"
#include "store/sqlite.hpp"
#include "store/store.hpp"

namespace kelvo::store {

struct OffeneAufgaben {
    std::int64_t offen = 0;
    std::int64_t ueberfaellig = 0;  // open with a due time strictly before now

    friend bool operator==(const OffeneAufgaben&, const OffeneAufgaben&) = default;
};

// Inserts or overwrites the task; an empty id is refused.
[[nodiscard]] std::expected<void, StoreError> store_upsert_aufgabe(Store& store,
                                                                   const core::Task& task);

[[nodiscard]] std::expected<std::optional<core::Task>, StoreError> store_get_aufgabe(
    Store& store, std::string_view account, std::string_view id);

// Open before completed, then tasks with a due time by due time, then those
// without; ties by id; at most `limit`.
[[nodiscard]] std::expected<std::vector<core::Task>, StoreError> store_list_aufgaben(
    Store& store, std::string_view account, std::uint32_t limit);

// Open tasks only, in the same order.
[[nodiscard]] std::expected<std::vector<core::Task>, StoreError> store_list_open_aufgaben(
    Store& store, std::string_view account, std::uint32_t limit);

// The tasks made from one mail, open ones first.
[[nodiscard]] std::expected<std::vector<core::Task>, StoreError> store_list_aufgaben_of_nachricht(
    Store& store, std::string_view account, std::string_view nachricht);

// The id of the account's first task made from the mail `quelle` (when not
// empty) or titled `titel` up to ASCII case and surrounding spaces; none
// without one.
[[nodiscard]] std::expected<std::optional<std::string>, StoreError> store_find_gleiche_aufgabe(
    Store& store, std::string_view account, std::string_view quelle, std::string_view titel);

// Puts the task into the folder (folder id trimmed); true when the task exists.
[[nodiscard]] std::expected<bool, StoreError> store_move_aufgabe(Store& store,
                                                                 std::string_view account,
                                                                 std::string_view id,
                                                                 std::string_view ordner);

[[nodiscard]] std::expected<bool, StoreError> store_delete_aufgabe(Store& store,
                                                                   std::string_view account,
                                                                   std::string_view id);

// Tasks per non-empty folder id.
[[nodiscard]] std::expected<std::vector<OrdnerAnzahl>, StoreError> store_count_aufgaben_by_ordner(
    Store& store, std::string_view account);

[[nodiscard]] std::expected<OffeneAufgaben, StoreError> store_count_open_aufgaben(
    Store& store, std::string_view account, std::int64_t jetzt_ms);

// One row of the task column list "id, account, titel, faellig_ms, erledigt,
// quelle_nachricht, extensions, ordner"; damaged extensions read as empty.
[[nodiscard]] std::expected<core::Task, StoreError> store_read_aufgabe_row(const Zeile& z);

}  // namespace kelvo::store
