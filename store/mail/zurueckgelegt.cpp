#include "store/mail/zurueckgelegt.hpp"

#include "core/versuch.hpp"

namespace kelvo::store {

namespace {

// Same columns as `messages`, whatever migrations added, plus the token.
constexpr std::string_view ANLEGEN =
    "CREATE TEMP TABLE IF NOT EXISTS zurueckgelegt AS SELECT '' AS marke, * FROM main.messages "
    "WHERE 0";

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
    KELVO_SCHRITT(
        db.ausfuehren("DELETE FROM temp.zurueckgelegt WHERE marke NOT IN (SELECT "
                      "client_token FROM main.outbox WHERE done_at IS NULL)"));
    KELVO_SCHRITT(
        db.ausfuehren("INSERT INTO temp.zurueckgelegt SELECT ?1, * FROM main.messages "
                      "WHERE account = ?2 AND id = ?3",
                      client_token, account, id));
    return {};
}

std::expected<bool, StoreError> store_nachricht_zurueckholen(Store& store,
                                                             std::string_view client_token) {
    KELVO_VERSUCH(bool da, angelegt(store));
    if (!da) return false;
    auto& db = store.db();
    KELVO_VERSUCH(auto a, db.vorbereiten("SELECT group_concat('\"' || name || '\"', ',') FROM "
                                         "pragma_table_info('messages')"));
    KELVO_VERSUCH(auto spalten, a.erste([](const Zeile& z) { return z.text(0); }));
    if (!spalten) return false;
    KELVO_VERSUCH(auto t, Transaktion::beginnen(db));
    KELVO_VERSUCH(auto b, db.vorbereiten_einmalig("INSERT OR IGNORE INTO main.messages (" +
                                                  *spalten + ") SELECT " + *spalten +
                                                  " FROM temp.zurueckgelegt WHERE marke = ?1"));
    b.binden(client_token);
    KELVO_SCHRITT(b.ausfuehren());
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
