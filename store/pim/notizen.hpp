#pragma once

// Notes of every account in `notizen`; the empty `ordner` means the
// account's standard note folder. The store keeps a note's creation time
// from its first write on.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/model.hpp"
#include "store/fehler.hpp"
#include "store/pim/aufgaben.hpp"
#include "store/sqlite.hpp"
#include "store/store.hpp"

namespace kelvo::store {

// A stored note as the shell code names it.
using NotizRow = core::Note;

struct NotizenAufgaben {
    std::uint32_t notizen = 0;
    std::uint32_t aufgaben = 0;

    friend bool operator==(const NotizenAufgaben&, const NotizenAufgaben&) = default;
};

// Inserts the note or updates title, text, html, change time and folder; an
// empty id is refused.
[[nodiscard]] std::expected<void, StoreError> store_upsert_notiz(Store& store,
                                                                 const core::Note& note);

[[nodiscard]] std::expected<std::optional<core::Note>, StoreError> store_get_notiz(
    Store& store, std::string_view account, std::string_view id);

// Most recently changed first, ties by id; at most `limit`.
[[nodiscard]] std::expected<std::vector<core::Note>, StoreError> store_list_notizen(
    Store& store, std::string_view account, std::uint32_t limit);

// Notes whose title, else plain text, contains the text (Unicode lower-case
// comparison), in list order, at most `limit`; a blank text lists them all.
[[nodiscard]] std::expected<std::vector<core::Note>, StoreError> store_search_notizen(
    Store& store, std::string_view account, std::string_view suche, std::uint32_t limit);

// Puts the note into the folder (folder id trimmed); true when the note exists.
[[nodiscard]] std::expected<bool, StoreError> store_move_notiz(Store& store,
                                                               std::string_view account,
                                                               std::string_view id,
                                                               std::string_view ordner);

[[nodiscard]] std::expected<bool, StoreError> store_delete_notiz(Store& store,
                                                                 std::string_view account,
                                                                 std::string_view id);

// Notes per non-empty folder id.
[[nodiscard]] std::expected<std::vector<OrdnerAnzahl>, StoreError> store_count_notizen_by_ordner(
    Store& store, std::string_view account);

[[nodiscard]] std::expected<NotizenAufgaben, StoreError> store_count_notizen_aufgaben(
    Store& store, std::string_view account);

// One row of the note column list "id, account, titel, text, erstellt_ms,
// geaendert_ms, html, ordner".
[[nodiscard]] std::expected<core::Note, StoreError> store_read_notiz_row(const Zeile& z);

}  // namespace kelvo::store
