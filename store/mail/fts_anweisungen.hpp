#pragma once

// The statements of the full-text search, in one place since the query and
// the rank selection share their columns and conditions, and the binding of
// their shared parameters. Only the search's own files include it.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "core/versuch.hpp"
#include "store/mail/fts_suche.hpp"
#include "store/mail/nachrichten.hpp"
#include "store/sqlite.hpp"

namespace kelvo::store::fts {

// The conditions ?1 to ?7 shared by search and count.
#define KELVO_SUCHE_QUELLE                                                                       \
    " FROM mail_fts JOIN messages m ON m.rowid = mail_fts.rowid LEFT JOIN folders f ON "         \
    "f.account = m.account AND f.id = m.folder WHERE mail_fts MATCH ?1 AND (?2 = '' OR "         \
    "m.account = ?2) AND (?3 = '' OR m.folder = ?3) AND COALESCE(f.role, 'other') NOT IN "       \
    "('trash', 'junk') AND (?4 IS NULL OR m.received_at >= ?4) AND (?5 IS NULL OR "              \
    "m.received_at <  ?5) AND (?6 = 0  OR m.has_attachments <> 0) AND (?7 = '' OR m.from_email " \
    "= ?7)"

#define KELVO_SUCHE_SPALTEN_MIT(AUSSCHNITT, RANG)                                         \
    "SELECT m.account AS konto, m.id AS id, m.folder AS ordner, COALESCE(f.name, '') AS " \
    "ordner_name, m.subject AS subject, m.from_name AS from_name, m.from_email AS "       \
    "from_email, m.received_at AS received_at, m.is_read AS is_read, " AUSSCHNITT         \
    " AS ausschnitt, " RANG                                                               \
    " AS rang, "                                                                          \
    "m.anlass_art AS anlass_art, m.anlass_start AS anlass_start, m.anlass_ende AS "       \
    "anlass_ende, m.anlass_ort AS anlass_ort, m.einladung_art AS einladung_art, "         \
    "m.einladung_zusage AS einladung_zusage, m.has_attachments AS hat_anhang"
#define KELVO_AUSSCHNITT_AUS(TABELLE) "snippet(" TABELLE ", -1, char(14), char(15), '…', 12)"
#define KELVO_AUSSCHNITT KELVO_AUSSCHNITT_AUS("mail_fts")
#define KELVO_SUCHE_SPALTEN \
    KELVO_SUCHE_SPALTEN_MIT(KELVO_AUSSCHNITT, "bm25(mail_fts, 10, 4, 4, 4, 1)")

inline constexpr std::string_view kSucheNachRang =
    "SELECT * FROM (" KELVO_SUCHE_SPALTEN KELVO_SUCHE_QUELLE
    " ORDER BY rang, m.received_at DESC, m.id LIMIT ?8) ORDER BY received_at DESC, id";
inline constexpr std::string_view kSucheNachDatum =
    "SELECT * FROM (" KELVO_SUCHE_SPALTEN KELVO_SUCHE_QUELLE
    " ORDER BY m.received_at DESC, m.id LIMIT ?8) ORDER BY received_at DESC, id";
inline constexpr std::string_view kSucheZaehlen = "SELECT COUNT(*)" KELVO_SUCHE_QUELLE;

// --- the same answers for many hits -------------------------------------------
//
// The statements above join every hit with its message before they rank, sort
// or count, and compute a snippet for each. Where a search has many hits the
// same answers come cheaper: hits of one account are counted and taken newest
// first along the account's page index (the full-text table only tells which
// rows match), the best by rank are taken from the full-text table's own
// ranking in growing slices until the slice provably holds them, and only the
// chosen rows get their snippet.

// Up to ?2 rows of the full-text match, to tell a small match from a large one.
inline constexpr std::string_view kTrefferProbe =
    "SELECT count(*) FROM (SELECT rowid FROM mail_fts WHERE mail_fts MATCH ?1 LIMIT ?2)";

#define KELVO_SUCHE_BEDINGUNGEN                                                             \
    "(?2 = '' OR m.account = ?2) AND (?3 = '' OR m.folder = ?3) AND COALESCE(f.role, "      \
    "'other') NOT IN ('trash', 'junk') AND (?4 IS NULL OR m.received_at >= ?4) AND (?5 IS " \
    "NULL OR m.received_at <  ?5) AND (?6 = 0  OR m.has_attachments <> 0) AND (?7 = '' OR " \
    "m.from_email = ?7)"

// The best ?8 rows by rank of the whole match, whether each meets the
// conditions, and the keys that order them.
inline constexpr std::string_view kRangAuswahl =
    "SELECT r.rowid, r.rang, m.received_at, m.id, m.rowid IS NOT NULL AND " KELVO_SUCHE_BEDINGUNGEN
    " FROM (SELECT rowid, bm25(mail_fts, 10, 4, 4, 4, 1) AS rang FROM mail_fts WHERE mail_fts "
    "MATCH ?1 ORDER BY rang LIMIT ?8) r LEFT JOIN messages m ON m.rowid = r.rowid LEFT JOIN "
    "folders f ON f.account = m.account AND f.id = m.folder";

// The chosen rows (?2, a JSON array of rowids) with snippet and rank, in one
// pass over the match: a prefix's merged postings are built once, and only
// the chosen rows get a snippet. The "+" keeps the rowids from becoming one
// lookup of the whole match each.
#define KELVO_TREFFER_ZEILEN(SPALTEN)                                                    \
    SPALTEN                                                                              \
    " FROM mail_fts JOIN messages m ON m.rowid = mail_fts.rowid LEFT JOIN folders f ON " \
    "f.account = m.account AND f.id = m.folder WHERE mail_fts MATCH ?1 AND "             \
    "+mail_fts.rowid IN (SELECT value FROM json_each(?2))"
inline constexpr std::string_view kTrefferZeilen = KELVO_TREFFER_ZEILEN(KELVO_SUCHE_SPALTEN);
// The same with the rank of kelvo_rang (fts_rang.cpp), given the match's size (?3).
inline constexpr std::string_view kTrefferZeilenGerankt = KELVO_TREFFER_ZEILEN(
    KELVO_SUCHE_SPALTEN_MIT(KELVO_AUSSCHNITT, "kelvo_rang(mail_fts, 10, 4, 4, 4, 1, NULL, 0, ?3)"));
// The messages' part of the hit rows (?1, a JSON array of rowids), with the
// rowid; snippet and rank come from the pass over the match.
inline constexpr std::string_view kNachrichtenZeilen =
    KELVO_SUCHE_SPALTEN_MIT("''", "0.0") ", m.rowid FROM messages m LEFT JOIN folders f ON "
    "f.account = m.account AND f.id = m.folder WHERE m.rowid IN (SELECT value FROM json_each(?1))";
// What orders hit rows of equal rank (newest, then id), for the same rowids: the best are chosen
// before their rows are read.
inline constexpr std::string_view kRangfolgeZeilen =
    "SELECT rowid, received_at, id FROM messages WHERE rowid IN (SELECT value FROM json_each(?1))";
#undef KELVO_TREFFER_ZEILEN

// --- searches without a condition on the rows ---------------------------------
//
// When only the scope limits a search, its hits are the rows of the match
// that lie in the scope's folders. They are read once, by one pass over the
// match beside the rowids of the scope's messages (or of all other messages,
// when those are fewer), and kept for the count or selection that follows.

// Every folder holding messages, its size and whether the scope (?1 account,
// ?2 folder) covers it.
inline constexpr std::string_view kBereichsordner =
    "SELECT b.account, b.folder, b.anzahl, (?1 = '' OR b.account = ?1) AND (?2 = '' OR "
    "b.folder = ?2) AND COALESCE(f.role, 'other') NOT IN ('trash', 'junk') FROM ordner_bestand b "
    "LEFT JOIN folders f ON f.account = b.account AND f.id = b.folder WHERE b.anzahl > 0";
inline constexpr std::string_view kOrdnerRowids =
    "SELECT rowid FROM messages INDEXED BY idx_messages_ordner_seite WHERE account = ?1 AND "
    "folder = ?2";
// The one pass over the match: kelvo_sammeln gathers its rows into ?2.
inline constexpr std::string_view kMatchSammeln =
    "SELECT count(*) FROM mail_fts WHERE mail_fts MATCH ?1 AND kelvo_sammeln(mail_fts, 10, 4, "
    "4, 4, 1, ?2)";
// The same for a Sammlung `auf_einmal`: its first row's call gathers them all.
inline constexpr std::string_view kPhraseSammeln =
    "SELECT kelvo_sammeln(mail_fts, 10, 4, 4, 4, 1, ?2) FROM mail_fts WHERE mail_fts MATCH ?1 "
    "LIMIT 1";
// A row's length per column, as FTS5 keeps it for bm25 (one varint each).
inline constexpr std::string_view kZeilenlaenge = "SELECT sz FROM mail_fts_docsize WHERE id = ?1";
// Every row's lengths in one pass, in rowid order, and the span of rowids.
inline constexpr std::string_view kAlleZeilenlaengen =
    "SELECT id, sz FROM mail_fts_docsize ORDER BY id";
inline constexpr std::string_view kZeilenspanne = "SELECT min(id), max(id) FROM mail_fts_docsize";
// Snippets of a few chosen rows without a pass over the whole match: a
// snippet depends only on the row's own text and the query's matches in it,
// so a small full-text table of the same columns and tokenizer, holding just
// those rows, gives the same snippet. It is used only while `mail_fts` is
// defined as below.
inline constexpr std::string_view kFtsDefinition =
    "CREATE VIRTUAL TABLE mail_fts USING fts5(subject, from_name, from_email, empfaenger_alle, "
    "body_text, content='inhalt', content_rowid='rowid', tokenize='unicode61 "
    "remove_diacritics 2', prefix='3')";
inline constexpr std::string_view kFtsDefinitionLesen =
    "SELECT sql FROM volltext.sqlite_schema WHERE type = 'table' AND name = 'mail_fts'";
// The small table keeps its text in a plain table of its own, so that it is
// emptied without reading that text again ('delete-all') and filled by
// indexing it once ('rebuild').
inline constexpr std::string_view kAusschnittText =
    "CREATE TABLE IF NOT EXISTS temp.kelvo_ausschnitt_text (subject, from_name, from_email, "
    "empfaenger_alle, body_text)";
inline constexpr std::string_view kAusschnittTabelle =
    "CREATE VIRTUAL TABLE IF NOT EXISTS temp.kelvo_ausschnitt USING fts5(subject, from_name, "
    "from_email, empfaenger_alle, body_text, content='kelvo_ausschnitt_text', tokenize='unicode61 "
    "remove_diacritics 2')";
inline constexpr std::string_view kAusschnittFuellen =
    "INSERT INTO temp.kelvo_ausschnitt_text (rowid, subject, from_name, from_email, "
    "empfaenger_alle, body_text) SELECT rowid, subject, from_name, from_email, empfaenger_alle, "
    "body_text FROM "
    "volltext.inhalt WHERE rowid IN (SELECT value FROM json_each(?1))";
// The bodies copied there, and those (?1, a JSON array) that stay out of its index: no token
// of theirs matches, and a snippet only ever comes from a column with a match.
inline constexpr std::string_view kAusschnittKoerper =
    "SELECT rowid, body_text FROM temp.kelvo_ausschnitt_text WHERE typeof(body_text) = 'text'";
inline constexpr std::string_view kAusschnittOhneKoerper =
    "UPDATE temp.kelvo_ausschnitt_text SET body_text = '' WHERE rowid IN (SELECT value FROM "
    "json_each(?1))";
inline constexpr std::string_view kAusschnittIndex =
    "INSERT INTO temp.kelvo_ausschnitt (kelvo_ausschnitt) VALUES ('rebuild')";
inline constexpr std::string_view kAusschnitte = "SELECT rowid, " KELVO_AUSSCHNITT_AUS(
    "kelvo_ausschnitt") " FROM temp.kelvo_ausschnitt WHERE kelvo_ausschnitt MATCH ?1";
// The same, and each row's matches gathered by kelvo_sammeln into ?2.
inline constexpr std::string_view kAusschnitteGesammelt =
    "SELECT rowid, " KELVO_AUSSCHNITT_AUS(
        "kelvo_ausschnitt") " FROM temp.kelvo_ausschnitt WHERE kelvo_ausschnitt MATCH ?1 AND "
                            "kelvo_sammeln(kelvo_ausschnitt, 10, 4, 4, 4, 1, ?2) = 0";
inline constexpr std::string_view kAusschnittLeeren =
    "INSERT INTO temp.kelvo_ausschnitt (kelvo_ausschnitt) VALUES ('delete-all')";
inline constexpr std::string_view kAusschnittTextLeeren = "DELETE FROM temp.kelvo_ausschnitt_text";
// The index's own tokens, one row per occurrence, read from a token on: the
// first row of a token is found without counting its occurrences.
inline constexpr std::string_view kWoerterTabelle =
    "CREATE VIRTUAL TABLE IF NOT EXISTS temp.kelvo_woerter USING fts5vocab(volltext, mail_fts, "
    "'instance')";
inline constexpr std::string_view kWortAb =
    "SELECT term FROM temp.kelvo_woerter WHERE term >= ?1 LIMIT 1";
// Which of the match's rows (?1, a JSON array) lie in the scope (?2 account,
// ?3 folder): for small matches, cheaper than listing the scope.
inline constexpr std::string_view kRowidsImBereich =
    "SELECT m.rowid FROM messages m LEFT JOIN folders f ON f.account = m.account AND f.id = "
    "m.folder WHERE m.rowid IN (SELECT value FROM json_each(?1)) AND (?2 = '' OR m.account = ?2) "
    "AND (?3 = '' OR m.folder = ?3) AND COALESCE(f.role, 'other') NOT IN ('trash', 'junk') ORDER "
    "BY m.rowid";
// The rows of the match that may be among the best ?3 of the scope's rows
// (?2), with rank and snippet; the others answer NULL (see kelvo_rang).
inline constexpr std::string_view kMatchRang =
    "SELECT rowid, kelvo_gewaehlt(mail_fts), " KELVO_AUSSCHNITT
    " FROM mail_fts WHERE mail_fts "
    "MATCH ?1 AND kelvo_rang(mail_fts, 10, 4, 4, 4, 1, ?2, ?3, ?4) IS NOT NULL";
// Messages in a scope (?1 account, ?2 folder; '' for any), from the kept folder counts.
inline constexpr std::string_view kBereichsgroesse =
    "SELECT COALESCE(SUM(anzahl), 0) FROM ordner_bestand WHERE (?1 = '' OR account = ?1) AND (?2 "
    "= '' OR folder = ?2)";
// The accounts that hold mail.
inline constexpr std::string_view kKontenMitPost =
    "SELECT DISTINCT account FROM ordner_bestand WHERE anzahl > 0";
inline constexpr std::string_view kSchluessel =
    "SELECT rowid, received_at, id FROM messages WHERE rowid IN (SELECT value FROM "
    "json_each(?1))";
// Newest first along the page indexes, and the same from before a second
// on (?2 or ?3), to continue a kept walk.
#define KELVO_NEUESTE_ENTLANG(INDEX, WO)                                         \
    "SELECT rowid, received_at, id FROM messages INDEXED BY " INDEX " WHERE " WO \
    " ORDER BY " KELVO_NEUESTE_ZUERST
inline constexpr std::string_view kKontoNeueste =
    KELVO_NEUESTE_ENTLANG("idx_messages_konto_seite", "account = ?1");
inline constexpr std::string_view kOrdnerNeueste =
    KELVO_NEUESTE_ENTLANG("idx_messages_ordner_seite", "account = ?1 AND folder = ?2");
inline constexpr std::string_view kKontoVorher =
    KELVO_NEUESTE_ENTLANG("idx_messages_konto_seite", "account = ?1 AND received_at < ?2");
inline constexpr std::string_view kOrdnerVorher = KELVO_NEUESTE_ENTLANG(
    "idx_messages_ordner_seite", "account = ?1 AND folder = ?2 AND received_at < ?3");
#undef KELVO_NEUESTE_ENTLANG
// An account's messages in id order (its primary key), for the ties of one
// arrival second, which the page indexes give in another order.
inline constexpr std::string_view kKontoNachKennung =
    "SELECT rowid, received_at, id FROM messages WHERE account = ?1 ORDER BY id";

// The hits of one account (and folder) along its page index; the index
// carries account, folder, received_at and id, so only the matching rows of
// the other filters are read from the table.
#define KELVO_SUCHE_IM_KONTO(INDEX, ORDNER)                                                      \
    " FROM messages m INDEXED BY " INDEX " WHERE m.account = ?2" ORDNER                          \
    " AND +m.rowid IN (SELECT rowid FROM mail_fts WHERE mail_fts MATCH ?1) AND m.folder NOT IN " \
    "(SELECT id FROM folders WHERE account = ?2 AND role IN ('trash', 'junk')) AND (?4 IS NULL " \
    "OR m.received_at >= ?4) AND (?5 IS NULL OR m.received_at <  ?5) AND (?6 = 0  OR "           \
    "m.has_attachments <> 0) AND (?7 = '' OR m.from_email = ?7)"
#define KELVO_IM_KONTO KELVO_SUCHE_IM_KONTO("idx_messages_konto_seite", " AND ?3 = ''")
#define KELVO_IM_ORDNER KELVO_SUCHE_IM_KONTO("idx_messages_ordner_seite", " AND m.folder = ?3")

inline constexpr std::string_view kKontoZaehlen = "SELECT count(*)" KELVO_IM_KONTO;
inline constexpr std::string_view kOrdnerZaehlen = "SELECT count(*)" KELVO_IM_ORDNER;
inline constexpr std::string_view kKontoNachDatum =
    "SELECT m.rowid" KELVO_IM_KONTO " ORDER BY m.received_at DESC, m.id LIMIT ?8";
inline constexpr std::string_view kOrdnerNachDatum =
    "SELECT m.rowid" KELVO_IM_ORDNER " ORDER BY m.received_at DESC, m.id LIMIT ?8";

#undef KELVO_IM_ORDNER
#undef KELVO_IM_KONTO
#undef KELVO_SUCHE_IM_KONTO
#undef KELVO_SUCHE_BEDINGUNGEN
#undef KELVO_SUCHE_SPALTEN
#undef KELVO_SUCHE_SPALTEN_MIT
#undef KELVO_AUSSCHNITT
#undef KELVO_AUSSCHNITT_AUS
#undef KELVO_SUCHE_QUELLE

template <class... Rest>
Anweisung& bedingungen_binden(Anweisung& a, const std::string& ausdruck, const Suchbereich& bereich,
                              const Suchfilter& filter, const Rest&... rest) {
    return a.binden(ausdruck, bereich.konto, bereich.ordner, filter.von_ms, filter.bis_ms,
                    filter.nur_anhang, filter.von_adresse, rest...);
}

// Messages in the search's scope, from the kept folder counts.
inline std::expected<std::int64_t, StoreError> bereichsgroesse(Store& store,
                                                               const Suchbereich& bereich) {
    KELVO_VERSUCH(auto a, store.db().vorbereiten(kBereichsgroesse));
    KELVO_VERSUCH(auto n, a.binden(bereich.konto, bereich.ordner).erste([](const Zeile& z) {
        return z.i64(0);
    }));
    return n.value_or(0);
}

inline std::string rowid_liste(const std::vector<std::int64_t>& rowids) {
    std::string liste = "[";
    for (const auto rowid : rowids) {
        if (liste.size() > 1) liste += ',';
        liste += std::to_string(rowid);
    }
    liste += ']';
    return liste;
}

}  // namespace kelvo::store::fts
