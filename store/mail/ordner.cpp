/*
 * Keeps an account's folder list, the user's marks on folders and the message counts per folder in
 * SQLite. Writes that touch several tables run in one immediate transaction and answer with the
 * ids of the messages they removed. Reads turn rows into records and fail as a whole when a column
 * cannot be read. The count over the newest messages chooses between the kept counts in
 * ordner_bestand, figures remembered on the Store and a fresh count; the stamps in ordner_bestand
 * and konto_lesestand decide whether remembered figures still hold.
 */
#include "store/mail/ordner.hpp"

#include <array>

#include "core/versuch.hpp"
#include "store/mail/nachrichten.hpp"

namespace kelvo::store {

// Lets SQL work out which folders left, clears what hung on them, then writes the list anew. With
// x and y stored and y and z given, the mail of x goes and the mail of y stays, although y's row
// is rewritten. The old rows in folders steer the deletions, so they must stay until those have
// run. An empty list makes all of the account's folders leave. Mail whose folder has no row in
// folders is not reached.
std::expected<std::vector<std::string>, StoreError> store_replace_folders(
    Store& store, std::string_view account, std::span<const core::Folder> folders) {
    auto& db = store.db();
    KELVO_VERSUCH(auto t, Transaktion::beginnen(db, Transaktion::Art::Immediate));
    // The new list first, so that what is missing from it can be asked of the table.
    KELVO_SCHRITT(db.stapel("CREATE TEMP TABLE IF NOT EXISTS ordner_neu (id TEXT PRIMARY KEY)"));
    // The temp table belongs to the connection and outlives this call, so the run starts by
    // emptying it.
    KELVO_SCHRITT(db.ausfuehren("DELETE FROM temp.ordner_neu"));
    {
        // The primary key turns a repeated id away here, before a row of the old list is touched.
        KELVO_VERSUCH(auto merken, db.vorbereiten("INSERT INTO temp.ordner_neu (id) VALUES (?1)"));
        for (const auto& f : folders) KELVO_SCHRITT(merken.binden(f.id).ausfuehren());
    }
    // A folder the provider no longer lists takes its mail, its sync state
    // and what was queued for embedding along; the full-text rows follow
    // the messages by trigger. The ids answer for the caller's own index.
    KELVO_VERSUCH(auto weg,
                  db.vorbereiten("DELETE FROM messages WHERE account = ?1 AND folder IN (SELECT id "
                                 "FROM folders WHERE account = ?1 AND id NOT IN (SELECT id FROM "
                                 "temp.ordner_neu)) RETURNING id"));
    KELVO_VERSUCH(auto ids, weg.binden(account).alle([](const Zeile& z) { return z.text(0); }));
    {
        // Queue keys are account and message id joined by a slash: account a and message m1 give
        // a/m1. The messages are already gone, so the ids have to come from the RETURNING above.
        KELVO_VERSUCH(auto einbettung,
                      db.vorbereiten("DELETE FROM embed_queue WHERE doc_key = ?1 || '/' || ?2"));
        for (const auto& id : ids) KELVO_SCHRITT(einbettung.binden(account, id).ausfuehren());
    }
    KELVO_SCHRITT(db.ausfuehren(
        "DELETE FROM sync_state WHERE account = ?1 AND collection IN (SELECT id FROM folders "
        "WHERE account = ?1 AND id NOT IN (SELECT id FROM temp.ordner_neu))",
        account));
    KELVO_SCHRITT(db.ausfuehren(
        "DELETE FROM baseline WHERE account = ?1 AND collection IN (SELECT id FROM folders "
        "WHERE account = ?1 AND id NOT IN (SELECT id FROM temp.ordner_neu))",
        account));
    KELVO_SCHRITT(db.ausfuehren("DELETE FROM temp.ordner_neu"));

    // Folders that stay are deleted and inserted as well: store_list_folders sorts by rowid, and
    // an update in place would leave a moved folder at its old position.
    KELVO_SCHRITT(db.ausfuehren("DELETE FROM folders WHERE account = ?1", account));
    KELVO_VERSUCH(auto einfuegen,
                  db.vorbereiten("INSERT INTO folders (id, account, parent, name, role, "
                                 "total, unread) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)"));
    for (const auto& f : folders) {
        KELVO_SCHRITT(einfuegen
                          .binden(f.id, account, f.parent, f.name, core::folder_role_text(f.role),
                                  f.total, f.unread)
                          .ausfuehren());
    }
    KELVO_SCHRITT(t.commit());
    return ids;
}

std::expected<std::vector<core::Folder>, StoreError> store_list_folders(Store& store,
                                                                        std::string_view account) {
    KELVO_VERSUCH(auto a, store.db().vorbereiten("SELECT id, parent, name, role, total, unread "
                                                 "FROM folders WHERE account = ?1 ORDER BY rowid"));
    const std::string konto(account);
    return a.binden(account).alle([&](const Zeile& z) -> std::expected<core::Folder, StoreError> {
        core::Folder f;
        KELVO_VERSUCH(f.id, z.text(0));
        f.account = konto;
        KELVO_VERSUCH(f.parent, z.text_opt(1));
        KELVO_VERSUCH(f.name, z.text(2));
        KELVO_VERSUCH(auto rolle, z.text(3));
        // An unknown role word becomes other without an error, whereas a counter outside 32 bits
        // fails the whole list.
        f.role = core::folder_role_from_text(rolle);
        KELVO_VERSUCH(f.total, z.u32(4));
        KELVO_VERSUCH(f.unread, z.u32(5));
        return f;
    });
}

// The two lists are independent: a folder named just in folder_ids loses its row and sync state
// but keeps its messages. A folder named twice does no harm, as the second pass finds no rows and
// adds no ids.
std::expected<std::vector<std::string>, StoreError> store_delete_folders(
    Store& store, std::string_view account, std::span<const std::string> message_folders,
    std::span<const std::string> folder_ids) {
    auto& db = store.db();
    // The write lock first: a read snapshot that the other connection outdates
    // could not be upgraded and would fail at once, without the busy timeout.
    KELVO_VERSUCH(auto t, Transaktion::beginnen(db, Transaktion::Art::Immediate));
    std::vector<std::string> ids;
    {
        KELVO_VERSUCH(auto loeschen, db.vorbereiten("DELETE FROM messages WHERE account = ?1 AND "
                                                    "folder = ?2 RETURNING id"));
        for (const auto& ordner : message_folders) {
            KELVO_VERSUCH(auto gefunden, loeschen.binden(account, ordner).alle([](const Zeile& z) {
                return z.text(0);
            }));
            // gefunden ends with this pass, so its strings are moved rather than copied.
            ids.insert(ids.end(), std::make_move_iterator(gefunden.begin()),
                       std::make_move_iterator(gefunden.end()));
        }
    }
    {
        KELVO_VERSUCH(auto ordner_weg,
                      db.vorbereiten("DELETE FROM folders WHERE account = ?1 AND id = ?2"));
        // A folder's sync state is kept under its id as the collection.
        KELVO_VERSUCH(auto stand_weg, db.vorbereiten("DELETE FROM sync_state WHERE account = ?1 "
                                                     "AND collection = ?2"));
        for (const auto& ordner : folder_ids) {
            KELVO_SCHRITT(ordner_weg.binden(account, ordner).ausfuehren());
            KELVO_SCHRITT(stand_weg.binden(account, ordner).ausfuehren());
        }
    }
    KELVO_SCHRITT(t.commit());
    return ids;
}

std::expected<std::vector<std::string>, StoreError> store_delete_folder(Store& store,
                                                                        std::string_view account,
                                                                        std::string_view folder) {
    // One array serves as both lists, so messages, row and sync state go in the same transaction.
    const std::string ordner[] = {std::string(folder)};
    return store_delete_folders(store, account, ordner, ordner);
}

namespace {

// Expects a statement with its parameters bound and the columns folder, total, unread in that
// order; both count functions share it.
std::expected<std::unordered_map<std::string, FolderCounts>, StoreError> zahlen_lesen(
    Anweisung& a) {
    std::unordered_map<std::string, FolderCounts> ergebnis;
    for (;;) {
        KELVO_VERSUCH(bool zeile, a.schritt());
        if (!zeile) break;
        auto z = a.zeile();
        KELVO_VERSUCH(auto ordner, z.text(0));
        FolderCounts c;
        KELVO_VERSUCH(c.total, z.u32(1));
        KELVO_VERSUCH(c.unread, z.u32(2));
        ergebnis.insert_or_assign(std::move(ordner), c);
    }
    return ergebnis;
}

}  // namespace

// Rows that have fallen to zero can remain in ordner_bestand; the condition on anzahl keeps such
// folders out of the answer.
std::expected<std::unordered_map<std::string, FolderCounts>, StoreError>
store_count_messages_by_folder(Store& store, std::string_view account) {
    // The kept counts equal a GROUP BY over the folder's messages.
    KELVO_VERSUCH(auto a,
                  store.db().vorbereiten("SELECT folder, anzahl, ungelesen FROM "
                                         "ordner_bestand WHERE account = ?1 AND anzahl > 0"));
    return zahlen_lesen(a.binden(account));
}

// Tries the cheapest source first: the kept counts if the limit covers the whole account, then the
// remembered figures, then a count over the rows. The early returns commit too, as they end the
// same read transaction.
std::expected<std::unordered_map<std::string, FolderCounts>, StoreError>
store_count_recent_messages_by_folder(Store& store, std::string_view account, std::uint32_t limit) {
    auto& db = store.db();
    // Figures counted inside the caller's transaction may include changes it
    // rolls back, after which the stamps could come round again: not kept.
    const bool behalten = !db.in_transaktion();
    // Stamps, counts and rows from one snapshot while another handle writes.
    KELVO_VERSUCH(auto t, Transaktion::beginnen(db));
    // The sums run over all folders of the account, so a change in one folder shows in the total.
    // COALESCE turns the NULL of an account without rows into 0.
    KELVO_VERSUCH(auto bestand_a,
                  db.vorbereiten("SELECT COALESCE(SUM(anzahl), 0), COALESCE(SUM(stand), 0), "
                                 "COALESCE((SELECT stand FROM konto_lesestand WHERE account = "
                                 "?1), 0) FROM ordner_bestand WHERE account = ?1"));
    KELVO_VERSUCH(auto bestand,
                  bestand_a.binden(account).erste(
                      [](const Zeile& z) -> std::expected<std::array<std::int64_t, 3>, StoreError> {
                          KELVO_VERSUCH(auto anzahl, z.i64(0));
                          KELVO_VERSUCH(auto stand, z.i64(1));
                          KELVO_VERSUCH(auto lesestand, z.i64(2));
                          return std::array{anzahl, stand, lesestand};
                      }));
    const auto [anzahl, stand, lesestand] = bestand.value_or(std::array<std::int64_t, 3>{});
    // All of the account's messages are the newest ones.
    if (anzahl <= static_cast<std::int64_t>(limit)) {
        // With limit 10, an account of 10 messages is answered here and one of 11 goes on below.
        // This path leaves the remembered figures as they are.
        KELVO_VERSUCH(auto zahlen, store_count_messages_by_folder(store, account));
        KELVO_SCHRITT(t.commit());
        return zahlen;
    }
    // There is one slot per Store, so asking for another account or limit replaces what was
    // remembered.
    auto& gemerkt = store.neueste_ordnerzahlen();
    // The folder stamp alone is not enough: if one message becomes read and another of the same
    // folder unread, stand stays put while the newest messages' figures may change. lesestand
    // covers that case.
    if (gemerkt && gemerkt->account == account && gemerkt->limit == limit &&
        gemerkt->stand == stand && gemerkt->lesestand == lesestand) {
        KELVO_SCHRITT(t.commit());
        return gemerkt->zahlen;
    }
    // The rows' folders come from the page index; only the read flags need the rows.
    KELVO_VERSUCH(auto a, db.vorbereiten("SELECT folder, count(*), sum(is_read = 0) FROM (SELECT "
                                         "folder, is_read FROM messages WHERE account = ?1 ORDER "
                                         "BY " KELVO_NEUESTE_ZUERST " LIMIT ?2) GROUP BY folder"));
    // The LIMIT sits in the inner query because outside it would cap folders instead of messages.
    // Comparing is_read with 0 yields 1 or 0, so the sum counts unread rows: inbox unread, inbox
    // read and archiv read give inbox 2/1 and archiv 1/0.
    KELVO_VERSUCH(auto zahlen, zahlen_lesen(a.binden(account, limit)));
    KELVO_SCHRITT(t.commit());
    // behalten has to be read before this function opens its own transaction, as afterwards the
    // connection would report one in every case.
    if (behalten)
        gemerkt = NeuesteOrdnerzahlen{std::string(account), limit, stand, lesestand, zahlen};
    return zahlen;
}

// Clearing a mark leaves its row in place, so an entry here may hold just the defaults.
std::expected<std::unordered_map<std::string, FolderSetting>, StoreError>
store_list_folder_settings(Store& store, std::string_view account) {
    KELVO_VERSUCH(auto a,
                  store.db().vorbereiten(
                      "SELECT folder, favorit, rang FROM folder_settings WHERE account = ?1"));
    a.binden(account);
    std::unordered_map<std::string, FolderSetting> ergebnis;
    for (;;) {
        KELVO_VERSUCH(bool zeile, a.schritt());
        if (!zeile) break;
        auto z = a.zeile();
        KELVO_VERSUCH(auto ordner, z.text(0));
        FolderSetting s;
        // A nonzero value reads as true, and a NULL position as no position.
        KELVO_VERSUCH(s.favorit, z.flag(1));
        KELVO_VERSUCH(s.rang, z.i64_opt(2));
        ergebnis.insert_or_assign(std::move(ordner), s);
    }
    return ergebnis;
}

// The conflict branch names favorit alone, so a position set earlier survives.
std::expected<void, StoreError> store_set_folder_favorit(Store& store, std::string_view account,
                                                         std::string_view folder, bool favorit) {
    KELVO_SCHRITT(store.db().ausfuehren(
        "INSERT INTO folder_settings (account, folder, favorit) VALUES (?1, ?2, ?3) "
        "ON CONFLICT(account, folder) DO UPDATE SET favorit = excluded.favorit",
        account, folder, favorit));
    return {};
}

// An empty rang is stored as NULL, which drops the position but keeps the row and its favorit.
std::expected<void, StoreError> store_set_folder_rang(Store& store, std::string_view account,
                                                      std::string_view folder,
                                                      std::optional<std::int64_t> rang) {
    KELVO_SCHRITT(store.db().ausfuehren(
        "INSERT INTO folder_settings (account, folder, rang) VALUES (?1, ?2, ?3) "
        "ON CONFLICT(account, folder) DO UPDATE SET rang = excluded.rang",
        account, folder, rang));
    return {};
}

}  // namespace kelvo::store
