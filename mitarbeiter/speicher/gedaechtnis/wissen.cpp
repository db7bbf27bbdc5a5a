#include "mitarbeiter/speicher/gedaechtnis/wissen.hpp"

namespace kelvo::mitarbeiter {

Ergebnis<bool> wissen_loeschen(MitarbeiterDb& db, std::int64_t id) {
    auto r = db.verbindung.ausfuehren("DELETE FROM wissen WHERE id=?", id);
    if (!r) return std::unexpected(r.error().text());
    return *r > 0;
}

Ergebnis<bool> wissen_aendern(MitarbeiterDb& db, std::int64_t id, std::string_view text,
                              std::string_view quelle, std::int64_t zeit) {
    auto r = db.verbindung.ausfuehren("UPDATE wissen SET text=?,quelle=?,zeit=? WHERE id=?", text,
                                      quelle, zeit, id);
    if (!r) return std::unexpected(r.error().text());
    return *r > 0;
}

Ergebnis<std::vector<GemerkteRegel>> gemerkte_regeln_laden(store::Verbindung& v, std::int64_t kreis,
                                                           std::string_view werkzeug) {
    auto a = v.vorbereiten(
        "SELECT DISTINCT w.text,a.id,a.gespraech FROM wissen w JOIN arbeit a ON a.art='chat' AND "
        "json_extract(a.inhalt,'$.text')=w.text JOIN gespraech_themen g ON g.gespraech=a.gespraech "
        "JOIN gedaechtnis_themen m ON m.id=g.thema AND m.kreis=w.kreis WHERE w.art='regel' AND "
        "w.kreis=? AND EXISTS(SELECT 1 FROM aktionen x WHERE x.arbeit=a.id AND "
        "x.gespraech=a.gespraech AND x.werkzeug=? AND x.status='erledigt' AND "
        "json_valid(x.ergebnis) AND json_extract(x.ergebnis,'$.gespeichert')=1)");
    if (!a) return std::unexpected(a.error().text());
    a->binden(kreis, werkzeug);
    auto zeilen =
        a->alle([](const store::Zeile& z) -> std::expected<GemerkteRegel, store::StoreError> {
            auto t = z.text(0);
            if (!t) return std::unexpected(t.error());
            auto id = z.i64(1);
            if (!id) return std::unexpected(id.error());
            auto g = z.i64(2);
            if (!g) return std::unexpected(g.error());
            return GemerkteRegel{std::move(*t), *id, *g};
        });
    if (!zeilen) return std::unexpected(zeilen.error().text());
    return std::move(*zeilen);
}

Ergebnis<bool> gespraech_im_kreis(store::Verbindung& v, std::int64_t gespraech,
                                  std::string_view kreis) {
    return abfrage_wahr(v,
                        "SELECT EXISTS(SELECT 1 FROM gespraech_themen g JOIN gedaechtnis_themen t "
                        "ON t.id=g.thema WHERE g.gespraech=? AND t.kreis=?)",
                        gespraech, kreis);
}

Ergebnis<std::vector<std::int64_t>> kreis_erste_gespraeche(store::Verbindung& v,
                                                           std::int64_t kreis) {
    auto a = v.vorbereiten(
        "SELECT min(g.gespraech) FROM gedaechtnis_themen t JOIN gespraech_themen g ON g.thema=t.id "
        "JOIN gespraeche c ON c.id=g.gespraech WHERE t.kreis=? GROUP BY t.id ORDER BY t.id");
    if (!a) return std::unexpected(a.error().text());
    a->binden(kreis);
    auto gespraeche = a->alle([](const store::Zeile& z) { return z.i64(0); });
    if (!gespraeche) return std::unexpected(gespraeche.error().text());
    return std::move(*gespraeche);
}

Ergebnis<std::optional<std::string>> gedaechtnis_eigentuemer_lesen(store::Verbindung& v) {
    return kontext::erste_zeile(v, "SELECT wert FROM meta WHERE id='gedaechtnisEigentuemer'",
                                kontext::lies_text);
}

}  // namespace kelvo::mitarbeiter
