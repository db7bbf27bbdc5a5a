/*
 * Fills and empties the temporary id table through the given connection, passing on the first
 * error.
 */
#include "store/behalten.hpp"

#include "core/versuch.hpp"

namespace kelvo::store {

std::expected<void, StoreError> behalten_fuellen(Verbindung& db, std::span<const std::string> ids) {
    KELVO_SCHRITT(
        db.stapel("CREATE TEMP TABLE IF NOT EXISTS kelvo_behalten (id TEXT PRIMARY KEY)"));
    // The table outlives a single fill, so the ids of an earlier list must go first; the DELETE
    // needs the table created above.
    KELVO_SCHRITT(behalten_leeren(db));
    KELVO_VERSUCH(auto a,
                  db.vorbereiten("INSERT OR IGNORE INTO temp.kelvo_behalten (id) VALUES (?1)"));
    for (const auto& id : ids) KELVO_SCHRITT(a.binden(id).ausfuehren());
    return {};
}

std::expected<void, StoreError> behalten_leeren(Verbindung& db) {
    KELVO_SCHRITT(db.ausfuehren("DELETE FROM temp.kelvo_behalten"));
    return {};
}

}  // namespace kelvo::store
