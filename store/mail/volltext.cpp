#include "store/mail/volltext.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <queue>

#include "core/text.hpp"
#include "core/utf8.hpp"
#include "core/versuch.hpp"
#include "store/mail/nachrichten.hpp"

namespace kelvo::store {

namespace {

// The conditions ?1 to ?7 shared by search and count.
#define KELVO_SUCHE_QUELLE                                                                       \
    " FROM mail_fts JOIN messages m ON m.rowid = mail_fts.rowid LEFT JOIN folders f ON "         \
    "f.account = m.account AND f.id = m.folder WHERE mail_fts MATCH ?1 AND (?2 = '' OR "         \
    "m.account = ?2) AND (?3 = '' OR m.folder = ?3) AND COALESCE(f.role, 'other') NOT IN "       \
    "('trash', 'junk') AND (?4 IS NULL OR m.received_at >= ?4) AND (?5 IS NULL OR "              \
    "m.received_at <  ?5) AND (?6 = 0  OR m.has_attachments <> 0) AND (?7 = '' OR m.from_email " \
    "= ?7)"

#define KELVO_SUCHE_SPALTEN_MIT(AUSSCHNITT, RANG)                                            \
    "SELECT m.account AS konto, m.id AS id, m.folder AS ordner, COALESCE(f.name, '') AS "    \
    "ordner_name, m.subject AS subject, m.from_name AS from_name, m.from_email AS "          \
    "from_email, m.received_at AS received_at, m.is_read AS is_read, " AUSSCHNITT            \
    " AS ausschnitt, " RANG " AS rang, "                                                     \
    "m.anlass_art AS anlass_art, m.anlass_start AS anlass_start, m.anlass_ende AS "          \
    "anlass_ende, m.anlass_ort AS anlass_ort, m.einladung_art AS einladung_art, "            \
    "m.einladung_zusage AS einladung_zusage, m.has_attachments AS hat_anhang"
#define KELVO_AUSSCHNITT_AUS(TABELLE) "snippet(" TABELLE ", -1, char(14), char(15), '…', 12)"
#define KELVO_AUSSCHNITT KELVO_AUSSCHNITT_AUS("mail_fts")
#define KELVO_SUCHE_SPALTEN \
    KELVO_SUCHE_SPALTEN_MIT(KELVO_AUSSCHNITT, "bm25(mail_fts, 10, 4, 4, 4, 1)")

constexpr std::string_view kSucheNachRang =
    "SELECT * FROM (" KELVO_SUCHE_SPALTEN KELVO_SUCHE_QUELLE
    " ORDER BY rang, m.received_at DESC, m.id LIMIT ?8) ORDER BY received_at DESC, id";
constexpr std::string_view kSucheNachDatum =
    "SELECT * FROM (" KELVO_SUCHE_SPALTEN KELVO_SUCHE_QUELLE
    " ORDER BY m.received_at DESC, m.id LIMIT ?8) ORDER BY received_at DESC, id";
constexpr std::string_view kSucheZaehlen = "SELECT COUNT(*)" KELVO_SUCHE_QUELLE;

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
constexpr std::string_view kTrefferProbe =
    "SELECT count(*) FROM (SELECT rowid FROM mail_fts WHERE mail_fts MATCH ?1 LIMIT ?2)";

#define KELVO_SUCHE_BEDINGUNGEN                                                             \
    "(?2 = '' OR m.account = ?2) AND (?3 = '' OR m.folder = ?3) AND COALESCE(f.role, "    \
    "'other') NOT IN ('trash', 'junk') AND (?4 IS NULL OR m.received_at >= ?4) AND (?5 IS " \
    "NULL OR m.received_at <  ?5) AND (?6 = 0  OR m.has_attachments <> 0) AND (?7 = '' OR " \
    "m.from_email = ?7)"

// The best ?8 rows by rank of the whole match, whether each meets the
// conditions, and the keys that order them.
constexpr std::string_view kRangAuswahl =
    "SELECT r.rowid, r.rang, m.received_at, m.id, m.rowid IS NOT NULL AND " KELVO_SUCHE_BEDINGUNGEN
    " FROM (SELECT rowid, bm25(mail_fts, 10, 4, 4, 4, 1) AS rang FROM mail_fts WHERE mail_fts "
    "MATCH ?1 ORDER BY rang LIMIT ?8) r LEFT JOIN messages m ON m.rowid = r.rowid LEFT JOIN "
    "folders f ON f.account = m.account AND f.id = m.folder";

// The chosen rows (?2, a JSON array of rowids) with snippet and rank, in one
// pass over the match: a prefix's merged postings are built once, and only
// the chosen rows get a snippet. The "+" keeps the rowids from becoming one
// lookup of the whole match each.
#define KELVO_TREFFER_ZEILEN(SPALTEN)                                                            \
    SPALTEN " FROM mail_fts JOIN messages m ON m.rowid = mail_fts.rowid LEFT JOIN folders f ON " \
            "f.account = m.account AND f.id = m.folder WHERE mail_fts MATCH ?1 AND "             \
            "+mail_fts.rowid IN (SELECT value FROM json_each(?2))"
constexpr std::string_view kTrefferZeilen = KELVO_TREFFER_ZEILEN(KELVO_SUCHE_SPALTEN);
// The same with the rank of kelvo_rang (below), given the match's size (?3).
constexpr std::string_view kTrefferZeilenGerankt = KELVO_TREFFER_ZEILEN(KELVO_SUCHE_SPALTEN_MIT(
    KELVO_AUSSCHNITT, "kelvo_rang(mail_fts, 10, 4, 4, 4, 1, NULL, 0, ?3)"));
// The messages' part of the hit rows (?1, a JSON array of rowids), with the
// rowid; snippet and rank come from the pass over the match.
constexpr std::string_view kNachrichtenZeilen =
    KELVO_SUCHE_SPALTEN_MIT("''", "0.0") ", m.rowid FROM messages m LEFT JOIN folders f ON "
    "f.account = m.account AND f.id = m.folder WHERE m.rowid IN (SELECT value FROM json_each(?1))";
#undef KELVO_TREFFER_ZEILEN

// --- searches without a condition on the rows ---------------------------------
//
// When only the scope limits a search, its hits are the rows of the match
// that lie in the scope's folders. They are read once, by one pass over the
// match beside the rowids of the scope's messages (or of all other messages,
// when those are fewer), and kept for the count or selection that follows.

// Every folder holding messages, its size and whether the scope (?1 account,
// ?2 folder) covers it.
constexpr std::string_view kBereichsordner =
    "SELECT b.account, b.folder, b.anzahl, (?1 = '' OR b.account = ?1) AND (?2 = '' OR "
    "b.folder = ?2) AND COALESCE(f.role, 'other') NOT IN ('trash', 'junk') FROM ordner_bestand b "
    "LEFT JOIN folders f ON f.account = b.account AND f.id = b.folder WHERE b.anzahl > 0";
constexpr std::string_view kOrdnerRowids =
    "SELECT rowid FROM messages INDEXED BY idx_messages_ordner_seite WHERE account = ?1 AND "
    "folder = ?2";
// The one pass over the match: kelvo_sammeln gathers its rows into ?2.
constexpr std::string_view kMatchSammeln =
    "SELECT count(*) FROM mail_fts WHERE mail_fts MATCH ?1 AND kelvo_sammeln(mail_fts, 10, 4, "
    "4, 4, 1, ?2)";
// A row's length per column, as FTS5 keeps it for bm25 (one varint each).
constexpr std::string_view kZeilenlaenge = "SELECT sz FROM mail_fts_docsize WHERE id = ?1";
// Snippets of a few chosen rows without a pass over the whole match: a
// snippet depends only on the row's own text and the query's matches in it,
// so a small full-text table of the same columns and tokenizer, holding just
// those rows, gives the same snippet. It is used only while `mail_fts` is
// defined as below.
constexpr std::string_view kVolltextDefinition =
    "CREATE VIRTUAL TABLE mail_fts USING fts5(subject, from_name, from_email, empfaenger, "
    "body_text, content='messages', content_rowid='rowid', tokenize='unicode61 "
    "remove_diacritics 2')";
constexpr std::string_view kVolltextDefinitionLesen =
    "SELECT sql FROM sqlite_schema WHERE type = 'table' AND name = 'mail_fts'";
constexpr std::string_view kAusschnittTabelle =
    "CREATE VIRTUAL TABLE IF NOT EXISTS temp.kelvo_ausschnitt USING fts5(subject, from_name, "
    "from_email, empfaenger, body_text, tokenize='unicode61 remove_diacritics 2')";
constexpr std::string_view kAusschnittFuellen =
    "INSERT INTO temp.kelvo_ausschnitt (rowid, subject, from_name, from_email, empfaenger, "
    "body_text) SELECT rowid, subject, from_name, from_email, empfaenger, body_text FROM "
    "messages WHERE rowid IN (SELECT value FROM json_each(?1))";
constexpr std::string_view kAusschnitte =
    "SELECT rowid, " KELVO_AUSSCHNITT_AUS("kelvo_ausschnitt")
    " FROM temp.kelvo_ausschnitt WHERE kelvo_ausschnitt MATCH ?1";
constexpr std::string_view kAusschnittLeeren = "DELETE FROM temp.kelvo_ausschnitt";
// Up to this many rows a second pass over the match costs less than that table.
constexpr std::int64_t kKleinerMatch = 512;
// Which of the match's rows (?1, a JSON array) lie in the scope (?2 account,
// ?3 folder): for small matches, cheaper than listing the scope.
constexpr std::string_view kRowidsImBereich =
    "SELECT m.rowid FROM messages m LEFT JOIN folders f ON f.account = m.account AND f.id = "
    "m.folder WHERE m.rowid IN (SELECT value FROM json_each(?1)) AND (?2 = '' OR m.account = ?2) "
    "AND (?3 = '' OR m.folder = ?3) AND COALESCE(f.role, 'other') NOT IN ('trash', 'junk') ORDER "
    "BY m.rowid";
// The rows of the match that may be among the best ?3 of the scope's rows
// (?2), with rank and snippet; the others answer NULL (see kelvo_rang).
constexpr std::string_view kMatchRang =
    "SELECT rowid, kelvo_gewaehlt(mail_fts), " KELVO_AUSSCHNITT " FROM mail_fts WHERE mail_fts "
    "MATCH ?1 AND kelvo_rang(mail_fts, 10, 4, 4, 4, 1, ?2, ?3, ?4) IS NOT NULL";
constexpr std::string_view kSchluessel =
    "SELECT rowid, received_at, id FROM messages WHERE rowid IN (SELECT value FROM "
    "json_each(?1))";
// Newest first along the page indexes.
constexpr std::string_view kKontoNeueste =
    "SELECT rowid, received_at, id FROM messages INDEXED BY idx_messages_konto_seite WHERE "
    "account = ?1 ORDER BY received_at DESC, id DESC";
constexpr std::string_view kOrdnerNeueste =
    "SELECT rowid, received_at, id FROM messages INDEXED BY idx_messages_ordner_seite WHERE "
    "account = ?1 AND folder = ?2 ORDER BY received_at DESC, id DESC";

// The hits of one account (and folder) along its page index; the index
// carries account, folder, received_at and id, so only the matching rows of
// the other filters are read from the table.
#define KELVO_SUCHE_IM_KONTO(INDEX, ORDNER)                                                       \
    " FROM messages m INDEXED BY " INDEX " WHERE m.account = ?2" ORDNER                           \
    " AND +m.rowid IN (SELECT rowid FROM mail_fts WHERE mail_fts MATCH ?1) AND m.folder NOT IN " \
    "(SELECT id FROM folders WHERE account = ?2 AND role IN ('trash', 'junk')) AND (?4 IS NULL "  \
    "OR m.received_at >= ?4) AND (?5 IS NULL OR m.received_at <  ?5) AND (?6 = 0  OR "           \
    "m.has_attachments <> 0) AND (?7 = '' OR m.from_email = ?7)"
#define KELVO_IM_KONTO KELVO_SUCHE_IM_KONTO("idx_messages_konto_seite", " AND ?3 = ''")
#define KELVO_IM_ORDNER KELVO_SUCHE_IM_KONTO("idx_messages_ordner_seite", " AND m.folder = ?3")

constexpr std::string_view kKontoZaehlen = "SELECT count(*)" KELVO_IM_KONTO;
constexpr std::string_view kOrdnerZaehlen = "SELECT count(*)" KELVO_IM_ORDNER;
constexpr std::string_view kKontoNachDatum =
    "SELECT m.rowid" KELVO_IM_KONTO " ORDER BY m.received_at DESC, m.id LIMIT ?8";
constexpr std::string_view kOrdnerNachDatum =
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

constexpr std::string_view kMarkeLesen =
    "SELECT COALESCE((SELECT CAST(value AS INTEGER) FROM meta WHERE key = 'volltext_aufbau'), 0)";

// --- bm25 where it can matter -------------------------------------------------
//
// kelvo_rang(mail_fts, w0, …, w4, menge, limit, treffer) answers exactly what
// bm25(mail_fts, w0, …, w4) answers (the same operations in the same order),
// or NULL for a row that cannot be chosen:
//   - menge: the rowids in the scope as a BLOB of ascending 64-bit integers
//     (NULL: every row); other rows answer NULL;
//   - limit > 0: a row whose score cannot reach the limit-th best of the
//     rows before it answers NULL. That is judged from a bound that takes
//     each column with a match to end at its last match, so most rows never
//     have their length read;
//   - treffer >= 0: for a query of one phrase, the number of rows matching
//     it, which bm25 otherwise counts in a pass of its own over the match.

constexpr int kRangSpalten = 5;

// What kelvo_rang answered for the row it saw last, so that
// kelvo_gewaehlt(mail_fts) can give it in the same row: kelvo_rang filters
// in WHERE, so only the rows it keeps make a result row and a snippet.
// One per connection.
struct Rangentscheid {
    std::int64_t rowid = 0;
    bool gewaehlt = false;
    double rang = 0;
};

struct Rangdaten {
    bool fehler = false;
    double avgdl = 0;
    std::vector<double> gewicht;
    std::vector<double> idf;
    std::vector<double> freq;
    bool alle_zeilen = true;
    std::vector<std::int64_t> menge;
    // The match comes in ascending rowid order: the set is walked alongside.
    std::size_t naechste = 0;
    std::int64_t zuletzt = 0;
    std::size_t limit = 0;
    std::priority_queue<double, std::vector<double>, std::greater<>> beste;  // worst on top
};

int zeile_zaehlen(const Fts5ExtensionApi*, Fts5Context*, void* n) {
    ++*static_cast<std::int64_t*>(n);
    return SQLITE_OK;
}

int rangdaten_lesen(const Fts5ExtensionApi* api, Fts5Context* fts, sqlite3_value** werte,
                    Rangdaten& d) {
    for (int i = 0; i < kRangSpalten; ++i) d.gewicht.push_back(sqlite3_value_double(werte[i]));
    if (sqlite3_value_type(werte[kRangSpalten]) != SQLITE_NULL) {
        d.alle_zeilen = false;
        const auto bytes = static_cast<std::size_t>(sqlite3_value_bytes(werte[kRangSpalten]));
        d.menge.resize(bytes / sizeof(std::int64_t));
        if (!d.menge.empty())
            std::memcpy(d.menge.data(), sqlite3_value_blob(werte[kRangSpalten]),
                        d.menge.size() * sizeof(std::int64_t));
    }
    d.limit = static_cast<std::size_t>(std::max<sqlite3_int64>(0, sqlite3_value_int64(werte[kRangSpalten + 1])));
    const auto treffer = sqlite3_value_int64(werte[kRangSpalten + 2]);
    // As bm25 computes them.
    sqlite3_int64 zeilen = 0;
    sqlite3_int64 token = 0;
    if (int rc = api->xRowCount(fts, &zeilen); rc != SQLITE_OK) return rc;
    if (int rc = api->xColumnTotalSize(fts, -1, &token); rc != SQLITE_OK) return rc;
    d.avgdl = static_cast<double>(token) / static_cast<double>(zeilen);
    const int phrasen = api->xPhraseCount(fts);
    for (int i = 0; i < phrasen; ++i) {
        sqlite3_int64 n = 0;
        if (phrasen == 1 && treffer >= 0) {
            n = treffer;
        } else if (int rc = api->xQueryPhrase(fts, i, &n, zeile_zaehlen); rc != SQLITE_OK) {
            return rc;
        }
        double idf = std::log((zeilen - n + 0.5) / (n + 0.5));
        if (idf <= 0.0) idf = 1e-6;
        d.idf.push_back(idf);
    }
    d.freq.resize(static_cast<std::size_t>(phrasen));
    return SQLITE_OK;
}

// The row's weighted count of matched tokens per phrase, added in bm25's
// order, and a length the row has at least: in each column with a match,
// the position after its last match.
int haeufigkeit_lesen(const Fts5ExtensionApi* api, Fts5Context* fts,
                      const std::vector<double>& gewicht, std::vector<double>& freq,
                      int& mindestlaenge) {
    mindestlaenge = 0;
    std::array<int, kRangSpalten> ende{};
    // A phrase's matches come in the order bm25 adds them (xInst lists the
    // same matches, by position).
    for (std::size_t p = 0; p < freq.size(); ++p) {
        double f = 0.0;
        Fts5PhraseIter it;
        int spalte = 0;
        int ort = 0;
        if (int rc = api->xPhraseFirst(fts, static_cast<int>(p), &it, &spalte, &ort);
            rc != SQLITE_OK)
            return rc;
        for (; spalte >= 0; api->xPhraseNext(fts, &it, &spalte, &ort)) {
            const auto s = static_cast<std::size_t>(spalte);
            f += spalte < kRangSpalten ? gewicht[s] : 1.0;
            if (spalte < kRangSpalten) ende[s] = std::max(ende[s], ort + 1);
        }
        freq[p] = f;
    }
    for (const int e : ende) mindestlaenge += e;
    return SQLITE_OK;
}

double bm25_wert(const Rangdaten& d, double D) {
    const double k1 = 1.2;
    const double b = 0.75;
    double score = 0.0;
    for (std::size_t i = 0; i < d.idf.size(); ++i) {
        score += d.idf[i] * ((d.freq[i] * (k1 + 1.0)) / (d.freq[i] + k1 * (1 - b + b * D / d.avgdl)));
    }
    return score;
}

void rang_funktion(const Fts5ExtensionApi* api, Fts5Context* fts, sqlite3_context* ctx, int n,
                   sqlite3_value** werte) {
    if (n != kRangSpalten + 3) {
        sqlite3_result_error(ctx, "kelvo_rang: falsche Zahl von Argumenten", -1);
        return;
    }
    auto* entscheid = static_cast<Rangentscheid*>(api->xUserData(fts));
    entscheid->rowid = api->xRowid(fts);
    entscheid->gewaehlt = false;
    auto* d = static_cast<Rangdaten*>(api->xGetAuxdata(fts, 0));
    if (d == nullptr) {
        d = new Rangdaten;
        if (int rc = api->xSetAuxdata(fts, d, [](void* p) { delete static_cast<Rangdaten*>(p); });
            rc != SQLITE_OK) {
            delete d;
            sqlite3_result_error_code(ctx, rc);
            return;
        }
        if (int rc = rangdaten_lesen(api, fts, werte, *d); rc != SQLITE_OK) {
            d->fehler = true;
            sqlite3_result_error_code(ctx, rc);
            return;
        }
    }
    if (d->fehler) {
        sqlite3_result_error_code(ctx, SQLITE_ERROR);
        return;
    }
    if (!d->alle_zeilen) {
        const auto rowid = api->xRowid(fts);
        const auto& m = d->menge;
        if (rowid < d->zuletzt)
            d->naechste = static_cast<std::size_t>(std::lower_bound(m.begin(), m.end(), rowid) -
                                                   m.begin());
        d->zuletzt = rowid;
        while (d->naechste < m.size() && m[d->naechste] < rowid) ++d->naechste;
        if (d->naechste == m.size() || m[d->naechste] != rowid) {
            sqlite3_result_null(ctx);
            return;
        }
    }
    int mindestlaenge = 0;
    if (int rc = haeufigkeit_lesen(api, fts, d->gewicht, d->freq, mindestlaenge); rc != SQLITE_OK) {
        sqlite3_result_error_code(ctx, rc);
        return;
    }
    // Rounding is monotonic, so the bound computed for fewer tokens is never
    // below the score computed for the row's own length.
    const bool voll = d->limit > 0 && d->beste.size() >= d->limit;
    if (voll && bm25_wert(*d, static_cast<double>(mindestlaenge)) < d->beste.top()) {
        sqlite3_result_null(ctx);
        return;
    }
    int token = 0;
    if (int rc = api->xColumnSize(fts, -1, &token); rc != SQLITE_OK) {
        sqlite3_result_error_code(ctx, rc);
        return;
    }
    const double score = bm25_wert(*d, static_cast<double>(token));
    if (d->limit > 0) {
        if (!voll) {
            d->beste.push(score);
        } else if (score < d->beste.top()) {
            sqlite3_result_null(ctx);
            return;
        } else if (score > d->beste.top()) {
            d->beste.pop();
            d->beste.push(score);
        }
    }
    entscheid->gewaehlt = true;
    entscheid->rang = -1.0 * score;
    sqlite3_result_double(ctx, entscheid->rang);
}

void gewaehlt_funktion(const Fts5ExtensionApi* api, Fts5Context* fts, sqlite3_context* ctx, int,
                       sqlite3_value**) {
    const auto* entscheid = static_cast<const Rangentscheid*>(api->xUserData(fts));
    if (entscheid->gewaehlt && entscheid->rowid == api->xRowid(fts))
        sqlite3_result_double(ctx, entscheid->rang);
    else
        sqlite3_result_null(ctx);
}

// kelvo_sammeln(mail_fts, w0, …, w4, ziel) gathers every row of the match
// into `ziel` (a Sammlung bound as a pointer) and answers 0, so a statement
// that filters with it makes its one pass over the match without result
// rows. For a query of one phrase it also keeps what bm25 needs of the row
// but its length: then the rank of any hit can be computed later without
// merging the match's postings again.
constexpr const char* kSammlungArt = "kelvo_sammlung";

struct Sammlung {
    bool begonnen = false;
    bool eine_phrase = false;
    std::vector<double> gewicht;
    std::vector<double> freq;
    std::vector<std::int64_t> rowids;
    std::vector<double> haeufigkeit;
    std::vector<std::int32_t> mindestlaenge;
    std::int64_t zeilen = 0;
    double avgdl = 0;
};

void sammel_funktion(const Fts5ExtensionApi* api, Fts5Context* fts, sqlite3_context* ctx, int n,
                     sqlite3_value** werte) {
    if (n != kRangSpalten + 1) {
        sqlite3_result_error(ctx, "kelvo_sammeln: falsche Zahl von Argumenten", -1);
        return;
    }
    auto* s = static_cast<Sammlung*>(sqlite3_value_pointer(werte[kRangSpalten], kSammlungArt));
    if (s == nullptr) {
        sqlite3_result_error(ctx, "kelvo_sammeln: kein Ziel", -1);
        return;
    }
    if (!s->begonnen) {
        s->begonnen = true;
        s->eine_phrase = api->xPhraseCount(fts) == 1;
        for (int i = 0; i < kRangSpalten; ++i) s->gewicht.push_back(sqlite3_value_double(werte[i]));
        s->freq.resize(static_cast<std::size_t>(api->xPhraseCount(fts)));
        if (s->eine_phrase) {
            // As bm25 computes them.
            sqlite3_int64 zeilen = 0;
            sqlite3_int64 token = 0;
            int rc = api->xRowCount(fts, &zeilen);
            if (rc == SQLITE_OK) rc = api->xColumnTotalSize(fts, -1, &token);
            if (rc != SQLITE_OK) {
                sqlite3_result_error_code(ctx, rc);
                return;
            }
            s->zeilen = zeilen;
            s->avgdl = static_cast<double>(token) / static_cast<double>(zeilen);
        }
    }
    s->rowids.push_back(api->xRowid(fts));
    if (s->eine_phrase) {
        int mindestlaenge = 0;
        if (int rc = haeufigkeit_lesen(api, fts, s->gewicht, s->freq, mindestlaenge);
            rc != SQLITE_OK) {
            sqlite3_result_error_code(ctx, rc);
            return;
        }
        s->haeufigkeit.push_back(s->freq[0]);
        s->mindestlaenge.push_back(mindestlaenge);
    }
    sqlite3_result_int(ctx, 0);
}

std::optional<std::string> suchausdruck(std::string_view text, bool nur_betreff) {
    auto ausdruck = mail_fts_ausdruck(text);
    if (ausdruck && nur_betreff) return "subject:(" + *ausdruck + ")";
    return ausdruck;
}

}  // namespace

std::string_view detail::mail_suche_sql(bool nach_datum) {
    return nach_datum ? kSucheNachDatum : kSucheNachRang;
}

std::expected<void, StoreError> detail::volltext_funktionen_anmelden(Verbindung& v) {
    fts5_api* api = v.fts5();
    if (api == nullptr || api->iVersion < 2)
        return std::unexpected(StoreError::db("SQLite ohne FTS5"));
    auto entscheid = std::make_unique<Rangentscheid>();
    // The connection deletes it with kelvo_rang; kelvo_gewaehlt is dropped with it.
    if (int rc = api->xCreateFunction(api, "kelvo_rang", entscheid.get(), rang_funktion,
                                      [](void* p) { delete static_cast<Rangentscheid*>(p); });
        rc != SQLITE_OK)
        return std::unexpected(StoreError::db("kelvo_rang nicht angemeldet", rc));
    auto* geteilt = entscheid.release();
    if (int rc = api->xCreateFunction(api, "kelvo_gewaehlt", geteilt, gewaehlt_funktion, nullptr);
        rc != SQLITE_OK)
        return std::unexpected(StoreError::db("kelvo_gewaehlt nicht angemeldet", rc));
    if (int rc = api->xCreateFunction(api, "kelvo_sammeln", nullptr, sammel_funktion, nullptr);
        rc != SQLITE_OK)
        return std::unexpected(StoreError::db("kelvo_sammeln nicht angemeldet", rc));
    return {};
}

std::optional<std::string> mail_fts_ausdruck(std::string_view text) {
    std::string ausdruck;
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t p = i;
        if (!core::ist_wortzeichen(core::utf8::naechstes(text, p))) {
            i = p;  // a separator; ill-formed bytes count as separators too
            continue;
        }
        const std::size_t anfang = i;
        std::size_t zeichen = 0;
        while (i < text.size()) {
            std::size_t q = i;
            if (!core::ist_wortzeichen(core::utf8::naechstes(text, q))) break;
            i = q;
            ++zeichen;
        }
        if (!ausdruck.empty()) ausdruck += " AND ";
        ausdruck += '"';
        ausdruck += text.substr(anfang, i - anfang);
        ausdruck += '"';
        // Words of one or two characters match whole tokens only.
        if (zeichen > 2) ausdruck += '*';
    }
    if (ausdruck.empty()) return std::nullopt;
    return ausdruck;
}

std::expected<MailTreffer, StoreError> store_read_mail_treffer(const Zeile& z) {
    MailTreffer t;
    KELVO_VERSUCH(auto konto, z.text(0));
    KELVO_VERSUCH(auto id, z.text(1));
    KELVO_VERSUCH(auto ordner, z.text(2));
    KELVO_VERSUCH(auto ordner_name, z.text(3));
    KELVO_VERSUCH(auto subject, z.text(4));
    KELVO_VERSUCH(auto from_name, z.text_opt(5));
    KELVO_VERSUCH(auto from_email, z.text(6));
    KELVO_VERSUCH(auto received_at, z.i64(7));
    KELVO_VERSUCH(auto is_read, z.flag(8));
    KELVO_VERSUCH(auto ausschnitt, z.text(9));
    KELVO_VERSUCH(auto rang, z.f64(10));
    KELVO_VERSUCH(auto anlass, store_read_anlass(z, {11, 12, 13, 14, 15, 16}));
    KELVO_VERSUCH(auto hat_anhang, z.flag(17));
    t.konto = std::move(konto);
    t.id = std::move(id);
    t.ordner = std::move(ordner);
    t.ordner_name = std::move(ordner_name);
    t.subject = std::move(subject);
    t.from_name = std::move(from_name);
    t.from_email = std::move(from_email);
    t.received_at = received_at;
    t.is_read = is_read;
    t.ausschnitt = std::move(ausschnitt);
    t.rang = rang;
    t.anlass = std::move(anlass);
    t.hat_anhang = hat_anhang;
    return t;
}

std::expected<Suchtreffer, StoreError> suchtreffer_aus_zeile(const Zeile& z) {
    return store_read_mail_treffer(z);
}

namespace {

// Messages in the search's scope, from the kept folder counts.
std::expected<std::int64_t, StoreError> bereichsgroesse(Store& store, const Suchbereich& bereich) {
    KELVO_VERSUCH(auto a, store.db().vorbereiten(
                              "SELECT COALESCE(SUM(anzahl), 0) FROM ordner_bestand WHERE (?1 = '' "
                              "OR account = ?1) AND (?2 = '' OR folder = ?2)"));
    KELVO_VERSUCH(auto n, a.binden(bereich.konto, bereich.ordner).erste([](const Zeile& z) {
        return z.i64(0);
    }));
    return n.value_or(0);
}

// Whether the match has more rows than the scope's plain join handles
// cheaply: one in sixteen of the scope's messages, at least 256.
std::expected<bool, StoreError> viele_treffer(Store& store, const std::string& ausdruck,
                                              const Suchbereich& bereich) {
    KELVO_VERSUCH(auto groesse, bereichsgroesse(store, bereich));
    const std::int64_t grenze = std::max<std::int64_t>(256, groesse / 16);
    KELVO_VERSUCH(auto a, store.db().vorbereiten(kTrefferProbe));
    KELVO_VERSUCH(auto n, a.binden(ausdruck, grenze).erste([](const Zeile& z) { return z.i64(0); }));
    return n.value_or(0) >= grenze;
}

template <class... Rest>
Anweisung& bedingungen_binden(Anweisung& a, const std::string& ausdruck, const Suchbereich& bereich,
                              const Suchfilter& filter, const Rest&... rest) {
    return a.binden(ausdruck, bereich.konto, bereich.ordner, filter.von_ms, filter.bis_ms,
                    filter.nur_anhang, filter.von_adresse, rest...);
}

struct Kandidat {
    std::int64_t rowid = 0;
    double rang = 0;
    std::int64_t received_at = 0;
    std::string id;
};

// The best `limit` rows by (rank, newest, id) among those that meet the
// conditions, read from ever larger slices of the match's own ranking: a
// slice is enough once it is the whole match, or once its worst rank lies
// above the rank of the last row chosen (then every row that could tie or
// win is inside it).
std::expected<std::vector<std::int64_t>, StoreError> beste_nach_rang(Store& store,
                                                                     const std::string& ausdruck,
                                                                     const Suchbereich& bereich,
                                                                     const Suchfilter& filter,
                                                                     std::uint32_t limit) {
    std::int64_t scheibe = std::max<std::int64_t>(4 * static_cast<std::int64_t>(limit), 256);
    for (;;) {
        KELVO_VERSUCH(auto a, store.db().vorbereiten(kRangAuswahl));
        bedingungen_binden(a, ausdruck, bereich, filter, scheibe);
        std::vector<Kandidat> passend;
        std::int64_t gelesen = 0;
        double schlechtester = 0;
        for (;;) {
            KELVO_VERSUCH(bool zeile, a.schritt());
            if (!zeile) break;
            auto z = a.zeile();
            KELVO_VERSUCH(auto rang, z.f64(1));
            schlechtester = gelesen == 0 ? rang : std::max(schlechtester, rang);
            ++gelesen;
            KELVO_VERSUCH(bool passt, z.flag(4));
            if (!passt) continue;
            Kandidat k;
            KELVO_VERSUCH(k.rowid, z.i64(0));
            k.rang = rang;
            KELVO_VERSUCH(k.received_at, z.i64(2));
            KELVO_VERSUCH(k.id, z.text(3));
            passend.push_back(std::move(k));
        }
        std::sort(passend.begin(), passend.end(), [](const Kandidat& x, const Kandidat& y) {
            if (x.rang != y.rang) return x.rang < y.rang;
            if (x.received_at != y.received_at) return x.received_at > y.received_at;
            return x.id < y.id;
        });
        const bool ganz = gelesen < scheibe;
        if (ganz || (passend.size() >= limit && passend[limit - 1].rang < schlechtester)) {
            if (passend.size() > limit) passend.resize(limit);
            std::vector<std::int64_t> rowids;
            for (const auto& k : passend) rowids.push_back(k.rowid);
            return rowids;
        }
        scheibe *= 8;
    }
}

std::string rowid_liste(const std::vector<std::int64_t>& rowids) {
    std::string liste = "[";
    for (const auto rowid : rowids) {
        if (liste.size() > 1) liste += ',';
        liste += std::to_string(rowid);
    }
    liste += ']';
    return liste;
}

// The hit rows of the chosen messages, newest first, ties by id; with the
// match's size their rank comes from kelvo_rang, which needs no pass of its
// own over the match.
std::expected<std::vector<MailTreffer>, StoreError> treffer_lesen(
    Store& store, const std::string& ausdruck, const std::vector<std::int64_t>& rowids,
    std::optional<std::int64_t> match = std::nullopt) {
    if (rowids.empty()) return std::vector<MailTreffer>{};
    std::vector<MailTreffer> treffer;
    if (match) {
        KELVO_VERSUCH(auto a, store.db().vorbereiten(kTrefferZeilenGerankt));
        KELVO_VERSUCH(treffer, a.binden(ausdruck, rowid_liste(rowids), *match)
                                   .alle(store_read_mail_treffer));
    } else {
        KELVO_VERSUCH(auto a, store.db().vorbereiten(kTrefferZeilen));
        KELVO_VERSUCH(treffer,
                      a.binden(ausdruck, rowid_liste(rowids)).alle(store_read_mail_treffer));
    }
    std::stable_sort(treffer.begin(), treffer.end(), [](const MailTreffer& x, const MailTreffer& y) {
        if (x.received_at != y.received_at) return x.received_at > y.received_at;
        return x.id < y.id;
    });
    return treffer;
}

bool ohne_zeilenfilter(const Suchfilter& f) {
    return !f.von_ms && !f.bis_ms && !f.nur_anhang && f.von_adresse.empty();
}

std::expected<std::int64_t, StoreError> datenstand(Store& store) {
    KELVO_VERSUCH(auto a, store.db().vorbereiten("PRAGMA data_version"));
    KELVO_VERSUCH(auto n, a.erste([](const Zeile& z) { return z.i64(0); }));
    return n.value_or(0);
}

std::expected<std::vector<std::int64_t>, StoreError> rowids_lesen(Anweisung& a) {
    std::vector<std::int64_t> rowids;
    for (;;) {
        KELVO_VERSUCH(bool zeile, a.schritt());
        if (!zeile) return rowids;
        KELVO_VERSUCH(auto rowid, a.zeile().i64(0));
        rowids.push_back(rowid);
    }
}

// The match's rows (ascending) that lie in the scope.
std::expected<std::vector<std::int64_t>, StoreError> im_bereich(
    Store& store, const std::vector<std::int64_t>& match, const Suchbereich& bereich) {
    struct Ordner {
        std::string konto;
        std::string id;
        std::int64_t anzahl = 0;
        bool drin = false;
    };
    KELVO_VERSUCH(auto a, store.db().vorbereiten(kBereichsordner));
    KELVO_VERSUCH(auto ordner, a.binden(bereich.konto, bereich.ordner)
                                   .alle([](const Zeile& z) -> std::expected<Ordner, StoreError> {
                                       Ordner o;
                                       KELVO_VERSUCH(o.konto, z.text(0));
                                       KELVO_VERSUCH(o.id, z.text(1));
                                       KELVO_VERSUCH(o.anzahl, z.i64(2));
                                       KELVO_VERSUCH(o.drin, z.flag(3));
                                       return o;
                                   }));
    std::int64_t drinnen = 0;
    std::int64_t draussen = 0;
    for (const auto& o : ordner) (o.drin ? drinnen : draussen) += o.anzahl;
    const auto match_zahl = static_cast<std::int64_t>(match.size());
    if (match_zahl * 16 <= std::min(drinnen, draussen) || match.empty()) {
        // Few hits: each is looked up.
        KELVO_VERSUCH(auto b, store.db().vorbereiten(kRowidsImBereich));
        b.binden(rowid_liste(match), bereich.konto, bereich.ordner);
        return rowids_lesen(b);
    }
    // Many: the rowids of the scope's folders, or of all others when those
    // are fewer, beside the match. Every row of the full-text table belongs
    // to a message (its triggers keep it so), so the others stand in for
    // the scope.
    const bool aussen = draussen < drinnen;
    std::vector<std::int64_t> liste;
    liste.reserve(static_cast<std::size_t>(aussen ? draussen : drinnen));
    KELVO_VERSUCH(auto zeilen, store.db().vorbereiten(kOrdnerRowids));
    for (const auto& o : ordner) {
        if (o.drin == aussen) continue;
        zeilen.binden(o.konto, o.id);
        for (;;) {
            KELVO_VERSUCH(bool zeile, zeilen.schritt());
            if (!zeile) break;
            KELVO_VERSUCH(auto rowid, zeilen.zeile().i64(0));
            liste.push_back(rowid);
        }
    }
    std::sort(liste.begin(), liste.end());
    std::vector<std::int64_t> drin;
    auto naechste = liste.begin();
    for (const auto rowid : match) {
        while (naechste != liste.end() && *naechste < rowid) ++naechste;
        const bool gelistet = naechste != liste.end() && *naechste == rowid;
        if (gelistet != aussen) drin.push_back(rowid);
    }
    return drin;
}

// The hits of a search without row conditions within its scope (ascending),
// and the size of the whole match: kept from the count or selection of the
// same search just before (`frisch` false), or read now in one pass over the
// match.
struct Treffermenge {
    Suchtreffermenge menge;
    bool frisch = true;
};

std::expected<Treffermenge, StoreError> treffermenge(Store& store, const std::string& ausdruck,
                                                     const Suchbereich& bereich) {
    KELVO_VERSUCH(auto stand, datenstand(store));
    const auto geaendert = store.db().geaendert_gesamt();
    auto& gemerkt = store.suchtreffer();
    if (gemerkt && gemerkt->ausdruck == ausdruck && gemerkt->konto == bereich.konto &&
        gemerkt->ordner == bereich.ordner && gemerkt->geaendert == geaendert &&
        gemerkt->datenstand == stand) {
        Treffermenge t{std::move(*gemerkt), false};
        gemerkt.reset();
        return t;
    }
    gemerkt.reset();
    Sammlung sammlung;
    {
        KELVO_VERSUCH(auto a, store.db().vorbereiten(kMatchSammeln));
        KELVO_SCHRITT(a.binden(ausdruck, Zeiger{&sammlung, kSammlungArt}).ausfuehren());
    }
    auto& match = sammlung.rowids;
    if (!std::is_sorted(match.begin(), match.end()))
        return std::unexpected(StoreError::db("Volltext: Treffer nicht aufsteigend"));
    KELVO_VERSUCH(auto rowids, im_bereich(store, match, bereich));
    Suchtreffermenge m;
    m.ausdruck = ausdruck;
    m.konto = bereich.konto;
    m.ordner = bereich.ordner;
    m.datenstand = stand;
    m.match = static_cast<std::int64_t>(match.size());
    if (sammlung.eine_phrase) {
        // Only the hits' own values, beside their rowids.
        auto& h = sammlung.haeufigkeit;
        auto& st = sammlung.mindestlaenge;
        std::size_t k = 0;
        for (std::size_t i = 0; i < match.size() && k < rowids.size(); ++i) {
            if (match[i] != rowids[k]) continue;
            h[k] = h[i];
            st[k] = st[i];
            ++k;
        }
        h.resize(k);
        st.resize(k);
        m.haeufigkeit = std::move(h);
        m.mindestlaenge = std::move(st);
        m.zeilen = sammlung.zeilen;
        m.avgdl = sammlung.avgdl;
    }
    m.rowids = std::move(rowids);
    return Treffermenge{std::move(m), true};
}

// Keeps freshly read hits for the count or selection that follows. Called
// at the end of the search, after its only writes (the snippet table's, on
// this connection), so the stamp is the one the next call compares.
void treffer_merken(Store& store, Treffermenge t) {
    if (!t.frisch) return;
    t.menge.geaendert = store.db().geaendert_gesamt();
    store.suchtreffer() = std::move(t.menge);
}

struct Schluessel {
    std::int64_t rowid = 0;
    std::int64_t received_at = 0;
    std::string id;
    double rang = 0;
};

std::expected<Schluessel, StoreError> schluessel_lesen(const Zeile& z) {
    Schluessel k;
    KELVO_VERSUCH(k.rowid, z.i64(0));
    KELVO_VERSUCH(k.received_at, z.i64(1));
    KELVO_VERSUCH(k.id, z.text(2));
    return k;
}

// The rowids of the `limit` newest, ties by id.
std::vector<std::int64_t> neueste_zuerst(std::vector<Schluessel> zeilen, std::uint32_t limit) {
    std::sort(zeilen.begin(), zeilen.end(), [](const Schluessel& x, const Schluessel& y) {
        if (x.received_at != y.received_at) return x.received_at > y.received_at;
        return x.id < y.id;
    });
    if (zeilen.size() > limit) zeilen.resize(limit);
    std::vector<std::int64_t> rowids;
    for (const auto& k : zeilen) rowids.push_back(k.rowid);
    return rowids;
}

// The best `limit` hits by (rank, newest, id) with their rows: one pass over
// the match ranks, and makes snippets for, only the hits that may be among
// them; their messages are then read by rowid.
std::expected<std::vector<MailTreffer>, StoreError> beste_der_menge(Store& store,
                                                                    const std::string& ausdruck,
                                                                    const Suchtreffermenge& menge,
                                                                    std::uint32_t limit) {
    if (menge.rowids.empty()) return std::vector<MailTreffer>{};
    struct Moeglich {
        std::int64_t rowid;
        double rang;
        std::string ausschnitt;
    };
    std::vector<Moeglich> moegliche;
    {
        KELVO_VERSUCH(auto a, store.db().vorbereiten(kMatchRang));
        a.binden(ausdruck, Bytes{menge.rowids.data(), menge.rowids.size() * sizeof(std::int64_t)},
                 limit, menge.match);
        for (;;) {
            KELVO_VERSUCH(bool zeile, a.schritt());
            if (!zeile) break;
            const auto z = a.zeile();
            Moeglich m;
            KELVO_VERSUCH(m.rowid, z.i64(0));
            KELVO_VERSUCH(m.rang, z.f64(1));
            KELVO_VERSUCH(m.ausschnitt, z.text(2));
            moegliche.push_back(std::move(m));
        }
    }
    std::sort(moegliche.begin(), moegliche.end(),
              [](const Moeglich& x, const Moeglich& y) { return x.rowid < y.rowid; });
    std::vector<std::int64_t> rowids;
    for (const auto& m : moegliche) rowids.push_back(m.rowid);
    KELVO_VERSUCH(auto a, store.db().vorbereiten(kNachrichtenZeilen));
    auto lesen = [&](const Zeile& z) -> std::expected<MailTreffer, StoreError> {
        KELVO_VERSUCH(auto t, store_read_mail_treffer(z));
        KELVO_VERSUCH(auto rowid, z.i64(18));
        auto& m = *std::lower_bound(moegliche.begin(), moegliche.end(), rowid,
                                    [](const Moeglich& x, std::int64_t r) { return x.rowid < r; });
        t.rang = m.rang;
        t.ausschnitt = std::move(m.ausschnitt);
        return t;
    };
    KELVO_VERSUCH(auto treffer, a.binden(rowid_liste(rowids)).alle(lesen));
    std::sort(treffer.begin(), treffer.end(), [](const MailTreffer& x, const MailTreffer& y) {
        if (x.rang != y.rang) return x.rang < y.rang;
        if (x.received_at != y.received_at) return x.received_at > y.received_at;
        return x.id < y.id;
    });
    if (treffer.size() > limit) treffer.resize(limit);
    std::sort(treffer.begin(), treffer.end(), [](const MailTreffer& x, const MailTreffer& y) {
        if (x.received_at != y.received_at) return x.received_at > y.received_at;
        return x.id < y.id;
    });
    return treffer;
}

// --- the rank of one phrase without a second pass over the match ------------
//
// For a query of one phrase, bm25 of a hit is -1.0 * (0.0 + idf * g): idf
// follows from the match's size, and g from the hit's weighted count of
// matched tokens (kept by the pass) and its length (read from the table's
// own record of it). So ranking the hits needs no second merge of a
// prefix's postings, and the best are found by looking up the lengths of
// only the hits whose bound can still reach them.

// A row's length in tokens as bm25 reads it (xColumnSize with -1): the sum
// of its column sizes, which FTS5 keeps as one SQLite varint per column.
std::expected<double, StoreError> zeilenlaenge(Anweisung& a, std::int64_t rowid) {
    a.binden(rowid);
    KELVO_VERSUCH(bool zeile, a.schritt());
    if (!zeile) return std::unexpected(StoreError::corrupt("Volltext: Länge einer Zeile fehlt"));
    KELVO_VERSUCH(auto sz, a.zeile().bytes(0));
    int summe = 0;
    int spalten = 0;
    std::size_t i = 0;
    while (i < sz.size()) {
        std::uint64_t wert = 0;
        for (int stelle = 0;; ++stelle) {
            if (i >= sz.size())
                return std::unexpected(StoreError::corrupt("Volltext: Länge einer Zeile kaputt"));
            const unsigned b = sz[i++];
            if (stelle == 8) {  // the ninth byte carries eight bits
                wert = (wert << 8) | b;
                break;
            }
            wert = (wert << 7) | (b & 0x7f);
            if ((b & 0x80) == 0) break;
        }
        summe += static_cast<int>(static_cast<std::uint32_t>(wert));
        ++spalten;
    }
    if (spalten != kRangSpalten)
        return std::unexpected(StoreError::corrupt("Volltext: Länge einer Zeile kaputt"));
    return static_cast<double>(summe);
}

// bm25's constants for the hits of one phrase, as it computes them.
Rangdaten rangdaten_der_menge(const Suchtreffermenge& m) {
    Rangdaten d;
    d.avgdl = m.avgdl;
    double idf = std::log((m.zeilen - m.match + 0.5) / (m.match + 0.5));
    if (idf <= 0.0) idf = 1e-6;
    d.idf.push_back(idf);
    d.freq.resize(1);
    return d;
}

// Whether the snippets can come from the small table: only while `mail_fts`
// has the columns and tokenizer that table copies.
std::expected<bool, StoreError> ausschnitte_ohne_match(Store& store) {
    KELVO_VERSUCH(auto a, store.db().vorbereiten(kVolltextDefinitionLesen));
    KELVO_VERSUCH(auto sql, a.erste([](const Zeile& z) { return z.text(0); }));
    return sql && *sql == kVolltextDefinition;
}

// The snippets of the given rows (a JSON array of rowids), by rowid.
std::expected<std::vector<std::pair<std::int64_t, std::string>>, StoreError> ausschnitte(
    Store& store, const std::string& ausdruck, const std::string& rowids) {
    auto& db = store.db();
    KELVO_SCHRITT(db.ausfuehren(kAusschnittTabelle));
    KELVO_SCHRITT(db.ausfuehren(kAusschnittLeeren));
    KELVO_SCHRITT(db.ausfuehren(kAusschnittFuellen, rowids));
    KELVO_VERSUCH(auto a, db.vorbereiten(kAusschnitte));
    KELVO_VERSUCH(auto liste,
                  a.binden(ausdruck).alle(
                      [](const Zeile& z) -> std::expected<std::pair<std::int64_t, std::string>,
                                                          StoreError> {
                          KELVO_VERSUCH(auto rowid, z.i64(0));
                          KELVO_VERSUCH(auto text, z.text(1));
                          return std::pair{rowid, std::move(text)};
                      }));
    // Mail text stays no longer than the search.
    KELVO_SCHRITT(db.ausfuehren(kAusschnittLeeren));
    std::sort(liste.begin(), liste.end());
    return liste;
}

// The hit rows of the given rowids with their ranks; with `beste` only the
// best that many by (rank, newest, id). Snippets are made for those rows
// alone. Newest first, ties by id.
std::expected<std::vector<MailTreffer>, StoreError> zeilen_mit_rang(
    Store& store, const std::string& ausdruck, std::vector<std::pair<std::int64_t, double>> raenge,
    std::optional<std::uint32_t> beste) {
    std::sort(raenge.begin(), raenge.end());
    std::vector<std::int64_t> rowids;
    for (const auto& r : raenge) rowids.push_back(r.first);
    struct Gelesen {
        std::int64_t rowid;
        MailTreffer t;
    };
    KELVO_VERSUCH(auto a, store.db().vorbereiten(kNachrichtenZeilen));
    KELVO_VERSUCH(auto zeilen,
                  a.binden(rowid_liste(rowids))
                      .alle([&](const Zeile& z) -> std::expected<Gelesen, StoreError> {
                          Gelesen g;
                          KELVO_VERSUCH(g.t, store_read_mail_treffer(z));
                          KELVO_VERSUCH(g.rowid, z.i64(18));
                          g.t.rang = std::lower_bound(raenge.begin(), raenge.end(),
                                                      std::pair{g.rowid, -HUGE_VAL})
                                         ->second;
                          return g;
                      }));
    if (beste) {
        std::sort(zeilen.begin(), zeilen.end(), [](const Gelesen& x, const Gelesen& y) {
            if (x.t.rang != y.t.rang) return x.t.rang < y.t.rang;
            if (x.t.received_at != y.t.received_at) return x.t.received_at > y.t.received_at;
            return x.t.id < y.t.id;
        });
        if (zeilen.size() > *beste) zeilen.resize(*beste);
        rowids.clear();
        for (const auto& z : zeilen) rowids.push_back(z.rowid);
        std::sort(rowids.begin(), rowids.end());
    }
    KELVO_VERSUCH(auto texte, ausschnitte(store, ausdruck, rowid_liste(rowids)));
    std::vector<MailTreffer> treffer;
    for (auto& z : zeilen) {
        auto it = std::lower_bound(texte.begin(), texte.end(), z.rowid,
                                   [](const auto& x, std::int64_t r) { return x.first < r; });
        if (it == texte.end() || it->first != z.rowid)
            return std::unexpected(StoreError::corrupt("Volltext: Treffer ohne Ausschnitt"));
        z.t.ausschnitt = std::move(it->second);
        treffer.push_back(std::move(z.t));
    }
    std::sort(treffer.begin(), treffer.end(), [](const MailTreffer& x, const MailTreffer& y) {
        if (x.received_at != y.received_at) return x.received_at > y.received_at;
        return x.id < y.id;
    });
    return treffer;
}

// The best `limit` hits of one phrase by (rank, newest, id): the hits are
// taken by their bound (each column with a match ending at its last one, never
// below its score), best first, until the bound falls below the limit-th
// best score found; only those have their length read.
std::expected<std::vector<MailTreffer>, StoreError> beste_einer_phrase(Store& store,
                                                                       const std::string& ausdruck,
                                                                       const Suchtreffermenge& m,
                                                                       std::uint32_t limit) {
    auto d = rangdaten_der_menge(m);
    struct Offen {
        double grenze;
        std::uint32_t i;
    };
    std::vector<Offen> offen;
    offen.reserve(m.rowids.size());
    for (std::uint32_t i = 0; i < m.rowids.size(); ++i) {
        d.freq[0] = m.haeufigkeit[i];
        offen.push_back({bm25_wert(d, static_cast<double>(m.mindestlaenge[i])), i});
    }
    const auto kleiner = [](const Offen& x, const Offen& y) { return x.grenze < y.grenze; };
    std::make_heap(offen.begin(), offen.end(), kleiner);
    std::priority_queue<double, std::vector<double>, std::greater<>> beste;  // worst on top
    std::vector<std::pair<std::int64_t, double>> gerankt;
    KELVO_VERSUCH(auto laenge, store.db().vorbereiten(kZeilenlaenge));
    while (!offen.empty()) {
        const auto k = offen.front();
        // Rounding is monotonic, so no hit left can beat or tie the limit-th.
        if (beste.size() >= limit && k.grenze < beste.top()) break;
        std::pop_heap(offen.begin(), offen.end(), kleiner);
        offen.pop_back();
        KELVO_VERSUCH(auto D, zeilenlaenge(laenge, m.rowids[k.i]));
        d.freq[0] = m.haeufigkeit[k.i];
        const double score = bm25_wert(d, D);
        if (beste.size() < limit) {
            beste.push(score);
        } else if (score < beste.top()) {
            continue;
        } else if (score > beste.top()) {
            beste.pop();
            beste.push(score);
        }
        gerankt.emplace_back(m.rowids[k.i], -1.0 * score);
    }
    if (gerankt.empty()) return std::vector<MailTreffer>{};
    // Every hit that ties the limit-th best stays, so the order of the
    // plain statement decides among them.
    const double grenze = -1.0 * beste.top();
    std::erase_if(gerankt, [&](const auto& g) { return g.second > grenze; });
    return zeilen_mit_rang(store, ausdruck, std::move(gerankt), limit);
}

// The hit rows of chosen hits of one phrase, with their ranks.
std::expected<std::vector<MailTreffer>, StoreError> zeilen_einer_phrase(
    Store& store, const std::string& ausdruck, const Suchtreffermenge& m,
    const std::vector<std::int64_t>& rowids) {
    if (rowids.empty()) return std::vector<MailTreffer>{};
    auto d = rangdaten_der_menge(m);
    KELVO_VERSUCH(auto laenge, store.db().vorbereiten(kZeilenlaenge));
    std::vector<std::pair<std::int64_t, double>> raenge;
    for (const auto rowid : rowids) {
        const auto i = static_cast<std::size_t>(
            std::lower_bound(m.rowids.begin(), m.rowids.end(), rowid) - m.rowids.begin());
        KELVO_VERSUCH(auto D, zeilenlaenge(laenge, rowid));
        d.freq[0] = m.haeufigkeit[i];
        raenge.emplace_back(rowid, -1.0 * bm25_wert(d, D));
    }
    return zeilen_mit_rang(store, ausdruck, std::move(raenge), std::nullopt);
}

// The newest `limit` hits, ties by id, along the page index of each account
// in the scope; each walk stops once it holds `limit` rows and has passed
// their time.
std::expected<std::vector<std::int64_t>, StoreError> neueste_der_menge(
    Store& store, const Suchbereich& bereich, const std::vector<std::int64_t>& menge,
    std::uint32_t limit) {
    // Few hits: their keys are looked up rather than found along the index.
    KELVO_VERSUCH(auto groesse, bereichsgroesse(store, bereich));
    const auto n = static_cast<std::int64_t>(menge.size());
    if (n * n <= 4 * static_cast<std::int64_t>(limit) * groesse) {
        KELVO_VERSUCH(auto a, store.db().vorbereiten(kSchluessel));
        KELVO_VERSUCH(auto gewaehlt, a.binden(rowid_liste(menge)).alle(schluessel_lesen));
        return neueste_zuerst(std::move(gewaehlt), limit);
    }
    std::vector<std::string> konten;
    if (!bereich.konto.empty()) {
        konten.push_back(bereich.konto);
    } else {
        KELVO_VERSUCH(auto a, store.db().vorbereiten(
                                  "SELECT DISTINCT account FROM ordner_bestand WHERE anzahl > 0"));
        KELVO_VERSUCH(konten, a.alle([](const Zeile& z) { return z.text(0); }));
    }
    std::vector<Schluessel> gewaehlt;
    for (const auto& konto : konten) {
        if (gewaehlt.size() == menge.size()) break;  // every hit seen
        KELVO_VERSUCH(auto a,
                      store.db().vorbereiten(bereich.ordner.empty() ? kKontoNeueste : kOrdnerNeueste));
        if (bereich.ordner.empty())
            a.binden(konto);
        else
            a.binden(konto, bereich.ordner);
        std::size_t eigene = 0;
        for (;;) {
            KELVO_VERSUCH(bool zeile, a.schritt());
            if (!zeile) break;
            const auto z = a.zeile();
            KELVO_VERSUCH(auto rowid, z.i64(0));
            if (!std::binary_search(menge.begin(), menge.end(), rowid)) continue;
            Schluessel k;
            k.rowid = rowid;
            KELVO_VERSUCH(k.received_at, z.i64(1));
            if (eigene >= limit && k.received_at < gewaehlt.back().received_at) break;
            KELVO_VERSUCH(k.id, z.text(2));
            gewaehlt.push_back(std::move(k));
            ++eigene;
            if (gewaehlt.size() == menge.size()) break;  // every hit seen
        }
    }
    return neueste_zuerst(std::move(gewaehlt), limit);
}

}  // namespace

std::expected<std::vector<MailTreffer>, StoreError> store_search_mail(
    Store& store, std::string_view text, const Suchbereich& bereich, const Suchfilter& filter,
    std::uint32_t limit, bool nach_datum) {
    auto ausdruck = suchausdruck(text, filter.nur_betreff);
    if (!ausdruck) return std::vector<MailTreffer>{};
    if (limit == 0) return std::vector<MailTreffer>{};
    // Hits read inside a caller's transaction are not kept: it may still roll back.
    const bool zuoberst = !store.db().in_transaktion();
    KELVO_VERSUCH(auto transaktion, Transaktion::beginnen(store.db()));
    std::vector<MailTreffer> treffer;
    const bool ohne_filter = ohne_zeilenfilter(filter);
    KELVO_VERSUCH(auto viele, ohne_filter ? false : viele_treffer(store, *ausdruck, bereich));
    if (ohne_filter) {
        KELVO_VERSUCH(auto t, treffermenge(store, *ausdruck, bereich));
        const auto& menge = t.menge;
        // A small match is merged again more cheaply than the snippet table
        // is filled; without hits every path answers nothing.
        bool eine_phrase = !menge.haeufigkeit.empty() && menge.match > kKleinerMatch;
        if (eine_phrase) {
            KELVO_VERSUCH(eine_phrase, ausschnitte_ohne_match(store));
        }
        if (nach_datum) {
            KELVO_VERSUCH(auto rowids, neueste_der_menge(store, bereich, menge.rowids, limit));
            if (eine_phrase) {
                KELVO_VERSUCH(treffer, zeilen_einer_phrase(store, *ausdruck, menge, rowids));
            } else {
                KELVO_VERSUCH(treffer, treffer_lesen(store, *ausdruck, rowids, menge.match));
            }
        } else if (eine_phrase) {
            KELVO_VERSUCH(treffer, beste_einer_phrase(store, *ausdruck, menge, limit));
        } else {
            KELVO_VERSUCH(treffer, beste_der_menge(store, *ausdruck, menge, limit));
        }
        if (zuoberst) treffer_merken(store, std::move(t));
    } else if (viele && !nach_datum) {
        KELVO_VERSUCH(auto rowids, beste_nach_rang(store, *ausdruck, bereich, filter, limit));
        KELVO_VERSUCH(treffer, treffer_lesen(store, *ausdruck, rowids));
    } else if (viele && !bereich.konto.empty()) {
        KELVO_VERSUCH(auto a, store.db().vorbereiten(bereich.ordner.empty() ? kKontoNachDatum
                                                                            : kOrdnerNachDatum));
        KELVO_VERSUCH(auto rowids, bedingungen_binden(a, *ausdruck, bereich, filter, limit)
                                       .alle([](const Zeile& z) { return z.i64(0); }));
        KELVO_VERSUCH(treffer, treffer_lesen(store, *ausdruck, rowids));
    } else {
        KELVO_VERSUCH(auto a,
                      store.db().vorbereiten(nach_datum ? kSucheNachDatum : kSucheNachRang));
        KELVO_VERSUCH(treffer, bedingungen_binden(a, *ausdruck, bereich, filter, limit)
                                   .alle(store_read_mail_treffer));
    }
    if (auto r = transaktion.commit(); !r) return std::unexpected(std::move(r.error()));
    return treffer;
}

std::expected<std::int64_t, StoreError> store_count_mail_search_hits(Store& store,
                                                                     std::string_view text,
                                                                     const Suchbereich& bereich,
                                                                     const Suchfilter& filter) {
    auto ausdruck = suchausdruck(text, filter.nur_betreff);
    if (!ausdruck) return 0;
    const bool zuoberst = !store.db().in_transaktion();
    KELVO_VERSUCH(auto t, Transaktion::beginnen(store.db()));
    if (ohne_zeilenfilter(filter)) {
        KELVO_VERSUCH(auto menge, treffermenge(store, *ausdruck, bereich));
        const auto n = static_cast<std::int64_t>(menge.menge.rowids.size());
        if (zuoberst) treffer_merken(store, std::move(menge));
        if (auto r = t.commit(); !r) return std::unexpected(std::move(r.error()));
        return n;
    }
    KELVO_VERSUCH(auto viele, bereich.konto.empty() ? false
                                                    : viele_treffer(store, *ausdruck, bereich));
    const auto sql = !viele                   ? kSucheZaehlen
                     : bereich.ordner.empty() ? kKontoZaehlen
                                              : kOrdnerZaehlen;
    KELVO_VERSUCH(auto a, store.db().vorbereiten(sql));
    KELVO_VERSUCH(auto n, bedingungen_binden(a, *ausdruck, bereich, filter).erste([](const Zeile& z) {
        return z.i64(0);
    }));
    if (auto r = t.commit(); !r) return std::unexpected(std::move(r.error()));
    return n.value_or(0);
}

std::expected<std::int64_t, StoreError> store_read_volltext_mark(Store& store) {
    KELVO_VERSUCH(auto a, store.db().vorbereiten(kMarkeLesen));
    // CAST may give a REAL for texts like "1e3"; the triggers compare its value.
    KELVO_VERSUCH(auto w, a.erste([](const Zeile& z) -> std::expected<std::int64_t, StoreError> {
        if (z.typ(0) == Spaltentyp::Ganzzahl) return z.i64(0);
        KELVO_VERSUCH(auto f, z.f64(0));
        return static_cast<std::int64_t>(f);
    }));
    return w.value_or(0);
}

std::expected<std::int64_t, StoreError> store_count_volltext_rueckstand(Store& store) {
    KELVO_VERSUCH(auto marke, store_read_volltext_mark(store));
    if (marke < 1) return 0;
    KELVO_VERSUCH(auto a,
                  store.db().vorbereiten("SELECT COUNT(*) FROM messages WHERE rowid <= ?1"));
    KELVO_VERSUCH(auto n, a.binden(marke).erste([](const Zeile& z) { return z.i64(0); }));
    return n.value_or(0);
}

std::expected<std::int64_t, StoreError> store_volltext_nachtragen(Store& store,
                                                                  std::uint32_t batch) {
    auto& db = store.db();
    std::int64_t neue_marke = 0;
    {
        // Mark, batch and new mark in one write transaction: read under the
        // write lock, another handle's commit cannot slip in between.
        KELVO_VERSUCH(auto t, Transaktion::beginnen(db, Transaktion::Art::Immediate));
        KELVO_VERSUCH(auto marke, store_read_volltext_mark(store));
        if (marke < 1 || batch == 0) return 0;
        KELVO_VERSUCH(auto a,
                      db.vorbereiten("SELECT MIN(rowid) FROM (SELECT rowid FROM messages WHERE "
                                     "rowid <= ?1 ORDER BY rowid DESC LIMIT ?2)"));
        KELVO_VERSUCH(auto unterste,
                      a.binden(marke, batch).erste([](const Zeile& z) { return z.i64_opt(0); }));
        // MIN over no rows is NULL: every message at or below the mark is gone.
        if (const auto u = unterste.value_or(std::nullopt)) {
            const std::int64_t ab = *u;
            KELVO_SCHRITT(
                db.ausfuehren("INSERT INTO mail_fts (rowid, subject, from_name, from_email, "
                              "empfaenger, body_text) SELECT rowid, subject, from_name, "
                              "from_email, empfaenger, body_text FROM messages WHERE rowid "
                              "BETWEEN ?1 AND ?2",
                              ab, marke));
            KELVO_VERSUCH(auto zaehlen,
                          db.vorbereiten("SELECT COUNT(*) FROM messages WHERE rowid <= ?1"));
            KELVO_VERSUCH(auto rest,
                          zaehlen.binden(ab - 1).erste([](const Zeile& z) { return z.i64(0); }));
            neue_marke = rest.value_or(0) > 0 ? ab - 1 : 0;
        }
        KELVO_SCHRITT(
            db.ausfuehren("INSERT INTO meta (key, value) VALUES "
                          "('volltext_aufbau', ?1) ON CONFLICT(key) DO UPDATE "
                          "SET value = excluded.value",
                          std::to_string(neue_marke)));
        if (auto r = t.commit(); !r) return std::unexpected(std::move(r.error()));
    }
    if (neue_marke == 0) return 0;
    return store_count_volltext_rueckstand(store);
}

}  // namespace kelvo::store
