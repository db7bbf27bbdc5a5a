/*
 * Keeps the state of the questions in SQL: each function runs one statement, and what counts as
 * due, silenced or resting is decided in its WHERE and CASE parts. faellige_rueckfrage picks an
 * area, rueckfrage_gestellt raises its unanswered count, and a use or a new wish sets that count
 * back to 0, so the area can be picked again. Rows of rueckfragen_fragen are only looked up and
 * marked here.
 */
#include "mitarbeiter/speicher/einstellungen/rueckfragen.hpp"

#include "mitarbeiter/speicher/anweisung.hpp"

namespace kelvo::mitarbeiter {

using store::Zeile;

// The statement has no ORDER BY, so callers can't rely on the order of the pairs.
Ergebnis<std::vector<std::pair<std::string, std::string>>> rueckfragen_abdruecke(
    MitarbeiterDb& db) {
    return anweisungen::alle(
        db.verbindung, "SELECT bereich,einstellungen FROM rueckfragen",
        [](const Zeile& z)
            -> std::expected<std::pair<std::string, std::string>, store::StoreError> {
            auto b = z.text(0);
            if (!b) return std::unexpected(b.error());
            auto h = z.text(1);
            if (!h) return std::unexpected(h.error());
            return std::pair{std::move(*b), std::move(*h)};
        });
}

// Only four columns are given; the wish, the count and the other times start at whatever the table
// sets for a new row.
Ergebnis<void> rueckfragenbereich_eintragen(MitarbeiterDb& db, std::string_view bereich,
                                            std::int64_t seit, std::int64_t faellig,
                                            std::string_view abdruck) {
    return anweisungen::ausfuehren(
        db.verbindung,
        "INSERT OR IGNORE INTO rueckfragen(bereich,seit,faellig,einstellungen) "
        "VALUES(?,?,?,?)",
        bereich, seit, faellig, abdruck);
}

Ergebnis<void> rueckfragenbereich_abdruck_aendern(MitarbeiterDb& db, std::string_view bereich,
                                                  std::string_view abdruck, std::int64_t jetzt,
                                                  std::int64_t faellig) {
    // The fingerprint is bound twice, as the new value and in the WHERE, so an unchanged one
    // matches no row and neither `genutzt` nor the count moves. The due time only moves later:
    // with `faellig` 800, a stored 500 becomes 800 and a stored 900 stays. The coalesce is needed
    // because SQLite's two-argument max gives NULL as soon as one argument is NULL.
    return anweisungen::ausfuehren(
        db.verbindung,
        "UPDATE rueckfragen SET einstellungen=?,genutzt=?,unbeantwortet=0, faellig=CASE WHEN "
        "modus='nie' THEN NULL ELSE max(coalesce(faellig,0),?) END WHERE bereich=? AND "
        "einstellungen!=?",
        abdruck, jetzt, faellig, bereich, abdruck);
}

Ergebnis<void> rueckfragenbereich_genutzt(MitarbeiterDb& db, std::string_view bereich,
                                          std::int64_t jetzt, std::int64_t faellig) {
    // Unlike the fingerprint update this matches the area every time, so each call resets the
    // count and renews `genutzt`.
    return anweisungen::ausfuehren(
        db.verbindung,
        "UPDATE rueckfragen SET genutzt=?,unbeantwortet=0, faellig=CASE WHEN "
        "modus='nie' THEN NULL ELSE max(coalesce(faellig,0),?) END WHERE bereich=?",
        jetzt, faellig, bereich);
}

// Marks all questions of the area, whatever their conversation. The count in `rueckfragen` is not
// touched; the use functions and rueckfragenmodus_schreiben reset it.
Ergebnis<void> rueckfragen_beantwortet(MitarbeiterDb& db, std::string_view bereich) {
    return anweisungen::ausfuehren(
        db.verbindung, "UPDATE rueckfragen_fragen SET beantwortet=1 WHERE bereich=?", bereich);
}

// Both ends of the time span are included. Once rueckfragen_beantwortet has run for the area, its
// questions no longer match.
Ergebnis<std::optional<std::string>> offene_rueckfrage_bereich(MitarbeiterDb& db,
                                                               std::int64_t nachricht,
                                                               std::int64_t von, std::int64_t bis) {
    return kontext::erste_zeile(db.verbindung,
                                "SELECT bereich FROM rueckfragen_fragen WHERE nachricht=? AND "
                                "gespraech=? AND beantwortet=0 AND zeit>=? AND zeit<=?",
                                kontext::lies_text, nachricht, db.gespraech, von, bis);
}

Ergebnis<std::optional<FaelligeRueckfrage>> faellige_rueckfrage(MitarbeiterDb& db,
                                                                std::int64_t jetzt) {
    // An area without a due time is never picked, since NULL<=? is not true. Equal due times are
    // settled by the area's name, so the choice is repeatable.
    return kontext::erste_zeile(
        db.verbindung,
        "SELECT bereich,unbeantwortet,intervall,coalesce(genutzt,seit) FROM rueckfragen WHERE "
        "modus!='nie' AND unbeantwortet<3 AND faellig<=? ORDER BY faellig,bereich LIMIT 1",
        [](const Zeile& z) -> std::expected<FaelligeRueckfrage, store::StoreError> {
            auto b = z.text(0);
            if (!b) return std::unexpected(b.error());
            auto u = z.i64(1);
            if (!u) return std::unexpected(u.error());
            auto i = z.i64_opt(2);
            if (!i) return std::unexpected(i.error());
            auto g = z.i64(3);
            if (!g) return std::unexpected(g.error());
            return FaelligeRueckfrage{std::move(*b), *u, *i, *g};
        },
        jetzt);
}

// Setting the mode ends a postponement ('spaeter') once its question is asked. The WHERE does not
// look at the old mode, so a silenced area would be switched on again: call it for an area that
// faellige_rueckfrage returned. The third call in a row without a use brings the count to 3, and
// the area rests.
Ergebnis<void> rueckfrage_gestellt(MitarbeiterDb& db, std::string_view bereich, std::int64_t jetzt,
                                   std::int64_t faellig) {
    return anweisungen::ausfuehren(
        db.verbindung,
        "UPDATE rueckfragen SET gefragt=?,unbeantwortet=unbeantwortet+1, "
        "faellig=?,modus='gelegentlich' WHERE bereich=?",
        jetzt, faellig, bereich);
}

Ergebnis<void> rueckfragenmodus_schreiben(MitarbeiterDb& db, std::string_view bereich,
                                          std::string_view modus,
                                          std::optional<std::int64_t> faellig,
                                          std::optional<std::int64_t> tage) {
    // The mode is bound twice, for the column and for the CASE. With any other wish `tage` is
    // ignored and the old interval stays stored. Resetting the count also wakes an area that was
    // resting.
    return anweisungen::ausfuehren(
        db.verbindung,
        "UPDATE rueckfragen SET modus=?,faellig=?,unbeantwortet=0, "
        "intervall=CASE WHEN ?='gelegentlich' THEN ? ELSE intervall END WHERE "
        "bereich=?",
        modus, faellig, modus, tage, bereich);
}

Ergebnis<bool> gedaechtnisbereich_frei(MitarbeiterDb& db, std::int64_t jetzt) {
    // Without a row for the area the answer is true. A postponement ends exactly at its due time,
    // since `faellig` equal to `jetzt` no longer blocks. The limit of 3 must match the
    // `unbeantwortet<3` in faellige_rueckfrage.
    return abfrage_wahr(
        db.verbindung,
        "SELECT NOT EXISTS(SELECT 1 FROM rueckfragen WHERE bereich='gedaechtnis' AND "
        "(modus='nie' OR (modus='spaeter' AND faellig>?) OR unbeantwortet>=3))",
        jetzt);
}

Ergebnis<std::vector<Rueckfragenzeile>> rueckfragen_zeilen(MitarbeiterDb& db) {
    return anweisungen::alle(
        db.verbindung,
        "SELECT bereich,modus,faellig,genutzt,gefragt,unbeantwortet,intervall FROM rueckfragen "
        "ORDER BY bereich",
        [](const Zeile& z) -> std::expected<Rueckfragenzeile, store::StoreError> {
            Rueckfragenzeile aus;
            auto bereich = z.text(0);
            if (!bereich) return std::unexpected(bereich.error());
            auto modus = z.text(1);
            if (!modus) return std::unexpected(modus.error());
            // The pointers follow the order of columns 2 to 4 in the SELECT; a change to one needs
            // the same change to the other, or times land in the wrong field.
            std::optional<std::int64_t>* zeiten[] = {&aus.faellig, &aus.genutzt, &aus.gefragt};
            for (int i = 0; i < 3; ++i) {
                auto w = z.i64_opt(2 + i);
                if (!w) return std::unexpected(w.error());
                *zeiten[i] = *w;
            }
            auto offen = z.i64(5);
            if (!offen) return std::unexpected(offen.error());
            auto intervall = z.i64_opt(6);
            if (!intervall) return std::unexpected(intervall.error());
            aus.bereich = std::move(*bereich);
            aus.modus = std::move(*modus);
            aus.unbeantwortet = *offen;
            aus.intervall = *intervall;
            return aus;
        });
}

}  // namespace kelvo::mitarbeiter
