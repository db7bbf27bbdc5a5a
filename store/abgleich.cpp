/*
 * Keeps per-folder sync progress in SQL tables, keyed by account and collection. `sync_state`
 * holds the resume state and a completion time; `baseline` holds a set of item ids plus, under the
 * empty id, a marker row that shares the table but is not an item. Resetting a baseline leaves
 * just the marker, ids are then added beside it, and stored messages can be compared with the set.
 * A mailbox counts as whole once its folders have a completion time and no marker. Since storing a
 * state clears the completion time, completion has to be written after the last state.
 */
#include "store/abgleich.hpp"

#include "core/versuch.hpp"

namespace kelvo::store {

// No row gives an empty optional, which a caller can tell apart from a stored state that is an
// empty string.
std::expected<std::optional<std::string>, StoreError> store_get_sync_state(
    Store& store, std::string_view account, std::string_view collection) {
    KELVO_VERSUCH(auto a, store.db().vorbereiten("SELECT state FROM sync_state WHERE account = ?1 "
                                                 "AND collection = ?2"));
    return a.binden(account, collection).erste([](const Zeile& z) { return z.text(0); });
}

// The upsert relies on a unique key over account and collection. Overwriting an existing row also
// sets `completed_at` to NULL, so a folder that was complete stops counting as such with each new
// state.
std::expected<void, StoreError> store_set_sync_state(Store& store, std::string_view account,
                                                     std::string_view collection,
                                                     std::string_view state,
                                                     std::int64_t updated_at) {
    KELVO_SCHRITT(store.db().ausfuehren(
        "INSERT INTO sync_state (account, collection, state, updated_at) VALUES (?1, ?2, ?3, ?4) "
        "ON CONFLICT(account, collection) DO UPDATE SET state = excluded.state, "
        "updated_at = excluded.updated_at, completed_at = NULL",
        account, collection, state, updated_at));
    return {};
}

// Withdraws completion but keeps the state and `updated_at`, so syncing can still resume from the
// same token.
std::expected<void, StoreError> store_clear_sync_completed(Store& store, std::string_view account,
                                                           std::string_view collection) {
    KELVO_SCHRITT(store.db().ausfuehren(
        "UPDATE sync_state SET completed_at=NULL WHERE account=? AND collection=?", account,
        collection));
    return {};
}

// Updates an existing row only: for a folder without a stored state nothing is written, and the
// call still succeeds.
std::expected<void, StoreError> store_set_sync_completed_at(Store& store, std::int64_t completed_at,
                                                            std::string_view account,
                                                            std::string_view collection) {
    KELVO_SCHRITT(store.db().ausfuehren(
        "UPDATE sync_state SET completed_at=? WHERE account=? AND collection=?", completed_at,
        account, collection));
    return {};
}

// The delete comes first so that old ids and an old marker are gone; afterwards the folder's one
// row is the marker with the empty id.
std::expected<void, StoreError> store_reset_baseline(Store& store, std::string_view account,
                                                     std::string_view collection) {
    KELVO_SCHRITT(store.db().ausfuehren(
        "DELETE FROM baseline WHERE account = ?1 AND collection = ?2", account, collection));
    KELVO_SCHRITT(store.db().ausfuehren(
        "INSERT OR IGNORE INTO baseline (account, collection, id) VALUES (?1, ?2, '')", account,
        collection));
    return {};
}

std::expected<bool, StoreError> store_count_baseline_marker(Store& store, std::string_view account,
                                                            std::string_view collection) {
    KELVO_VERSUCH(auto a, store.db().vorbereiten("SELECT COUNT(*) FROM baseline WHERE account = ?1 "
                                                 "AND collection = ?2 AND id = ''"));
    KELVO_VERSUCH(auto n,
                  a.binden(account, collection).erste([](const Zeile& z) { return z.i64(0); }));
    // True while the marker is there, however many real ids lie beside it.
    return n.value_or(0) > 0;
}

// An account without folders is not whole, hence the first EXISTS; without it the NOT EXISTS would
// hold trivially. One folder is enough to fail: of three folders with completion times, one that
// still has its marker gives 0, so false.
std::expected<bool, StoreError> store_postfach_ganz(Store& store, std::string_view account) {
    KELVO_VERSUCH(
        auto a,
        store.db().vorbereiten(
            "SELECT EXISTS (SELECT 1 FROM folders WHERE account = ?1) AND NOT EXISTS (SELECT 1 "
            "FROM folders f WHERE f.account = ?1 AND (NOT EXISTS (SELECT 1 FROM sync_state s "
            "WHERE s.account = ?1 AND s.collection = f.id AND s.completed_at IS NOT NULL) OR "
            "EXISTS (SELECT 1 FROM baseline b WHERE b.account = ?1 AND b.collection = f.id AND "
            "b.id = '')))"));
    KELVO_VERSUCH(auto n, a.binden(account).erste([](const Zeile& z) { return z.i64(0); }));
    return n.value_or(0) != 0;
}

// Ids already present are ignored, so a page can be added again without harm. An empty span writes
// nothing.
std::expected<void, StoreError> store_add_baseline_ids(Store& store, std::string_view account,
                                                       std::string_view collection,
                                                       std::span<const std::string> ids) {
    KELVO_VERSUCH(auto a, store.db().vorbereiten("INSERT OR IGNORE INTO baseline (account, "
                                                 "collection, id) VALUES (?1, ?2, ?3)"));
    for (const auto& id : ids) {
        // The empty id is the marker, never an item.
        if (id.empty()) continue;
        KELVO_SCHRITT(a.binden(account, collection, id).ausfuehren());
    }
    return {};
}

std::expected<std::vector<std::string>, StoreError> store_list_baseline_ids(
    Store& store, std::string_view account, std::string_view collection) {
    KELVO_VERSUCH(auto a, store.db().vorbereiten("SELECT id FROM baseline WHERE account = ?1 AND "
                                                 "collection = ?2 AND id != ''"));
    return a.binden(account, collection).alle([](const Zeile& z) { return z.text(0); });
}

// Messages stored for the folder whose id is not in the baseline. With messages a, b, c and
// baseline '', a, c the result is b; with the marker alone it is all three, so the list means
// something only once the baseline is filled.
std::expected<std::vector<std::string>, StoreError> store_list_unlisted_message_ids(
    Store& store, std::string_view account, std::string_view collection) {
    KELVO_VERSUCH(auto a, store.db().vorbereiten(
                              "SELECT m.id FROM messages m WHERE m.account = ?1 AND m.folder = ?2 "
                              "AND NOT EXISTS (SELECT 1 FROM baseline b WHERE b.account = ?1 AND "
                              "b.collection = ?2 AND b.id = m.id AND b.id != '')"));
    return a.binden(account, collection).alle([](const Zeile& z) { return z.text(0); });
}

// Removes the marker along with the ids, unlike `store_reset_baseline`, which puts a new one in.
std::expected<void, StoreError> store_clear_baseline(Store& store, std::string_view account,
                                                     std::string_view collection) {
    KELVO_SCHRITT(store.db().ausfuehren(
        "DELETE FROM baseline WHERE account = ?1 AND collection = ?2", account, collection));
    return {};
}

// Leaves the collected ids in place; from here on the baseline no longer keeps
// `store_postfach_ganz` from being true.
std::expected<void, StoreError> store_clear_baseline_marker(Store& store, std::string_view account,
                                                            std::string_view collection) {
    KELVO_SCHRITT(store.db().ausfuehren(
        "DELETE FROM baseline WHERE account = ?1 AND collection = ?2 AND id = ''", account,
        collection));
    return {};
}

// Deletes in bounded portions: 2,500 rows with `hoechstens` 1,000 go in steps of 1,000, 1,000 and
// 500. The subquery carries the limit because SQLite accepts LIMIT directly on DELETE only when
// built with that option. There is no order and no filter on the id, so the marker may go in any
// portion. A negative limit means no limit in SQLite.
std::expected<std::int64_t, StoreError> store_clear_baseline_ids(Store& store,
                                                                 std::string_view account,
                                                                 std::string_view collection,
                                                                 std::int64_t hoechstens) {
    KELVO_VERSUCH(auto n, store.db().ausfuehren(
                              "DELETE FROM baseline WHERE rowid IN (SELECT rowid FROM baseline "
                              "WHERE account = ?1 AND collection = ?2 LIMIT ?3)",
                              account, collection, hoechstens));
    return n;
}

}  // namespace kelvo::store
