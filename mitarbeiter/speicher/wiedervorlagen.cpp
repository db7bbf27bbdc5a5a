/*
 * Two bounded reads of open follow-ups: one over all conversations, one for the conversation the
 * handle is set to.
 */
#include "mitarbeiter/speicher/wiedervorlagen.hpp"

namespace kelvo::mitarbeiter {

Ergebnis<std::vector<std::pair<std::int64_t, std::int64_t>>> offene_wiedervorlagen_laden(
    MitarbeiterDb& db) {
    // The inner join leaves out follow-ups whose conversation row is missing as well as those of
    // archived ones.
    auto a = db.verbindung.vorbereiten(
        "SELECT w.id,w.gespraech FROM wiedervorlagen w JOIN gespraeche g ON g.id=w.gespraech WHERE "
        "g.archiviert=0 AND w.titel!='' AND w.status='offen' ORDER BY w.faellig_ms LIMIT 50");
    if (!a) return std::unexpected(a.error().text());
    auto zeilen = a->alle(
        [](const store::Zeile& z) -> std::expected<std::pair<std::int64_t, std::int64_t>, store::StoreError> {
            auto id = z.i64(0);
            if (!id) return std::unexpected(id.error());
            auto g = z.i64(1);
            if (!g) return std::unexpected(g.error());
            return std::pair{*id, *g};
        });
    if (!zeilen) return std::unexpected(zeilen.error().text());
    return std::move(*zeilen);
}

Ergebnis<std::vector<std::int64_t>> faellige_wiedervorlagen(MitarbeiterDb& db, std::int64_t bis) {
    // The comparison is strict: a follow-up due exactly at `bis` is not in the result. `id`
    // settles the order of equal due times, so repeated reads agree on which 51 come first.
    auto a = db.verbindung.vorbereiten(
        "SELECT id FROM wiedervorlagen WHERE gespraech=? AND status='offen' AND faellig_ms<? "
        "ORDER BY faellig_ms,id LIMIT 51");
    if (!a) return std::unexpected(a.error());
    a->binden(db.gespraech, bis);
    auto ids = a->alle([](const store::Zeile& z) { return z.i64(0); });
    if (!ids) return std::unexpected(ids.error());
    return std::move(*ids);
}

}  // namespace kelvo::mitarbeiter
