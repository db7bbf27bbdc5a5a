/*
 * Keeps the list of mail keys waiting in the table indexwarte: keys go in, are read back in key
 * order and are taken out again. Both writers differ only in the SQL text they build for n keys
 * and share je_hundert for the grouping and the transaction. Reading removes nothing, so the next
 * read returns the same keys until they are taken out.
 */
#include "store/mail/indexwarte.hpp"

#include "core/versuch.hpp"

namespace kelvo::store {

namespace {

// One statement per hundred keys, all in one transaction.
template <class S>
std::expected<void, StoreError> je_hundert(Store& store, std::span<const std::string> keys, S sql) {
    // No keys means no transaction, and the builders below write at least one placeholder.
    if (keys.empty()) return {};
    KELVO_VERSUCH(auto t, Transaktion::beginnen(store.db()));
    KELVO_SCHRITT(gruppenweise_ausfuehren<100>(
        store.db(), sql, keys, [](const std::string& key, auto binde) { binde(key); }));
    KELVO_SCHRITT(t.commit());
    return {};
}

}  // namespace

std::expected<void, StoreError> store_indexwarte_eintragen(Store& store,
                                                           std::span<const std::string> keys) {
    return je_hundert(store, keys, [](std::size_t n) {
        std::string sql = "INSERT OR IGNORE INTO indexwarte (doc_key) VALUES (?)";
        // The first placeholder is in the literal, so the loop adds n - 1: n = 3 gives "VALUES
        // (?),(?),(?)".
        for (std::size_t i = 1; i < n; ++i) sql += ",(?)";
        return sql;
    });
}

std::expected<std::vector<std::string>, StoreError> store_indexwarte_lesen(Store& store,
                                                                           std::size_t hoechstens) {
    KELVO_VERSUCH(
        auto a, store.db().vorbereiten("SELECT doc_key FROM indexwarte ORDER BY doc_key LIMIT ?1"));
    return a.binden(static_cast<std::int64_t>(hoechstens))
        .alle([](const Zeile& z) { return z.text(0); }, hoechstens);
}

std::expected<void, StoreError> store_indexwarte_austragen(Store& store,
                                                           std::span<const std::string> keys) {
    return je_hundert(store, keys, [](std::size_t n) {
        std::string sql = "DELETE FROM indexwarte WHERE doc_key IN (?";
        for (std::size_t i = 1; i < n; ++i) sql += ",?";
        return sql + ")";
    });
}

}  // namespace kelvo::store
