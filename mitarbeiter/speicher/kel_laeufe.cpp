/*
 * Reads the runs of one conversation for one server and owner that have not ended: either the
 * oldest of them or their number. Both queries treat a status other than succeeded, failed and
 * cancelled as open, so their lists must stay alike, or the count and the run found would
 * disagree. Store errors are passed on as text.
 */
#include "mitarbeiter/speicher/kel_laeufe.hpp"

namespace kelvo::mitarbeiter {

Ergebnis<std::optional<OffenerLauf>> offener_kel_lauf(MitarbeiterDb& db, std::int64_t gespraech,
                                                      std::string_view server,
                                                      std::string_view owner) {
    auto a = db.verbindung.vorbereiten(
        "SELECT id,status,answer,cursor,notice FROM kel_server_runs WHERE gespraech=? AND "
        "server=? AND owner=? AND status NOT IN ('succeeded','failed','cancelled') ORDER BY id "
        "LIMIT 1");
    if (!a) return std::unexpected(a.error().text());
    a->binden(gespraech, server, owner);
    auto lauf =
        a->erste([](const store::Zeile& z) -> std::expected<OffenerLauf, store::StoreError> {
            auto id = z.i64(0);
            if (!id) return std::unexpected(id.error());
            auto s = z.text(1);
            if (!s) return std::unexpected(s.error());
            auto t = z.text(2);
            if (!t) return std::unexpected(t.error());
            auto cur = z.i64(3);
            if (!cur) return std::unexpected(cur.error());
            // notice may be NULL and is therefore read with text_opt; the other four columns are
            // NOT NULL in the table.
            auto n = z.text_opt(4);
            if (!n) return std::unexpected(n.error());
            return OffenerLauf{*id, std::move(*s), std::move(*t), *cur, std::move(*n)};
        });
    if (!lauf) return std::unexpected(lauf.error().text());
    // Finding no open run is a success holding an empty optional, so callers must check both
    // levels.
    return std::move(*lauf);
}

Ergebnis<std::int64_t> offene_kel_laeufe_zaehlen(MitarbeiterDb& db, std::int64_t gespraech,
                                                 std::string_view server, std::string_view owner) {
    auto b = db.verbindung.vorbereiten(
        "SELECT count(*) FROM kel_server_runs WHERE gespraech=? AND server=? AND owner=? AND "
        "status NOT IN ('succeeded','failed','cancelled')");
    if (!b) return std::unexpected(b.error().text());
    b->binden(gespraech, server, owner);
    auto aktiv = b->erste([](const store::Zeile& z) { return z.i64(0); });
    if (!aktiv) return std::unexpected(aktiv.error().text());
    // count(*) yields a row even when nothing matches, so a plain zero comes from the row itself.
    return aktiv->value_or(0);
}

}  // namespace kelvo::mitarbeiter
