/*
 * Reads and writes the progress of jobs in the co-worker's database: their content and status, the
 * actions run for them, the plans and messages tied to them. Each function runs a single SQL
 * statement and keeps nothing in memory. Most are limited to the conversation in `db.gespraech`,
 * so that has to be set correctly beforehand; a row of another conversation is then treated like
 * one that does not exist. Database failures come back as the store's text.
 */
#include "mitarbeiter/speicher/arbeitsstand.hpp"

#include <utility>

namespace kelvo::mitarbeiter {

namespace {

// A row of werkzeug, status, ergebnis.
std::expected<Aktionsausgang, store::StoreError> ausgang_lesen(const store::Zeile& z) {
    // Columns are read by position, so both queries using this reader must select werkzeug,
    // status, ergebnis in this order. Only the result may be NULL, and it then stays an empty
    // optional.
    auto w = z.text(0);
    if (!w) return std::unexpected(std::move(w.error()));
    auto st = z.text(1);
    if (!st) return std::unexpected(std::move(st.error()));
    auto e = z.text_opt(2);
    if (!e) return std::unexpected(std::move(e.error()));
    return Aktionsausgang{std::move(*w), std::move(*st), std::move(*e)};
}

}  // namespace

Ergebnis<void> arbeitsinhalt_schreiben(MitarbeiterDb& db, std::int64_t arbeit,
                                       std::string_view inhalt) {
    // When no row matches, nothing is written and the call still succeeds, because the row count
    // is not looked at.
    auto r = db.verbindung.ausfuehren("UPDATE arbeit SET inhalt=? WHERE id=? AND gespraech=?",
                                      inhalt, arbeit, db.gespraech);
    if (!r) return std::unexpected(r.error().text());
    return {};
}

Ergebnis<std::string> auftragstext_laden(MitarbeiterDb& db, std::int64_t arbeit) {
    auto a = db.verbindung.vorbereiten(
        "SELECT coalesce(json_extract(inhalt,'$.text'),'') FROM arbeit WHERE id=?");
    if (!a) return std::unexpected(a.error().text());
    a->binden(arbeit);
    auto w = a->erste([](const store::Zeile& z) { return z.text_opt(0); });
    if (!w) return std::unexpected(w.error().text());
    // Two layers of optional: the outer is empty when there is no such job, the inner when the
    // column is NULL. Both become "", as does content without `text`. Content that is not valid
    // JSON makes json_extract fail and is reported as an error above.
    return w->value_or(std::nullopt).value_or(std::string());
}

Ergebnis<std::vector<Aktionsausgang>> aktionsausgaenge_laden(MitarbeiterDb& db,
                                                             std::int64_t arbeit) {
    // Ascending ids give a fixed order; a job without actions yields an empty list, not an error.
    auto a = db.verbindung.vorbereiten(
        "SELECT werkzeug,status,ergebnis FROM aktionen WHERE arbeit=? AND gespraech=? ORDER BY id");
    if (!a) return std::unexpected(a.error().text());
    a->binden(arbeit, db.gespraech);
    auto zeilen = a->alle(ausgang_lesen);
    if (!zeilen) return std::unexpected(zeilen.error().text());
    return std::move(*zeilen);
}

Ergebnis<std::optional<Aktionsausgang>> juengste_aktion_laden(MitarbeiterDb& db,
                                                              std::int64_t arbeit,
                                                              std::string_view werkzeug,
                                                              std::string_view argumente,
                                                              std::int64_t aktion) {
    // An action matches by the same argument text or by its id, in both cases only with the same
    // job and tool. The highest id wins: if action 4 is asked for and action 7 has the given
    // arguments, 7 is returned. Arguments are compared as stored text, not as parsed JSON.
    auto a = db.verbindung.vorbereiten(
        "SELECT werkzeug,status,ergebnis FROM aktionen WHERE arbeit=?1 AND gespraech=?2 AND "
        "werkzeug=?3 AND (argumente=?4 OR id=?5) ORDER BY id DESC LIMIT 1");
    if (!a) return std::unexpected(a.error().text());
    a->binden(arbeit, db.gespraech, werkzeug, argumente, aktion);
    auto z = a->erste(ausgang_lesen);
    if (!z) return std::unexpected(z.error().text());
    return std::move(*z);
}

// False also for an unknown id or one from another conversation, so false does not prove that the
// action exists and is still open.
Ergebnis<bool> aktion_erledigt(MitarbeiterDb& db, std::int64_t aktion) {
    return abfrage_wahr(db.verbindung,
                        "SELECT EXISTS(SELECT 1 FROM aktionen WHERE id=? AND gespraech=? "
                        "AND status='erledigt')",
                        aktion, db.gespraech);
}

Ergebnis<std::vector<std::int64_t>> arbeitsplaene_der_arbeit(MitarbeiterDb& db,
                                                             std::int64_t arbeit,
                                                             std::string_view planwerkzeug) {
    // A plan belongs to the job if one of its steps carries the job, or if a finished call of the
    // plan tool in this job returned its id: a result {"id":12} links plan 12. json_valid guards
    // json_extract, which would otherwise fail the whole query on a result that is not JSON. Plans
    // with an empty title are left out.
    auto a = db.verbindung.vorbereiten(
        "SELECT DISTINCT p.id FROM mitarbeiter_ablaeufe p WHERE p.gespraech=?1 AND p.titel!='' AND "
        "(EXISTS(SELECT 1 FROM mitarbeiter_schritte s WHERE s.ablauf=p.id AND s.arbeit=?2) OR "
        "EXISTS(SELECT 1 FROM aktionen a WHERE a.arbeit=?2 AND a.gespraech=?1 AND "
        "a.werkzeug=?3 AND a.status='erledigt' AND json_valid(a.ergebnis) AND "
        "json_extract(a.ergebnis,'$.id')=p.id)) ORDER BY p.id");
    if (!a) return std::unexpected(a.error().text());
    a->binden(db.gespraech, arbeit, planwerkzeug);
    auto plaene = a->alle([](const store::Zeile& z) { return z.i64(0); });
    if (!plaene) return std::unexpected(plaene.error().text());
    return std::move(*plaene);
}

// Every status counts, so an action that is waiting or has failed is enough. The job id alone
// selects the rows, without the conversation.
Ergebnis<bool> arbeit_hat_aktion(MitarbeiterDb& db, std::int64_t arbeit,
                                 std::string_view werkzeug) {
    return abfrage_wahr(db.verbindung,
                        "SELECT EXISTS(SELECT 1 FROM aktionen WHERE arbeit=? AND werkzeug=?)",
                        arbeit, werkzeug);
}

// Tests for the two closed states instead of listing the open ones, so a newly introduced status
// would count as open here.
Ergebnis<bool> chatarbeit_offen(MitarbeiterDb& db, std::int64_t arbeit) {
    return abfrage_wahr(db.verbindung,
                        "SELECT EXISTS(SELECT 1 FROM arbeit WHERE id=? AND gespraech=? AND "
                        "art='chat' AND status NOT IN ('abgebrochen','erledigt'))",
                        arbeit, db.gespraech);
}

// A missing `bereinigt` counts as 0, so the job stays active; JSON true is extracted as 1 and
// takes it out. Jobs in 'stage_wait' or 'freigabe' are not active in this sense, while 'fehler'
// is.
Ergebnis<bool> arbeit_aktiv(MitarbeiterDb& db, std::int64_t arbeit) {
    return abfrage_wahr(db.verbindung,
                        "SELECT EXISTS(SELECT 1 FROM arbeit WHERE id=? AND gespraech=? AND status IN "
                        "('wartet','laeuft','fehler') AND "
                        "coalesce(json_extract(inhalt,'$.bereinigt'),0)=0)",
                        arbeit, db.gespraech);
}

Ergebnis<void> arbeit_etappe_abwarten(MitarbeiterDb& db, std::int64_t arbeit,
                                      std::string_view inhalt) {
    // Status and content change in one statement, so the job is never stored as waiting with its
    // old content. The previous status is not checked.
    auto r = db.verbindung.ausfuehren(
        "UPDATE arbeit SET status='stage_wait',inhalt=? WHERE id=? AND gespraech=?", inhalt, arbeit,
        db.gespraech);
    if (!r) return std::unexpected(r.error().text());
    return {};
}

Ergebnis<bool> arbeit_beantwortet(MitarbeiterDb& db, std::int64_t arbeit) {
    return abfrage_wahr(db.verbindung,
                        "SELECT EXISTS(SELECT 1 FROM nachrichten WHERE arbeit=? AND "
                        "gespraech=? AND rolle='assistent')",
                        arbeit, db.gespraech);
}

// An archived conversation counts as busy even without jobs. The job asked about is excluded by
// its id, as it would otherwise block itself. Unlike in arbeit_aktiv, 'fehler' does not count: a
// failed job does not hold up the conversation.
Ergebnis<bool> gespraech_anderweitig_beschaeftigt(MitarbeiterDb& db, std::int64_t arbeit) {
    return abfrage_wahr(
        db.verbindung,
        "SELECT EXISTS(SELECT 1 FROM gespraeche WHERE id=?1 AND archiviert=1) OR EXISTS(SELECT 1 "
        "FROM arbeit WHERE gespraech=?1 AND id!=?2 AND status IN ('wartet','laeuft','rueckfrage',"
        "'stage_wait','freigabe','budget','pausiert'))",
        db.gespraech, arbeit);
}

// Looks across all jobs of the conversation, not just the current one.
Ergebnis<bool> aktion_wartet_auf_freigabe(MitarbeiterDb& db) {
    return abfrage_wahr(db.verbindung,
                        "SELECT EXISTS(SELECT 1 FROM aktionen WHERE gespraech=? AND "
                        "status='freigabe')",
                        db.gespraech);
}

Ergebnis<void> themenfrage_einfuegen(MitarbeiterDb& db, std::int64_t gespraech,
                                     std::int64_t arbeit, std::string_view text,
                                     std::int64_t jetzt) {
    // Check and insert are one statement, which keeps it to one 'thema' message per job and
    // conversation. A second call succeeds, inserts nothing and leaves the first text and time as
    // they were. ?3 and ?4 are each used twice, so four values are enough.
    auto r = db.verbindung.ausfuehren(
        "INSERT INTO nachrichten(rolle,text,zeit,gespraech,arbeit) SELECT 'thema',?1,?2,?3,?4 "
        "WHERE NOT EXISTS(SELECT 1 FROM nachrichten WHERE rolle='thema' AND gespraech=?3 AND "
        "arbeit=?4)",
        text, jetzt, gespraech, arbeit);
    if (!r) return std::unexpected(r.error().text());
    return {};
}

Ergebnis<void> rueckfrage_vermerken(MitarbeiterDb& db, std::int64_t nachricht,
                                    std::string_view bereich, std::int64_t jetzt) {
    // Inserts without looking for an existing entry; a constraint of the table that refuses the
    // row comes back as an error.
    auto r = db.verbindung.ausfuehren(
        "INSERT INTO rueckfragen_fragen(nachricht,bereich,gespraech,zeit) VALUES(?,?,?,?)",
        nachricht, bereich, db.gespraech, jetzt);
    if (!r) return std::unexpected(r.error().text());
    return {};
}

Ergebnis<bool> als_gesehen_merken(MitarbeiterDb& db, std::string_view art, std::string_view konto,
                                  std::string_view kennung) {
    // Relies on a uniqueness rule of the table: a known entry is ignored and changes 0 rows, a new
    // one changes 1. The values are given without column names, so the table must have exactly
    // these three columns in this order.
    auto r = db.verbindung.ausfuehren("INSERT OR IGNORE INTO gesehen VALUES (?,?,?)", art, konto,
                                      kennung);
    if (!r) return std::unexpected(r.error().text());
    // True means seen for the first time. Asking also records the entry, so a second call with the
    // same values answers false.
    return *r == 1;
}

}  // namespace kelvo::mitarbeiter
