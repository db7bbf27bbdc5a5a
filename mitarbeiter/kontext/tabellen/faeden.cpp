/*
 * Reads and writes the threads, their message assignments and their merges, with one SQL statement
 * per function on the caller's connection. Where a function takes `gespraech`, it looks up the
 * topic in `gespraech_themen` and covers all conversations of that topic; only faden_anlegen
 * stores the id as given. A conversation without a topic row makes that comparison NULL, so the
 * read finds nothing and the write touches nothing. No transaction begins here: a merge or a move
 * takes several calls, and their order matters where one statement looks at rows another one
 * changes.
 */
#include "mitarbeiter/kontext/tabellen/faeden.hpp"

#include "mitarbeiter/kontext/tabellen/abfrage.hpp"

namespace kelvo::kontext {

namespace {

using nlohmann::json;
using store::StoreError;
using store::Zeile;

// The topic range with a plain parameter, for statements that bind other values before it.
#define KELVO_BEREICH                                                                          \
    "(SELECT gespraech FROM gespraech_themen WHERE thema=(SELECT thema FROM gespraech_themen " \
    "WHERE gespraech=?))"

// Keeps the error of a write and drops the number that comes with success, so the void functions
// below report a failure but not that number.
Ergebnis<void> schreiben(const Ergebnis<std::int64_t>& r) {
    if (!r) return std::unexpected(r.error());
    return {};
}

// A row of integer columns as a JSON array.
auto ganzzahlzeile(int spalten) {
    // The count is captured by value because the lambda runs after ganzzahlzeile has returned. An
    // unreadable column ends the row with its error, so no shortened array gets out; two columns
    // holding 5 and 3 give [5,3].
    return [spalten](const Zeile& z) -> std::expected<json, StoreError> {
        json zeile = json::array();
        for (int i = 0; i < spalten; ++i) {
            auto w = z.i64(i);
            if (!w) return std::unexpected(w.error());
            zeile.push_back(*w);
        }
        return zeile;
    };
}

}  // namespace

Ergebnis<std::vector<Fadenzeile>> faeden_laden(store::Verbindung& v, std::int64_t gespraech) {
    // Counted and dated per thread on the thread index: a join grouped by thread sorted every
    // message assignment of the topic. Threads of the same last message, or without one, keep
    // the order the grouped form gave them, the higher id first.
    auto a = v.vorbereiten(
        "SELECT f.id,f.titel,(SELECT count(*) FROM gedaechtnis_zuordnung z WHERE z.faden=f.id),"
        "(SELECT max(z.nachricht) FROM gedaechtnis_zuordnung z WHERE z.faden=f.id) AS zuletzt "
        "FROM gedaechtnis_faeden f WHERE f.gespraech IN (SELECT gespraech FROM gespraech_themen "
        "WHERE thema=(SELECT thema FROM gespraech_themen WHERE gespraech=?1)) AND NOT EXISTS("
        "SELECT 1 FROM gedaechtnis_entfernt x WHERE x.art='faden' AND x.id=f.id) AND NOT EXISTS("
        "SELECT 1 FROM gedaechtnis_faden_alias l WHERE l.quelle=f.id) ORDER BY zuletzt DESC,f.id "
        "DESC");
    if (!a) return kontext::aus_speicher(a.error());
    // max() is NULL for a thread without messages, and SQLite puts NULL last in descending order:
    // threads 4 and 7, both with last message 90, and thread 9 without any come out as 7, 4, 9.
    a->binden(gespraech);
    auto zeilen = a->alle([](const Zeile& z) -> std::expected<Fadenzeile, StoreError> {
        auto id = z.i64(0);
        if (!id) return std::unexpected(id.error());
        auto titel = z.text(1);
        if (!titel) return std::unexpected(titel.error());
        auto n = z.i64(2);
        if (!n) return std::unexpected(n.error());
        return Fadenzeile{*id, std::move(*titel), *n};
    });
    if (!zeilen) return kontext::aus_speicher(zeilen.error());
    return std::move(*zeilen);
}

// Follows a single step: with the merges 3 to 5 and 5 to 8, asking for 3 gives 5, not 8.
Ergebnis<std::optional<std::int64_t>> faden_alias_ziel(store::Verbindung& v, std::int64_t faden) {
    return erste_zeile(v, "SELECT ziel FROM gedaechtnis_faden_alias WHERE quelle=?", lies_i64,
                       faden);
}

// Removed and merged threads match as well, since neither table is consulted here, so the id found
// may be one that faeden_laden leaves out. With several matches the lowest id wins.
Ergebnis<std::optional<std::int64_t>> faden_mit_titel(store::Verbindung& v, std::int64_t gespraech,
                                                      std::string_view titel) {
    return erste_zeile(
        v,
        "SELECT f.id FROM gedaechtnis_faeden f JOIN gespraech_themen g ON "
        "g.gespraech=f.gespraech WHERE g.thema=(SELECT thema FROM gespraech_themen WHERE "
        "gespraech=?) AND lower(f.titel)=lower(?) ORDER BY f.id LIMIT 1",
        lies_i64, gespraech, titel);
}

Ergebnis<std::int64_t> faden_anlegen(store::Verbindung& v, std::int64_t gespraech,
                                     std::string_view titel) {
    if (auto r = mit_art::aendern(v, "INSERT INTO gedaechtnis_faeden(gespraech,titel) VALUES(?,?)",
                                  gespraech, titel);
        !r)
        return std::unexpected(r.error());
    // The rowid belongs to the connection's latest insert, so no other insert may come between the
    // statement above and this call.
    return v.letzte_rowid();
}

Ergebnis<void> nachricht_zuordnen(store::Verbindung& v, std::int64_t nachricht, std::int64_t faden,
                                  double sicherheit) {
    // OR IGNORE leaves an existing assignment as it is: a message held with 0.6 stays at 0.6 when
    // 0.9 arrives. VALUES names no columns, so the binds follow the table's column order.
    return schreiben(aendern(v, "INSERT OR IGNORE INTO gedaechtnis_zuordnung VALUES(?,?,?)",
                             nachricht, faden, sicherheit));
}

Ergebnis<bool> fadentitel_vergeben(store::Verbindung& v, std::int64_t gespraech,
                                   std::string_view titel, std::int64_t ausser) {
    // Only the stored title is trimmed, so the caller passes `titel` without surrounding space; "
    // Reise " would not match a stored "Reise". For a rename, `ausser` is the thread's own id,
    // which keeps its present title from counting as taken.
    auto vorhanden = mit_art::erste_zeile(
        v,
        "SELECT EXISTS(SELECT 1 FROM gedaechtnis_faeden f JOIN gespraech_themen g ON "
        "g.gespraech=f.gespraech WHERE g.thema=(SELECT thema FROM gespraech_themen WHERE "
        "gespraech=?) AND lower(trim(f.titel))=lower(?) AND f.id!=?)",
        lies_flag, gespraech, titel, ausser);
    if (!vorhanden) return std::unexpected(vorhanden.error());
    // SELECT EXISTS yields one row in either case; the fallback only unwraps the optional.
    return vorhanden->value_or(false);
}

Ergebnis<void> faden_umbenennen(store::Verbindung& v, std::int64_t faden, std::string_view titel) {
    return schreiben(
        mit_art::aendern(v, "UPDATE gedaechtnis_faeden SET titel=? WHERE id=?", titel, faden));
}

// Names the thread row alone. Assignments and merges have their own deletes in zuordnung_loeschen
// and faden_alias_loeschen.
Ergebnis<void> faden_loeschen(store::Verbindung& v, std::int64_t faden) {
    return schreiben(mit_art::aendern(v, "DELETE FROM gedaechtnis_faeden WHERE id=?", faden));
}

Ergebnis<std::optional<std::int64_t>> erinnerung_faden_lesen(store::Verbindung& v,
                                                             std::int64_t erinnerung) {
    return mit_art::erste_zeile(v, "SELECT faden FROM gedaechtnis_erinnerungen WHERE id=?",
                                lies_i64, erinnerung);
}

Ergebnis<void> erinnerung_faden_setzen(store::Verbindung& v, std::int64_t erinnerung,
                                       std::int64_t faden) {
    return schreiben(mit_art::aendern(v, "UPDATE gedaechtnis_erinnerungen SET faden=? WHERE id=?",
                                      faden, erinnerung));
}

Ergebnis<void> belege_zuordnen(store::Verbindung& v, std::int64_t gespraech,
                               std::int64_t erinnerung, std::int64_t faden) {
    // The plain parameters are bound in the order they stand in the text: thread, entry, then the
    // conversation inside KELVO_BEREICH. All three are integers, so a swap would still compile.
    // Evidence of every version of the entry counts, not just the current one, and a message
    // already in the thread keeps its certainty instead of rising to 1.
    return schreiben(
        mit_art::aendern(v,
                         "INSERT OR IGNORE INTO gedaechtnis_zuordnung SELECT beleg,?,1.0 FROM "
                         "gedaechtnis_versionen WHERE erinnerung=? AND beleg IN (SELECT id FROM "
                         "nachrichten WHERE gespraech IN " KELVO_BEREICH ")",
                         faden, erinnerung, gespraech));
}

// Call this after erinnerung_faden_setzen has moved the entry. The NOT EXISTS does not exclude the
// entry itself, so while it still belongs to `alt` its own versions hold on to all its messages
// and nothing is deleted. Say entry 12 moved from thread 3 to 5 with evidence 40 and 41, and entry
// 14 of thread 3 also rests on 40: then 41 leaves thread 3 and 40 stays. `alt` is bound twice,
// first for the rows to delete and last for the entries that keep them.
Ergebnis<void> belege_loesen(store::Verbindung& v, std::int64_t gespraech, std::int64_t erinnerung,
                             std::int64_t alt) {
    return schreiben(mit_art::aendern(
        v,
        "DELETE FROM gedaechtnis_zuordnung WHERE faden=? AND nachricht IN (SELECT beleg FROM "
        "gedaechtnis_versionen WHERE erinnerung=?) AND nachricht IN (SELECT id FROM "
        "nachrichten WHERE gespraech IN " KELVO_BEREICH
        ") AND NOT EXISTS(SELECT 1 FROM gedaechtnis_versionen v JOIN gedaechtnis_erinnerungen "
        "e ON e.id=v.erinnerung WHERE v.beleg=gedaechtnis_zuordnung.nachricht AND e.faden=?)",
        alt, erinnerung, gespraech, alt));
}

Ergebnis<void> erinnerungen_umhaengen(store::Verbindung& v, std::int64_t gespraech,
                                      std::int64_t quelle, std::int64_t ziel) {
    // The target is bound before the source because SET comes first in the text, the reverse of
    // the parameter list.
    return schreiben(
        mit_art::aendern(v,
                         "UPDATE gedaechtnis_erinnerungen SET faden=? WHERE faden=? AND "
                         "gespraech IN " KELVO_BEREICH,
                         ziel, quelle, gespraech));
}

// Copies and leaves the source rows in place, so in a merge it has to run before
// zuordnung_loeschen empties the source. A message in both threads keeps the target's certainty:
// 0.9 at the source and 0.6 at the target leaves 0.6.
Ergebnis<void> zuordnung_uebernehmen(store::Verbindung& v, std::int64_t gespraech,
                                     std::int64_t quelle, std::int64_t ziel) {
    return schreiben(
        mit_art::aendern(v,
                         "INSERT OR IGNORE INTO gedaechtnis_zuordnung SELECT "
                         "nachricht,?,sicherheit FROM gedaechtnis_zuordnung WHERE faden=? "
                         "AND nachricht IN (SELECT id FROM nachrichten WHERE gespraech "
                         "IN " KELVO_BEREICH ")",
                         ziel, quelle, gespraech));
}

// Assignments of the thread to messages outside the topic remain.
Ergebnis<void> zuordnung_loeschen(store::Verbindung& v, std::int64_t gespraech,
                                  std::int64_t faden) {
    return schreiben(
        mit_art::aendern(v,
                         "DELETE FROM gedaechtnis_zuordnung WHERE faden=? AND nachricht IN "
                         "(SELECT id FROM nachrichten WHERE gespraech IN " KELVO_BEREICH ")",
                         faden, gespraech));
}

Ergebnis<void> zuordnung_eintragen(store::Verbindung& v, std::int64_t nachricht, std::int64_t faden,
                                   double sicherheit) {
    // Without OR IGNORE, a row that breaks a constraint of the table is an error here, unlike in
    // nachricht_zuordnen.
    return schreiben(mit_art::aendern(v, "INSERT INTO gedaechtnis_zuordnung VALUES(?,?,?)",
                                      nachricht, faden, sicherheit));
}

// From this row on faeden_laden leaves `quelle` out; faden_alias_loeschen lets it appear again
// unless it is also marked as removed.
Ergebnis<void> faden_alias_eintragen(store::Verbindung& v, std::int64_t quelle, std::int64_t ziel) {
    return schreiben(
        mit_art::aendern(v, "INSERT INTO gedaechtnis_faden_alias VALUES(?,?)", quelle, ziel));
}

Ergebnis<void> faden_alias_loeschen(store::Verbindung& v, std::int64_t quelle) {
    return schreiben(
        mit_art::aendern(v, "DELETE FROM gedaechtnis_faden_alias WHERE quelle=?", quelle));
}

// Includes removed and merged threads, unlike faeden_laden, and sets no order, so callers cannot
// rely on the sequence of the rows.
Ergebnis<std::vector<json>> fadenzeilen_des_themas(store::Verbindung& v, std::int64_t gespraech) {
    return mit_art::alle_zeilen(
        v,
        "SELECT f.id,f.gespraech,f.titel FROM gedaechtnis_faeden f JOIN gespraech_themen g ON "
        "g.gespraech=f.gespraech WHERE g.thema=(SELECT thema FROM gespraech_themen WHERE "
        "gespraech=?)",
        [](const Zeile& z) -> std::expected<json, StoreError> {
            auto id = z.i64(0);
            if (!id) return std::unexpected(id.error());
            auto g = z.i64(1);
            if (!g) return std::unexpected(g.error());
            auto titel = z.text(2);
            if (!titel) return std::unexpected(titel.error());
            return json::array({*id, *g, std::move(*titel)});
        },
        gespraech);
}

Ergebnis<std::vector<json>> zuordnungszeilen(store::Verbindung& v, std::int64_t gespraech,
                                             std::int64_t faden) {
    return mit_art::alle_zeilen(
        v,
        "SELECT nachricht,faden,sicherheit FROM gedaechtnis_zuordnung WHERE faden=? AND "
        "nachricht IN (SELECT id FROM nachrichten WHERE gespraech IN (SELECT gespraech FROM "
        "gespraech_themen WHERE thema=(SELECT thema FROM gespraech_themen WHERE "
        "gespraech=?)))",
        [](const Zeile& z) -> std::expected<json, StoreError> {
            auto n = z.i64(0);
            if (!n) return std::unexpected(n.error());
            auto f = z.i64(1);
            if (!f) return std::unexpected(f.error());
            // The certainty is a floating-point column, which is why this row has its own reader
            // instead of ganzzahlzeile.
            auto s = z.f64(2);
            if (!s) return std::unexpected(s.error());
            return json::array({*n, *f, *s});
        },
        faden, gespraech);
}

Ergebnis<std::vector<json>> erinnerungszeilen_des_fadens(store::Verbindung& v,
                                                         std::int64_t gespraech,
                                                         std::int64_t faden) {
    // The argument of ganzzahlzeile has to equal the number of selected columns, so change both
    // together.
    return mit_art::alle_zeilen(v,
                                "SELECT id,faden FROM gedaechtnis_erinnerungen WHERE faden=? AND "
                                "gespraech IN (SELECT gespraech FROM gespraech_themen WHERE "
                                "thema=(SELECT thema FROM gespraech_themen WHERE gespraech=?))",
                                ganzzahlzeile(2), faden, gespraech);
}

Ergebnis<std::vector<json>> aliaszeilen(store::Verbindung& v, std::int64_t faden) {
    // A thread that was not merged gives an empty list, not an error.
    return mit_art::alle_zeilen(v, "SELECT quelle,ziel FROM gedaechtnis_faden_alias WHERE quelle=?",
                                ganzzahlzeile(2), faden);
}

#undef KELVO_BEREICH

}  // namespace kelvo::kontext
