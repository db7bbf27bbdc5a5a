/*
 * Copies a message row and its bodies into a TEMP table under a token and later moves them back
 * into the main tables. Keeping creates that table on demand; restoring and the subject lookup
 * first ask whether it exists, since a statement naming a missing table would fail. Calls for one
 * token need the same connection, as another one does not see the copy.
 */
#include "store/mail/zurueckgelegt.hpp"

#include "core/versuch.hpp"

namespace kelvo::store {

namespace {

// Same columns as `messages`, whatever migrations added, plus the token and the bodies.
#define KELVO_MIT_KOERPER                                                                    \
    "m.*, b.body_text, b.body_html FROM main.messages m LEFT JOIN main.message_bodies b ON " \
    "b.zeile = m.rowid"
// WHERE 0 yields the columns but no rows. ABLEGEN inserts by position, so both statements share
// one column list; the LEFT JOIN keeps a mail without a bodies row, with NULL bodies.
constexpr std::string_view ANLEGEN =
    "CREATE TEMP TABLE IF NOT EXISTS zurueckgelegt AS SELECT '' AS marke, " KELVO_MIT_KOERPER
    " WHERE 0";
constexpr std::string_view ABLEGEN = "INSERT INTO temp.zurueckgelegt SELECT ?1, " KELVO_MIT_KOERPER
                                     " WHERE m.account = ?2 AND m.id = ?3";
#undef KELVO_MIT_KOERPER

std::expected<bool, StoreError> angelegt(Store& store) {
    KELVO_VERSUCH(auto a, store.db().vorbereiten(
                              "SELECT 1 FROM temp.sqlite_master WHERE name = 'zurueckgelegt'"));
    KELVO_VERSUCH(auto da, a.erste([](const Zeile& z) { return z.i64(0); }));
    return da.has_value();
}

}  // namespace

std::expected<void, StoreError> store_nachricht_zuruecklegen(Store& store,
                                                             std::string_view client_token,
                                                             std::string_view account,
                                                             std::string_view id) {
    auto& db = store.db();
    KELVO_SCHRITT(db.stapel(ANLEGEN));
    // Runs before the new copy goes in, so a token without an open order survives this call but
    // not the next.
    KELVO_SCHRITT(
        db.ausfuehren("DELETE FROM temp.zurueckgelegt WHERE marke NOT IN (SELECT "
                      "client_token FROM main.outbox WHERE done_at IS NULL)"));
    KELVO_SCHRITT(db.ausfuehren(ABLEGEN, client_token, account, id));
    return {};
}

std::expected<bool, StoreError> store_nachricht_zurueckholen(Store& store,
                                                             std::string_view client_token) {
    KELVO_VERSUCH(bool da, angelegt(store));
    if (!da) return false;
    auto& db = store.db();
    // Read at run time so that columns added by migrations come back too, while the token stays
    // out.
    KELVO_VERSUCH(auto a, db.vorbereiten("SELECT group_concat('\"' || name || '\"', ',') FROM "
                                         "pragma_table_info('messages')"));
    KELVO_VERSUCH(auto spalten, a.erste([](const Zeile& z) { return z.text(0); }));
    if (!spalten) return false;
    // The copy is given up only in the same commit that brings the mail and its bodies back.
    KELVO_VERSUCH(auto t, Transaktion::beginnen(db));
    KELVO_VERSUCH(auto b, db.vorbereiten_einmalig("INSERT OR IGNORE INTO main.messages (" +
                                                  *spalten + ") SELECT " + *spalten +
                                                  " FROM temp.zurueckgelegt WHERE marke = ?1"));
    b.binden(client_token);
    KELVO_SCHRITT(b.ausfuehren());
    // A row that came back gets its bodies; one that stayed keeps its own.
    KELVO_SCHRITT(db.ausfuehren(
        "INSERT OR IGNORE INTO main.message_bodies (zeile, body_text, body_html) SELECT m.rowid, "
        "z.body_text, z.body_html FROM temp.zurueckgelegt z JOIN main.messages m ON m.account = "
        "z.account AND m.id = z.id WHERE z.marke = ?1",
        client_token));
    // Counts the kept copies, not the inserted rows: still true where the message was already
    // there, false on a second call with the token.
    KELVO_VERSUCH(auto weg,
                  db.ausfuehren("DELETE FROM temp.zurueckgelegt WHERE marke = ?1", client_token));
    KELVO_SCHRITT(t.commit());
    return weg > 0;
}

std::expected<std::optional<std::string>, StoreError> store_zurueckgelegter_betreff(
    Store& store, std::string_view client_token) {
    KELVO_VERSUCH(bool da, angelegt(store));
    if (!da) return std::optional<std::string>{};
    KELVO_VERSUCH(
        auto a, store.db().vorbereiten("SELECT subject FROM temp.zurueckgelegt WHERE marke = ?1"));
    return a.binden(client_token).erste([](const Zeile& z) { return z.text(0); });
}

}  // namespace kelvo::store
