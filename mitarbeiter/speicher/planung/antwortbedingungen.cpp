/*
 * Stores one condition per follow-up and finds those whose check is due. A check runs through
 * three calls: load the due conditions, confirm with `bedingung_unveraendert` that one still
 * stands, then save its result. The saved `checked_at` keeps it out of the due list until the
 * caller's threshold has passed it; 0 stands for never checked.
 */
#include "mitarbeiter/speicher/planung/antwortbedingungen.hpp"

#include "mitarbeiter/speicher/anweisung.hpp"

namespace kelvo::mitarbeiter {

Ergebnis<void> antwortbedingung_entfernen(store::Verbindung& v, std::int64_t id) {
    return anweisung(v.ausfuehren("DELETE FROM follow_up_conditions WHERE reminder_id=?", id));
}

// Inside DO UPDATE the bare `definition` is the stored text and `excluded.definition` the new one,
// and every CASE sees the row as it was before. Writing the same text again keeps a `checked_at`
// of 500, while a different text sets it to 0 and the result to NULL. The comparison is on text,
// so the same JSON with other spacing counts as changed.
Ergebnis<void> antwortbedingung_eintragen(store::Verbindung& v, std::int64_t id,
                                          std::string_view definition) {
    return anweisung(
        v.ausfuehren("INSERT INTO follow_up_conditions(reminder_id,definition) VALUES(?,?) ON "
                     "CONFLICT(reminder_id) DO UPDATE SET definition=excluded.definition,"
                     "last_result=CASE WHEN definition=excluded.definition THEN last_result "
                     "ELSE NULL END,checked_at=CASE WHEN definition=excluded.definition THEN "
                     "checked_at ELSE 0 END",
                     id, definition));
}

// The 0 makes the condition due again whatever threshold the next `faellige_bedingungen_laden`
// passes.
Ergebnis<void> antwortpruefung_zuruecksetzen(store::Verbindung& v, std::int64_t id) {
    return anweisung(v.ausfuehren(
        "UPDATE follow_up_conditions SET last_result=NULL,checked_at=0 WHERE reminder_id=?", id));
}

// The inner optional is empty while no check result is stored, which differs from having no
// condition at all.
Ergebnis<std::optional<std::pair<std::string, std::optional<std::string>>>> antwortbedingung_laden(
    store::Verbindung& v, std::int64_t id) {
    using Zeile = std::pair<std::string, std::optional<std::string>>;
    return kontext::mit_art::erste_zeile(
        v, "SELECT definition,last_result FROM follow_up_conditions WHERE reminder_id=?",
        [](const store::Zeile& z) -> std::expected<Zeile, store::StoreError> {
            auto d = z.text(0);
            if (!d) return std::unexpected(d.error());
            auto l = z.text_opt(1);
            if (!l) return std::unexpected(l.error());
            return Zeile{std::move(*d), std::move(*l)};
        },
        id);
}

// With `geprueft_vor` 900, a condition checked at 899 is returned and one checked at 900 is not.
// Those beyond the limit of 100 move up once the earlier ones have a newer check time.
Ergebnis<std::vector<FaelligeBedingung>> faellige_bedingungen_laden(store::Verbindung& v,
                                                                    std::int64_t jetzt,
                                                                    std::int64_t geprueft_vor) {
    return kontext::mit_art::alle_zeilen(
        v,
        "SELECT w.id,w.gespraech,w.version,w.faellig_ms,c.definition FROM wiedervorlagen w JOIN "
        "follow_up_conditions c ON c.reminder_id=w.id JOIN gespraeche g ON g.id=w.gespraech "
        "WHERE w.status='offen' AND w.faellig_ms<=? AND g.archiviert=0 AND (c.checked_at=0 OR "
        "c.checked_at<?) ORDER BY w.faellig_ms,w.id LIMIT 100",
        [](const store::Zeile& z) -> std::expected<FaelligeBedingung, store::StoreError> {
            FaelligeBedingung f;
            // Pairs a column index with its target field, so the indexes must follow the SELECT
            // list. Only the first entry spells out std::pair; the others take their type from it.
            for (auto [i, ziel] :
                 {std::pair{0, &f.id}, {1, &f.gespraech}, {2, &f.version}, {3, &f.faellig}}) {
                auto w = z.i64(i);
                if (!w) return std::unexpected(w.error());
                *ziel = *w;
            }
            auto d = z.text(4);
            if (!d) return std::unexpected(d.error());
            f.definition = std::move(*d);
            return f;
        },
        jetzt, geprueft_vor);
}

// Guards against edits made while a check was running: if `f` was loaded at version 3 and the row
// is now at 4, the answer is false. It holds only until the next write, so it belongs in one
// transaction with the write that relies on it.
Ergebnis<bool> bedingung_unveraendert(store::Verbindung& v, const FaelligeBedingung& f) {
    return abfrage_wahr(
        v,
        "SELECT EXISTS(SELECT 1 FROM wiedervorlagen w JOIN follow_up_conditions c ON "
        "c.reminder_id=w.id WHERE w.id=? AND w.gespraech=? AND w.version=? AND w.status='offen' "
        "AND c.definition=?)",
        f.id, f.gespraech, f.version, f.definition);
}

// A follow-up whose condition was removed meanwhile matches no row, and nothing is inserted for
// it.
Ergebnis<void> antwortpruefung_speichern(store::Verbindung& v, std::int64_t id,
                                         std::string_view ergebnis, std::int64_t jetzt) {
    return anweisung(v.ausfuehren(
        "UPDATE follow_up_conditions SET last_result=?,checked_at=? WHERE reminder_id=?", ergebnis,
        jetzt, id));
}

}  // namespace kelvo::mitarbeiter
