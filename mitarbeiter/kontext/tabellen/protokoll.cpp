/*
 * Stores a snapshot per change and hands it back for an undo. An undo takes two calls:
 * `protokoll_vorher_lesen` fetches the snapshot under all its conditions, then
 * `protokoll_rueckgaengig_markieren` closes the entry so that the same lookup finds nothing
 * afterwards. Restoring the snapshot is up to the caller.
 */
#include "mitarbeiter/kontext/tabellen/protokoll.hpp"

#include "mitarbeiter/kontext/tabellen/abfrage.hpp"

namespace kelvo::kontext {

Ergebnis<std::optional<std::string>> protokoll_vorher_lesen(store::Verbindung& v,
                                                            std::int64_t eintrag,
                                                            std::int64_t gespraech,
                                                            std::int64_t revision) {
    // All conditions sit in one WHERE, so a wrong conversation, another revision and an entry
    // already undone give the same empty result. An entry logged at revision 7 is not found when
    // asked for with 8.
    return mit_art::erste_zeile(v,
                                "SELECT vorher FROM gedaechtnis_pflege_protokoll WHERE id=? AND "
                                "gespraech=? AND revision=? AND rueckgaengig=0",
                                lies_text, eintrag, gespraech, revision);
}

Ergebnis<void> protokoll_rueckgaengig_markieren(store::Verbindung& v, std::int64_t eintrag) {
    // Matches by id alone; conversation and revision are checked only in the lookup above.
    if (auto r = mit_art::aendern(
            v, "UPDATE gedaechtnis_pflege_protokoll SET rueckgaengig=1 WHERE id=?", eintrag);
        !r)
        return std::unexpected(r.error());
    return {};
}

Ergebnis<void> protokoll_eintragen(store::Verbindung& v, std::int64_t gespraech,
                                   std::int64_t revision, std::string_view art,
                                   std::string_view vorher, std::int64_t zeit) {
    // `rueckgaengig` is left to its default 0, which is what makes a new entry eligible for undo.
    if (auto r = mit_art::aendern(v,
                                  "INSERT INTO gedaechtnis_pflege_protokoll(gespraech,revision,art,"
                                  "vorher,zeit) VALUES(?,?,?,?,?)",
                                  gespraech, revision, art, vorher, zeit);
        !r)
        return std::unexpected(r.error());
    return {};
}

Ergebnis<std::vector<Protokollzeile>> protokoll_laden(store::Verbindung& v,
                                                      std::int64_t gespraech) {
    // Sorted by id, not by `zeit`, so the order does not depend on the clock: with ids 1 to 25,
    // rows 25 down to 6 come back. The snapshot `vorher` is not selected.
    return mit_art::alle_zeilen(
        v,
        "SELECT id,revision,art,zeit,rueckgaengig FROM gedaechtnis_pflege_protokoll WHERE "
        "gespraech=? ORDER BY id DESC LIMIT 20",
        [](const store::Zeile& z) -> std::expected<Protokollzeile, store::StoreError> {
            auto id = z.i64(0);
            if (!id) return std::unexpected(id.error());
            auto r = z.i64(1);
            if (!r) return std::unexpected(r.error());
            auto art = z.text(2);
            if (!art) return std::unexpected(art.error());
            auto zeit = z.i64(3);
            if (!zeit) return std::unexpected(zeit.error());
            auto zurueck = z.flag(4);
            if (!zurueck) return std::unexpected(zurueck.error());
            return Protokollzeile{*id, *r, std::move(*art), *zeit, *zurueck};
        },
        gespraech);
}

}  // namespace kelvo::kontext
