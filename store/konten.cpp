/*
 * Adds, lists, empties and deletes accounts and reads and writes their settings, all as SQL on the
 * store's connection. The two functions that remove an account's mail run in one transaction and
 * hand back the ids of the deleted messages, which they collect before deleting the rest. Settings
 * are key and value rows per account; the overview reads some of them too, and the move-refresh
 * markers are settings whose key carries a client token.
 */
#include "store/konten.hpp"

#include "core/versuch.hpp"

namespace kelvo::store {

namespace {

// The ids come from the delete itself, so a message written meanwhile by the
// other connection is either deleted and reported or kept.
std::expected<std::vector<std::string>, StoreError> messages_loeschen(Store& store,
                                                                      std::string_view account) {
    KELVO_VERSUCH(auto a,
                  store.db().vorbereiten("DELETE FROM messages WHERE account = ?1 RETURNING id"));
    return a.binden(account).alle([](const Zeile& z) { return z.text(0); });
}

}  // namespace

// An id already present leaves its row as it was, and the call still succeeds: adding "a1" again
// with another display name keeps the first name.
std::expected<void, StoreError> store_add_account(Store& store, std::string_view id,
                                                  std::string_view display_name,
                                                  std::string_view email,
                                                  std::string_view backend) {
    KELVO_SCHRITT(store.db().ausfuehren(
        "INSERT OR IGNORE INTO accounts (id, display_name, email, backend) VALUES (?1, ?2, ?3, ?4)",
        id, display_name, email, backend));
    return {};
}

std::expected<std::vector<AccountOverviewRow>, StoreError> store_list_accounts_overview(
    Store& store) {
    // Counts and settings come from subqueries per account, not from joins, which would multiply
    // rows: 3 folders joined with 2 settings would give 6. An account without folders counts 0,
    // and a missing setting reads as 'graph' for protokoll and as empty text for the other two.
    KELVO_VERSUCH(
        auto a,
        store.db().vorbereiten(
            "SELECT a.id, a.display_name, "
            "(SELECT COUNT(*) FROM folders f WHERE f.account = a.id), "
            // The per-folder counts the triggers keep: the list costs the same at any size.
            "(SELECT COALESCE(SUM(b.anzahl), 0) FROM ordner_bestand b WHERE b.account = a.id), "
            "COALESCE((SELECT s.value FROM account_settings s WHERE s.account = a.id AND s.key = "
            "'protokoll'), 'graph'), "
            "COALESCE((SELECT s.value FROM account_settings s WHERE s.account = a.id AND s.key = "
            "'kalendername'), ''), "
            "COALESCE((SELECT s.value FROM account_settings s WHERE s.account = a.id AND s.key = "
            "'eas_haupt'), ''), a.rowid "
            "FROM accounts a ORDER BY a.id"));
    // The numbers are positions in the SELECT list above, from 0 for a.id to 7 for a.rowid, so a
    // new column in the middle shifts them.
    return a.binden().alle([](const Zeile& z) -> std::expected<AccountOverviewRow, StoreError> {
        AccountOverviewRow r;
        KELVO_VERSUCH(r.id, z.text(0));
        KELVO_VERSUCH(r.display_name, z.text(1));
        KELVO_VERSUCH(r.ordner, z.u32(2));
        KELVO_VERSUCH(r.nachrichten, z.u32(3));
        KELVO_VERSUCH(r.protokoll, z.text(4));
        KELVO_VERSUCH(r.kalender, z.text(5));
        KELVO_VERSUCH(r.hauptkonto, z.text(6));
        KELVO_VERSUCH(r.reihe, z.i64(7));
        return r;
    });
}

std::expected<std::vector<std::string>, StoreError> store_list_account_ids(Store& store) {
    KELVO_VERSUCH(auto a, store.db().vorbereiten("SELECT id FROM accounts ORDER BY id"));
    return a.binden().alle([](const Zeile& z) { return z.text(0); });
}

std::expected<std::vector<std::string>, StoreError> store_delete_account(Store& store,
                                                                         std::string_view id) {
    // Immediate takes the write lock at the start, so a busy database shows before anything is
    // deleted.
    KELVO_VERSUCH(auto t, Transaktion::beginnen(store.db(), Transaktion::Art::Immediate));
    // Messages go before the account: the cascade would remove them too, but without giving back
    // their ids.
    KELVO_VERSUCH(auto ids, messages_loeschen(store, id));
    // The foreign keys cascade from `accounts` to every table tied to the account.
    KELVO_SCHRITT(store.db().ausfuehren("DELETE FROM accounts WHERE id = ?1", id));
    KELVO_SCHRITT(t.commit());
    return ids;
}

// The account itself and its settings stay, since no statement here names accounts or
// account_settings.
std::expected<std::vector<std::string>, StoreError> store_clear_account_data(
    Store& store, std::string_view account) {
    KELVO_VERSUCH(auto t, Transaktion::beginnen(store.db(), Transaktion::Art::Immediate));
    KELVO_VERSUCH(auto ids, messages_loeschen(store, account));
    static constexpr std::string_view loeschen[] = {
        "DELETE FROM folders WHERE account = ?1",
        "DELETE FROM sync_state WHERE account = ?1",
        "DELETE FROM baseline WHERE account = ?1",
        "DELETE FROM embed_queue WHERE account = ?1",
        "DELETE FROM folder_settings WHERE account = ?1",
        // The contacts take their addresses with them (cascade).
        "DELETE FROM kontakte WHERE account = ?1",
        "DELETE FROM termine WHERE account = ?1",
        // Tasks made from a mail are the user's own and stay.
        "DELETE FROM aufgaben WHERE account = ?1 AND quelle_nachricht IS NULL",
    };
    // Each statement runs with the account as its one parameter, so an entry added to the list may
    // use ?1 alone.
    for (auto sql : loeschen) KELVO_SCHRITT(store.db().ausfuehren(sql, account));
    KELVO_SCHRITT(t.commit());
    return ids;
}

std::expected<std::optional<std::string>, StoreError> store_get_account_setting(
    Store& store, std::string_view account, std::string_view key) {
    KELVO_VERSUCH(auto a,
                  store.db().vorbereiten(
                      "SELECT value FROM account_settings WHERE account = ?1 AND key = ?2"));
    return a.binden(account, key).erste([](const Zeile& z) { return z.text(0); });
}

std::expected<void, StoreError> store_set_account_setting(Store& store, std::string_view account,
                                                          std::string_view key,
                                                          std::string_view value) {
    // ON CONFLICT needs a unique key over account and key in the table; with it, a second write
    // replaces the value in place of adding a row.
    KELVO_SCHRITT(store.db().ausfuehren(
        "INSERT INTO account_settings (account, key, value) VALUES (?1, ?2, ?3) "
        "ON CONFLICT(account, key) DO UPDATE SET value = excluded.value",
        account, key, value));
    return {};
}

std::expected<void, StoreError> store_delete_account_setting(Store& store, std::string_view account,
                                                             std::string_view key) {
    KELVO_SCHRITT(store.db().ausfuehren(
        "DELETE FROM account_settings WHERE account = ?1 AND key = ?2", account, key));
    return {};
}

// Builds the settings key for one token, so "t1" gives "outgoing_move_refresh:t1"; a marker stored
// under a key built differently would not be found by the clearing below.
std::string move_refresh_key(std::string_view client_token) {
    return "outgoing_move_refresh:" + std::string(client_token);
}

// Clearing a marker that isn't there deletes no row and still counts as success.
std::expected<void, StoreError> store_clear_move_refresh(Store& store, std::string_view account,
                                                         std::string_view client_token) {
    KELVO_SCHRITT(store.db().ausfuehren("DELETE FROM account_settings WHERE account=?1 AND key=?2",
                                        account, move_refresh_key(client_token)));
    return {};
}

std::expected<void, StoreError> store_clear_move_refresh_marker(Store& store,
                                                                std::string_view account,
                                                                std::string_view client_token) {
    return store_clear_move_refresh(store, account, client_token);
}

}  // namespace kelvo::store
