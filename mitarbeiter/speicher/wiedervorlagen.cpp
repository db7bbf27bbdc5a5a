#include "mitarbeiter/speicher/wiedervorlagen.hpp"

namespace kelvo::mitarbeiter {

Ergebnis<std::vector<std::pair<std::int64_t, std::int64_t>>> offene_wiedervorlagen_laden(
    MitarbeiterDb& db) {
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

}  // namespace kelvo::mitarbeiter
