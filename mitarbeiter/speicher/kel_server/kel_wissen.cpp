/*
 * Keeps the local record of what is exchanged with a server, always for one link, the pair of
 * server and owner. An import row starts open, with neither receipt nor error, and then either
 * gets an error or is receipted, which empties its payload. Items the server took are recorded
 * separately, one row per external id in a namespace. Queued deletions are read in batches and
 * removed one by one by id. The counts and the state query only read these tables.
 */
#include "mitarbeiter/speicher/kel_server/kel_wissen.hpp"

#include <utility>

#include "mitarbeiter/speicher/anweisung.hpp"

namespace kelvo::mitarbeiter {

// Every statement has IF NOT EXISTS, so running the step again on a finished database changes
// nothing. The four-column primary key of `kel_server_knowledge` is also the conflict target that
// `kel_wissen_vermerken` names, so the two must change together. `kel_server_deletions` is not
// created here and has to exist before the deletion functions run.
Ergebnis<void> kel_wissen_schema(store::Verbindung& v) {
    auto r = v.stapel(
        "CREATE TABLE IF NOT EXISTS kel_server_imports (id INTEGER PRIMARY KEY, server TEXT NOT "
        "NULL, owner TEXT NOT NULL, import TEXT NOT NULL, request_key TEXT NOT NULL UNIQUE, "
        "payload TEXT NOT NULL, items INTEGER NOT NULL, receipt TEXT, error TEXT, zeit INTEGER "
        "NOT NULL);"
        "CREATE TABLE IF NOT EXISTS kel_server_knowledge (server TEXT NOT NULL, owner TEXT NOT "
        "NULL, namespace TEXT NOT NULL, external_id TEXT NOT NULL, erinnerung INTEGER NOT NULL, "
        "knowledge TEXT NOT NULL, revision INTEGER NOT NULL, zeit INTEGER NOT NULL, PRIMARY "
        "KEY(server, owner, namespace, external_id));"
        "CREATE INDEX IF NOT EXISTS kel_server_knowledge_memory ON "
        "kel_server_knowledge(erinnerung);");
    if (!r) return kontext::aus_speicher(r.error());
    return {};
}

Ergebnis<std::int64_t> kel_loeschungen_zaehlen(MitarbeiterDb& db, std::string_view server,
                                               std::string_view owner) {
    auto a = db.verbindung.vorbereiten(
        "SELECT count(*) FROM kel_server_deletions WHERE server=? AND owner=?");
    if (!a) return kontext::aus_speicher(a.error());
    a->binden(server, owner);
    auto n = a->erste([](const store::Zeile& z) { return z.i64(0); });
    if (!n) return kontext::aus_speicher(n.error());
    // count(*) without GROUP BY yields one row even for an empty table, so the fallback 0 only
    // unwraps the optional.
    return n->value_or(0);
}

// There is no offset: the next batch appears only once rows of this one are gone through
// `kel_loeschung_entfernen`. With 45 queued rows, a caller that removes what it handled sees 20,
// 20 and then 5; rows left in place come back first.
Ergebnis<std::vector<KelLoeschung>> kel_loeschungen_laden(MitarbeiterDb& db,
                                                          std::string_view server,
                                                          std::string_view owner) {
    return anweisungen::alle(
        db.verbindung,
        "SELECT id,kind,target FROM kel_server_deletions WHERE server=? AND owner=? ORDER BY id "
        "LIMIT 20",
        [](const store::Zeile& z) -> std::expected<KelLoeschung, store::StoreError> {
            auto id = z.i64(0);
            if (!id) return std::unexpected(id.error());
            auto k = z.text(1);
            if (!k) return std::unexpected(k.error());
            auto t = z.text(2);
            if (!t) return std::unexpected(t.error());
            return KelLoeschung{*id, std::move(*k), std::move(*t)};
        },
        server, owner);
}

// An id that is already gone deletes nothing and is no SQL error, so a repeated call does no harm.
Ergebnis<void> kel_loeschung_entfernen(MitarbeiterDb& db, std::int64_t id) {
    return anweisungen::ausfuehren(db.verbindung, "DELETE FROM kel_server_deletions WHERE id=?",
                                   id);
}

// Open means that receipt and error are both NULL. An import with an error therefore leaves this
// list, although its row and payload stay. There is no limit, so all open payloads of the link are
// loaded into memory at once.
Ergebnis<std::vector<KelImport>> kel_offene_importe(MitarbeiterDb& db, std::string_view server,
                                                    std::string_view owner) {
    return anweisungen::alle(
        db.verbindung,
        "SELECT id,request_key,payload FROM kel_server_imports WHERE server=? AND owner=? AND "
        "receipt IS NULL AND error IS NULL ORDER BY id",
        [](const store::Zeile& z) -> std::expected<KelImport, store::StoreError> {
            auto id = z.i64(0);
            if (!id) return std::unexpected(id.error());
            auto k = z.text(1);
            if (!k) return std::unexpected(k.error());
            auto p = z.text(2);
            if (!p) return std::unexpected(p.error());
            return KelImport{*id, std::move(*k), std::move(*p)};
        },
        server, owner);
}

// The condition must stay the same as in `kel_offene_importe`, or this would announce work that
// the list does not return. It answers without loading payloads.
Ergebnis<bool> kel_importe_warten(MitarbeiterDb& db, std::string_view server,
                                  std::string_view owner) {
    return abfrage_wahr(db.verbindung,
                        "SELECT count(*)>0 FROM kel_server_imports WHERE server=? AND owner=? "
                        "AND receipt IS NULL AND error IS NULL",
                        server, owner);
}

// Takes the import out of the open ones but keeps its payload and `zeit`. Without a receipt it
// still counts as waiting in `kel_wissensstand` and still goes with `kel_importe_verwerfen`.
Ergebnis<void> kel_import_fehler_setzen(MitarbeiterDb& db, std::int64_t id,
                                        std::string_view fehler) {
    return anweisungen::ausfuehren(db.verbindung,
                                   "UPDATE kel_server_imports SET error=? WHERE id=?", fehler, id);
}

// The payload becomes an empty string because its column is NOT NULL. `zeit` is overwritten with
// the time given here, which is why max(zeit) over receipted rows in `kel_wissensstand` is the
// time of the last receipt and not of the entry.
Ergebnis<void> kel_import_quittieren(MitarbeiterDb& db, std::int64_t id, std::string_view quittung,
                                     std::int64_t zeit) {
    return anweisungen::ausfuehren(
        db.verbindung,
        "UPDATE kel_server_imports SET receipt=?,payload='',error=NULL,zeit=? WHERE id=?", quittung,
        zeit, id);
}

// A second record for the same server, owner, namespace and external id updates the row instead of
// failing. Only knowledge, revision and time are taken over; `erinnerung` keeps the value of the
// first insert. The revision is not compared, so the last call wins.
Ergebnis<void> kel_wissen_vermerken(MitarbeiterDb& db, const KelWissenseintrag& e) {
    return anweisungen::ausfuehren(
        db.verbindung,
        "INSERT INTO kel_server_knowledge(server,owner,namespace,external_id,erinnerung,"
        "knowledge,revision,zeit) VALUES (?,?,?,?,?,?,?,?) ON CONFLICT(server,owner,namespace,"
        "external_id) DO UPDATE SET knowledge=excluded.knowledge,revision=excluded.revision,"
        "zeit=excluded.zeit",
        e.server, e.owner, e.namensraum, e.external_id, e.erinnerung, e.knowledge, e.revision,
        e.zeit);
}

// Receipt and error are left out and start as NULL, so the row is open at once. `request_key` is
// unique over the whole table, not per link: entering the same key twice gives an error and no
// second row.
Ergebnis<void> kel_import_eintragen(MitarbeiterDb& db, const NeuerKelImport& i) {
    return anweisungen::ausfuehren(
        db.verbindung,
        "INSERT INTO kel_server_imports(server,owner,import,request_key,payload,items,"
        "zeit) VALUES (?,?,?,?,?,?,?)",
        i.server, i.owner, i.import, i.schluessel, i.payload, i.items, i.zeit);
}

// One import can span several rows that share its `import` value, and ids give their order of
// entry. The two optionals tell the state: both empty is open, only `fehler` set is failed, and
// `quittung` set is received.
Ergebnis<std::vector<KelImportzeile>> kel_importzeilen(MitarbeiterDb& db, std::string_view server,
                                                       std::string_view owner,
                                                       std::string_view import) {
    return anweisungen::alle(
        db.verbindung,
        "SELECT receipt,error,items FROM kel_server_imports WHERE server=? AND owner=? AND "
        "import=? "
        "ORDER BY id",
        [](const store::Zeile& z) -> std::expected<KelImportzeile, store::StoreError> {
            auto q = z.text_opt(0);
            if (!q) return std::unexpected(q.error());
            auto f = z.text_opt(1);
            if (!f) return std::unexpected(f.error());
            auto n = z.i64(2);
            if (!n) return std::unexpected(n.error());
            return KelImportzeile{std::move(*q), std::move(*f), *n};
        },
        server, owner, import);
}

// Four scalar subqueries form a single row, so a link without any data still answers, with zeros
// and empty optionals. Example: of three imports one was receipted at 500, one failed and one is
// open; `wartend` is 2, `fehler` holds the failed one's text and `zuletzt` is 500.
Ergebnis<std::optional<KelWissensstand>> kel_wissensstand(MitarbeiterDb& db,
                                                          std::string_view server,
                                                          std::string_view owner) {
    auto a = db.verbindung.vorbereiten(
        "SELECT\n"
        "            (SELECT count(*) FROM kel_server_knowledge WHERE server=?1 AND owner=?2),\n"
        "            (SELECT count(*) FROM kel_server_imports WHERE server=?1 AND owner=?2 AND "
        "receipt IS NULL),\n"
        "            (SELECT error FROM kel_server_imports WHERE server=?1 AND owner=?2 AND "
        "receipt "
        "IS NULL AND error IS NOT NULL ORDER BY id LIMIT 1),\n"
        "            (SELECT max(zeit) FROM kel_server_imports WHERE server=?1 AND owner=?2 AND "
        "receipt IS NOT NULL)");
    if (!a) return kontext::aus_speicher(a.error());
    // The numbered parameters ?1 and ?2 are reused in all four subqueries, so two bound values are
    // enough.
    a->binden(server, owner);
    auto r =
        a->erste([](const store::Zeile& z) -> std::expected<KelWissensstand, store::StoreError> {
            auto imported = z.i64(0);
            if (!imported) return std::unexpected(imported.error());
            auto pending = z.i64(1);
            if (!pending) return std::unexpected(pending.error());
            auto failed = z.text_opt(2);
            if (!failed) return std::unexpected(failed.error());
            auto last = z.i64_opt(3);
            if (!last) return std::unexpected(last.error());
            return KelWissensstand{*imported, *pending, std::move(*failed), *last};
        });
    if (!r) return kontext::aus_speicher(r.error());
    return std::move(*r);
}

// Failed imports go as well as open ones, with their payloads. Receipted rows stay and so does
// `zuletzt`; the recorded items in `kel_server_knowledge` are not touched.
Ergebnis<void> kel_importe_verwerfen(MitarbeiterDb& db, std::string_view server,
                                     std::string_view owner) {
    return anweisungen::ausfuehren(
        db.verbindung,
        "DELETE FROM kel_server_imports WHERE server=? AND owner=? AND receipt IS NULL", server,
        owner);
}

}  // namespace kelvo::mitarbeiter
