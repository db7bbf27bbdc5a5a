#pragma once

// The rank of full-text hits: bm25 computed by functions of our own on the
// match (kelvo_rang, kelvo_gewaehlt, kelvo_sammeln) and the selections of the
// best hits built on them. Only the search's own files include it.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/mail/fts_suche.hpp"

namespace kelvo::store::fts {

// kelvo_sammeln(mail_fts, w0, …, w4, ziel) gathers every row of the match
// into `ziel` (a Sammlung bound as a pointer) and answers 0, so a statement
// that filters with it makes its one pass over the match without result
// rows. For a query of one phrase it also keeps what bm25 needs of the row
// but its length (unless `nur_zeilen`): then the rank of any hit can be
// computed later without merging the match's postings again.
inline constexpr const char* kSammlungArt = "kelvo_sammlung";

// How a pass reads each row's matches: through the extension API call by
// call, or from the position list's own bytes after its first match, which
// costs a fraction for a word that occurs a dozen times in most of 100,000
// mails. The first rows of a pass are read both ways, until one whose
// matches span two columns or 16 rows gave the same; a difference keeps the
// API for the rest of the pass, so a library whose lists read otherwise
// ranks as before.
struct Positionsweg {
    bool roh = true;
    int zu_pruefen = 16;  // rows still read both ways; 0: the bytes are trusted
    // Whether the pass's weights are whole numbers, so its matches may be counted per column.
    std::optional<bool> ganze_gewichte;
};

struct Sammlung {
    // Rowids alone, and for one phrase the table's figures: reading each
    // row's matches costs most of the pass, and a search by date ranks only
    // the hits it shows.
    bool nur_zeilen = false;
    // For a query of one phrase, the whole match through one query of that
    // phrase at the first row (`ganz` once done), where the statement steps
    // no further: each row then costs no statement step and no function call.
    // For several phrases nothing is gathered (`begonnen` without `ganz`).
    bool auf_einmal = false;
    bool ganz = false;
    bool begonnen = false;
    bool eine_phrase = false;
    Positionsweg weg;
    std::vector<double> gewicht;
    std::vector<double> freq;
    std::vector<std::int64_t> rowids;
    std::vector<double> haeufigkeit;
    std::vector<std::int32_t> mindestlaenge;
    std::int64_t zeilen = 0;
    double avgdl = 0;
};

// Whether the hits are of one phrase, and whether they carry what the rank of
// each needs beside its length.
[[nodiscard]] inline bool eine_phrase(const Suchtreffermenge& m) { return m.zeilen > 0; }
[[nodiscard]] inline bool mit_haeufigkeit(const Suchtreffermenge& m) {
    return eine_phrase(m) && m.haeufigkeit.size() == m.rowids.size() &&
           m.mindestlaenge.size() == m.rowids.size();
}

// The best `limit` rows by (rank, newest, id) among those that meet the
// conditions, read from ever larger slices of the match's own ranking: a
// slice is enough once it is the whole match, or once its worst rank lies
// above the rank of the last row chosen (then every row that could tie or
// win is inside it).
[[nodiscard]] std::expected<std::vector<std::int64_t>, StoreError> beste_nach_rang(
    Store& store, const std::string& ausdruck, const Suchbereich& bereich, const Suchfilter& filter,
    std::uint32_t limit);

// The best `limit` hits by (rank, newest, id) with their rows: one pass over
// the match ranks, and makes snippets for, only the hits that may be among
// them; their messages are then read by rowid.
[[nodiscard]] std::expected<std::vector<MailTreffer>, StoreError> beste_der_menge(
    Store& store, const std::string& ausdruck, const Suchtreffermenge& menge, std::uint32_t limit);

// The one token of the index that begins with what the table's tokenizer
// makes of `wort` (one token), none when there are several, none, or `wort`
// makes more than one token. Only while `mail_fts` is defined as the small
// table copies it (ausschnitte_ohne_match).
[[nodiscard]] std::expected<std::optional<std::string>, StoreError> einziges_token_mit_praefix(
    Store& store, std::string_view wort);

// Whether the snippets can come from the small table: only while `mail_fts`
// has the columns and tokenizer that table copies.
[[nodiscard]] std::expected<bool, StoreError> ausschnitte_ohne_match(Store& store);

// The connection's kept row lengths while they are those of the data the
// hits `m` were read from and nothing changed on this connection since they
// were stamped; else none, unless `lesen` (a search that ranks many hits
// and may keep them): then every row's length is read now in one pass, which
// costs less than looking up a sixth of them one by one. Called before the
// search's own writes.
[[nodiscard]] std::expected<const Zeilenlaengen*, StoreError> zeilenlaengen_fuer(
    Store& store, const Suchtreffermenge& m, bool lesen);
// After the search's own writes (the snippet table's): the lengths it used
// stay valid for the next search.
void zeilenlaengen_stempeln(Store& store);

// The best `limit` hits of one phrase by (rank, newest, id). With `laengen`
// every hit is ranked from them; else the hits are taken by their bound (each
// column with a match ending at its last one, never below its score), best
// first, until the bound falls below the limit-th best score found, and only
// those have their length read.
[[nodiscard]] std::expected<std::vector<MailTreffer>, StoreError> beste_einer_phrase(
    Store& store, const std::string& ausdruck, const Suchtreffermenge& m, std::uint32_t limit,
    const Zeilenlaengen* laengen);

// The hit rows of chosen hits of one phrase, with their ranks: each hit's
// weighted count of matched tokens comes from the snippets' small table,
// which holds the same text with the same tokenizer; its length from
// `laengen` when given.
[[nodiscard]] std::expected<std::vector<MailTreffer>, StoreError> zeilen_einer_phrase(
    Store& store, const std::string& ausdruck, const Suchtreffermenge& m,
    const std::vector<std::int64_t>& rowids, const Zeilenlaengen* laengen);

}  // namespace kelvo::store::fts
