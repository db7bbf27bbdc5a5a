/*
 * Reads and writes follow-ups, their version history and the messages that report them. `version`
 * counts the states of a follow-up and `gemeldet_version` holds the one last reported; an open,
 * due row with the smaller reported value is waiting for a report. Functions taking a
 * `MitarbeiterDb` mostly stay within its conversation, while those taking a bare connection work
 * by id or over all conversations. Several changes need two statements, and no transaction is
 * opened here, so callers must provide it.
 */
#include "mitarbeiter/speicher/planung/wiedervorlagen.hpp"

#include "mitarbeiter/speicher/anweisung.hpp"

namespace kelvo::mitarbeiter {

using nlohmann::json;

// Covers all conversations that are not archived, not just that of `db`, which is why the
// conversation is returned beside each id. Rows with an empty title are left out.
Ergebnis<std::vector<std::pair<std::int64_t, std::int64_t>>> offene_wiedervorlagen_laden(
    MitarbeiterDb& db) {
    auto a = db.verbindung.vorbereiten(
        "SELECT w.id,w.gespraech FROM wiedervorlagen w JOIN gespraeche g ON g.id=w.gespraech WHERE "
        "g.archiviert=0 AND w.titel!='' AND w.status='offen' ORDER BY w.faellig_ms LIMIT 50");
    if (!a) return kontext::aus_speicher(a.error());
    auto zeilen =
        a->alle([](const store::Zeile& z)
                    -> std::expected<std::pair<std::int64_t, std::int64_t>, store::StoreError> {
            auto id = z.i64(0);
            if (!id) return std::unexpected(id.error());
            auto g = z.i64(1);
            if (!g) return std::unexpected(g.error());
            return std::pair{*id, *g};
        });
    if (!zeilen) return kontext::aus_speicher(zeilen.error());
    return std::move(*zeilen);
}

// The bound is exclusive: a follow-up due exactly at `bis` is not included. A full result of 51
// ids shows that more than 50 are due.
Ergebnis<std::vector<std::int64_t>> faellige_wiedervorlagen(MitarbeiterDb& db, std::int64_t bis) {
    auto a = db.verbindung.vorbereiten(
        "SELECT id FROM wiedervorlagen WHERE gespraech=? AND status='offen' AND faellig_ms<? "
        "ORDER BY faellig_ms,id LIMIT 51");
    if (!a) return std::unexpected(a.error());
    a->binden(db.gespraech, bis);
    auto ids = a->alle([](const store::Zeile& z) { return z.i64(0); });
    if (!ids) return std::unexpected(ids.error());
    return std::move(*ids);
}

// An id from another conversation answers none, just like an unknown one. The column numbers in
// both loops refer to the SELECT list and must move with it. `nutzerauftrag` goes out as the
// stored number, not as a JSON boolean.
Ergebnis<std::optional<json>> wiedervorlagezeile_laden(MitarbeiterDb& db, std::int64_t id) {
    return kontext::mit_art::erste_zeile(
        db.verbindung,
        "SELECT id,titel,art,faellig_ms,status,quelle,nutzerauftrag,version,zeit FROM "
        "wiedervorlagen WHERE id=? AND gespraech=? AND titel!=''",
        [&](const store::Zeile& z) -> std::expected<json, store::StoreError> {
            json e;
            for (auto [i, k] : {std::pair{0, "id"},
                                {3, "faelligMs"},
                                {6, "nutzerauftrag"},
                                {7, "version"},
                                {8, "zeit"}}) {
                auto w = z.i64(i);
                if (!w) return std::unexpected(w.error());
                e[k] = *w;
            }
            for (auto [i, k] : {std::pair{1, "titel"}, {2, "art"}, {4, "status"}}) {
                auto w = z.text(i);
                if (!w) return std::unexpected(w.error());
                e[k] = std::move(*w);
            }
            // The source is stored as JSON text and may be NULL, so it is read as optional and
            // goes into the object as a JSON value instead of a string.
            auto q = z.text_opt(5);
            if (!q) return std::unexpected(q.error());
            e["quelle"] = json_oder_null(*q);
            e["gespraech"] = db.gespraech;
            return e;
        },
        id, db.gespraech);
}

// Pages by id instead of offset, so rows added or finished in between do not shift later pages.
// After a page ending at id 140, passing 140 continues with the next higher id. The bound flag
// switches the status filter off when true. A full 101 rows show that more than 100 remain.
Ergebnis<std::vector<std::int64_t>> wiedervorlagen_der_seite(MitarbeiterDb& db, bool auch_erledigte,
                                                             std::int64_t nach_id) {
    return kontext::mit_art::alle_zeilen(
        db.verbindung,
        "SELECT id FROM wiedervorlagen WHERE gespraech=? AND titel!='' AND (? OR "
        "status='offen') AND id>? ORDER BY id LIMIT 101",
        kontext::lies_i64, db.gespraech, auch_erledigte, nach_id);
}

// Finds an open follow-up with the same title, kind, due time and source. Only the stored title is
// trimmed in SQL, so `titel` must come without outer spaces. SQLite's built-in lower() folds ASCII
// letters only, so "Ä" and "ä" stay different.
Ergebnis<std::optional<std::int64_t>> gleiche_wiedervorlage_suchen(
    MitarbeiterDb& db, const std::string& titel, const std::optional<std::string>& art,
    std::int64_t faellig, const std::optional<std::string>& quelle) {
    // `quelle IS ?` lets two absent sources match, since = with NULL is never true.
    auto gefunden = kontext::mit_art::alle_zeilen(
        db.verbindung,
        "SELECT id FROM wiedervorlagen WHERE gespraech=? AND lower(trim(titel))=lower(?) AND "
        "art=? AND faellig_ms=? AND status='offen' AND quelle IS ? LIMIT 1",
        kontext::lies_i64, db.gespraech, titel, art, faellig, quelle);
    if (!gefunden) return std::unexpected(gefunden.error());
    if (gefunden->empty()) return std::optional<std::int64_t>{};
    return std::optional<std::int64_t>{gefunden->front()};
}

// The CASE reads the old row, as UPDATE evaluates all right-hand sides before it assigns. If
// version 3 was reported and an edit to version 4 keeps the due time, `gemeldet_version` becomes 4
// and no new report follows. If it was not yet reported, the old value stays and the report is
// still to come. A moved due time, or a row that was not open before, sets 0, so it is reported
// again once open and due.
Ergebnis<void> wiedervorlage_aendern(MitarbeiterDb& db, std::int64_t id,
                                     const Wiedervorlagewerte& w) {
    return anweisung(db.verbindung.ausfuehren(
        "UPDATE wiedervorlagen SET titel=?,art=?,faellig_ms=?,status=?,quelle=?,"
        "nutzerauftrag=?,version=?,zeit=?,gemeldet_version=CASE WHEN "
        "status='offen' AND faellig_ms=? THEN CASE WHEN gemeldet_version=version "
        "THEN ? ELSE gemeldet_version END ELSE 0 END WHERE id=? AND gespraech=?",
        w.titel, w.art, w.faellig, w.status, w.quelle, w.nutzerauftrag, w.version, w.zeit,
        w.faellig, w.version, id, db.gespraech));
}

// A new follow-up always starts as 'offen'; `w.status` and `w.version` are not used, so the
// version comes from the table's default.
Ergebnis<std::int64_t> wiedervorlage_einfuegen(MitarbeiterDb& db, const Wiedervorlagewerte& w) {
    auto& v = db.verbindung;
    if (auto r = anweisung(v.ausfuehren(
            "INSERT INTO wiedervorlagen(gespraech,titel,art,faellig_ms,status,quelle,"
            "nutzerauftrag,zeit) VALUES(?,?,?,?,'offen',?,?,?)",
            db.gespraech, w.titel, w.art, w.faellig, w.quelle, w.nutzerauftrag, w.zeit));
        !r)
        return std::unexpected(r.error());
    // Must directly follow the insert, as the next insert on this connection changes the value.
    return v.letzte_rowid();
}

// Replaces the follow-up's memory references with those of the work item `arbeit`. The delete
// comes first so that a repeated call does not pile up old references; a work item without any
// leaves the follow-up with none. The filter on `art` is needed because both kinds share the table
// and their ids can be equal.
Ergebnis<void> wiedervorlage_bezuege_uebernehmen(MitarbeiterDb& db, std::int64_t id,
                                                 std::int64_t arbeit) {
    auto& v = db.verbindung;
    if (auto r = anweisung(v.ausfuehren(
            "DELETE FROM gedaechtnis_bezuege WHERE art='wiedervorlage' AND id=? AND gespraech=?",
            id, db.gespraech));
        !r)
        return r;
    // The insert names no columns, so the order of the SELECT list must match the column order of
    // the table.
    return anweisung(v.ausfuehren(
        "INSERT INTO gedaechtnis_bezuege SELECT 'wiedervorlage',?,gespraech,erinnerung,"
        "version FROM gedaechtnis_bezuege WHERE art='arbeit' AND id=? AND gespraech=?",
        id, arbeit, db.gespraech));
}

Ergebnis<void> wiedervorlagenversion_einfuegen(store::Verbindung& v, std::int64_t id,
                                               std::int64_t version, std::string_view inhalt,
                                               std::int64_t zeit) {
    return anweisung(
        v.ausfuehren("INSERT INTO wiedervorlagen_versionen(id,version,inhalt,zeit) VALUES(?,?,?,?)",
                     id, version, inhalt, zeit));
}

// Both right-hand sides use the old version: from 4, `version` and `gemeldet_version` both become
// 5, so the completed state counts as reported. An unknown id changes nothing and still succeeds.
Ergebnis<void> wiedervorlage_durch_antwort_erledigen(store::Verbindung& v, std::int64_t id,
                                                     std::string_view pruefung,
                                                     std::int64_t jetzt) {
    if (auto r = anweisung(
            v.ausfuehren("UPDATE wiedervorlagen SET status='erledigt',version=version+1,zeit=?,"
                         "gemeldet_version=version+1 WHERE id=?",
                         jetzt, id));
        !r)
        return r;
    // Runs after the update because it copies the row as it now stands, with status 'erledigt' and
    // the raised version. json(?) nests the check result as an object instead of a quoted string.
    // Malformed JSON fails here, when the update has already run, so the caller has to roll back.
    return anweisung(v.ausfuehren(
        "INSERT INTO wiedervorlagen_versionen(id,version,inhalt,zeit) SELECT id,version,"
        "json_object('id',id,'gespraech',gespraech,'titel',titel,'art',art,'faelligMs',"
        "faellig_ms,'status',status,'version',version,'conditionCheck',json(?)),? FROM "
        "wiedervorlagen WHERE id=?",
        pruefung, jetzt, id));
}

// Returns the conversation next to each entry, so a caller can group the reports by conversation.
// Here the bound is inclusive: due exactly at `jetzt` counts. Entries keep coming back until
// `wiedervorlage_gemeldet` marks them, and those beyond 100 follow after that.
Ergebnis<std::vector<std::pair<std::int64_t, json>>> ungemeldete_wiedervorlagen(
    store::Verbindung& v, std::int64_t jetzt) {
    using Zeile = std::pair<std::int64_t, json>;
    return kontext::mit_art::alle_zeilen(
        v,
        "SELECT w.id,w.gespraech,w.titel,w.art,w.faellig_ms,w.version FROM wiedervorlagen w JOIN "
        "gespraeche g ON g.id=w.gespraech WHERE w.status='offen' AND w.faellig_ms<=? AND "
        "w.gemeldet_version<w.version AND g.archiviert=0 ORDER BY w.faellig_ms,w.id LIMIT 100",
        [](const store::Zeile& z) -> std::expected<Zeile, store::StoreError> {
            json e;
            for (auto [i, k] : {std::pair{0, "id"}, {4, "faelligMs"}, {5, "version"}}) {
                auto w = z.i64(i);
                if (!w) return std::unexpected(w.error());
                e[k] = *w;
            }
            for (auto [i, k] : {std::pair{2, "titel"}, {3, "art"}}) {
                auto w = z.text(i);
                if (!w) return std::unexpected(w.error());
                e[k] = std::move(*w);
            }
            auto g = z.i64(1);
            if (!g) return std::unexpected(g.error());
            return Zeile{*g, std::move(e)};
        },
        jetzt);
}

// Marks the version the row has at this moment, not the one that was read. Reading, reporting and
// marking therefore belong in one transaction, or an edit in between would count as reported.
Ergebnis<void> wiedervorlage_gemeldet(store::Verbindung& v, std::int64_t id) {
    return anweisung(
        v.ausfuehren("UPDATE wiedervorlagen SET gemeldet_version=version WHERE id=?", id));
}

// The role 'wiedervorlagen' is one of the two that `arbeitsplanmeldungen_laden` searches for, so
// the names must stay equal.
Ergebnis<void> wiedervorlagenmeldung_einfuegen(store::Verbindung& v, std::string_view text,
                                               std::int64_t zeit, std::int64_t gespraech) {
    return anweisung(v.ausfuehren(
        "INSERT INTO nachrichten(rolle,text,zeit,gespraech) VALUES('wiedervorlagen',?,?,?)", text,
        zeit, gespraech));
}

Ergebnis<void> briefingnachricht_einfuegen(store::Verbindung& v, std::string_view text,
                                           std::int64_t zeit, std::int64_t gespraech) {
    return anweisung(
        v.ausfuehren("INSERT INTO nachrichten(rolle,text,zeit,gespraech) VALUES('briefing',?,?,?)",
                     text, zeit, gespraech));
}

// Gives at most one message per conversation, the newest of either role: with a briefing at id 10
// and a follow-up report at id 14, only 14 appears. For a conversation without such a message
// max() is NULL, which equals no id, so the join drops it.
Ergebnis<json> arbeitsplanmeldungen_laden(MitarbeiterDb& db) {
    auto zeilen = kontext::mit_art::alle_zeilen(
        db.verbindung,
        "SELECT n.id,n.gespraech,n.rolle,g.titel,n.zeit FROM gespraeche g JOIN nachrichten n ON "
        "n.id=(SELECT max(m.id) FROM nachrichten m WHERE m.gespraech=g.id AND m.rolle IN "
        "('briefing','wiedervorlagen')) WHERE g.archiviert=0 ORDER BY n.id DESC LIMIT 100",
        [](const store::Zeile& z) -> std::expected<json, store::StoreError> {
            json e;
            for (auto [i, k] : {std::pair{0, "id"}, {1, "gespraech"}, {4, "zeit"}}) {
                auto w = z.i64(i);
                if (!w) return std::unexpected(w.error());
                e[k] = *w;
            }
            for (auto [i, k] : {std::pair{2, "rolle"}, {3, "titel"}}) {
                auto w = z.text(i);
                if (!w) return std::unexpected(w.error());
                e[k] = std::move(*w);
            }
            return e;
        });
    if (!zeilen) return std::unexpected(zeilen.error());
    // Starts as an explicit array because a default json is null; without messages the caller gets
    // an empty list.
    json liste = json::array();
    for (auto& e : *zeilen) liste.push_back(std::move(e));
    return liste;
}

}  // namespace kelvo::mitarbeiter
