#include "store/mail/fts_rang.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <queue>
#include <span>

#include "core/versuch.hpp"
#include "store/mail/fts_anweisungen.hpp"
#include "store/mail/fts_rangdaten.hpp"

namespace kelvo::store {

using namespace fts;

namespace {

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

// What kelvo_rang answered for the row it saw last, so that
// kelvo_gewaehlt(mail_fts) can give it in the same row: kelvo_rang filters
// in WHERE, so only the rows it keeps make a result row and a snippet.
// One per connection.
struct Rangentscheid {
    std::int64_t rowid = 0;
    bool gewaehlt = false;
    double rang = 0;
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
    d.limit = static_cast<std::size_t>(
        std::max<sqlite3_int64>(0, sqlite3_value_int64(werte[kRangSpalten + 1])));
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

// Whole weights of at most this size: a row's weighted count is then a whole
// number below 2^53 after every addition, so the same in any order.
constexpr double kGanzesGewichtHoechstens = 1 << 20;

bool ganze_gewichte(const std::vector<double>& gewicht) {
    return std::ranges::all_of(gewicht, [](double w) {
        return std::trunc(w) == w && std::abs(w) <= kGanzesGewichtHoechstens;
    });
}

// The sum of the eight bytes at `a` when each is a whole varint of 2 to
// 127 (an offset's step), else -1.
int acht_kleine_schritte(const unsigned char* a) {
    constexpr std::uint64_t hoch = 0x8080808080808080;
    std::uint64_t w = 0;
    std::memcpy(&w, a, sizeof w);
    // No byte at 0x80 or above, none of 0 or 1 (a column's start, or a step back).
    const std::uint64_t ohne_bit0 = w & 0x7e7e7e7e7e7e7e7e;
    if ((w & hoch) != 0 || ((ohne_bit0 + 0x7f7f7f7f7f7f7f7f) & hoch) != hoch) return -1;
    const std::uint64_t paare = (w & 0x00ff00ff00ff00ff) + ((w >> 8) & 0x00ff00ff00ff00ff);
    return static_cast<int>((paare * 0x0001000100010001) >> 48);
}

// One phrase's matches after the first (`spalte`, `ort`) from the list's
// bytes, as below, counted per column: with whole weights the count times
// the weight is the sum bm25 adds match by match. A step of one byte is
// read without the varint loop.
int gezaehlt_lesen(Fts5PhraseIter& it, int spalte, int ort, const std::vector<double>& gewicht,
                   double& f, std::array<int, kRangSpalten>& ende, bool* spaltenwechsel) {
    const int erste_spalte = spalte;
    std::int64_t summe = 0;
    for (;;) {
        std::int64_t anzahl = 0;
        int hoechst = 0;
        bool weiter = false;
        int naechste = 0;
        for (;;) {
            ++anzahl;
            hoechst = std::max(hoechst, ort + 1);
            // Eight steps of one byte each at once; the offset only grows then.
            while (it.b - it.a >= 8) {
                const int schritte = acht_kleine_schritte(it.a);
                if (schritte < 0) break;
                it.a += 8;
                anzahl += 8;
                ort += schritte - 16;
                hoechst = std::max(hoechst, ort + 1);
            }
            if (it.a >= it.b) break;
            int wert = *it.a;
            if (wert < 0x80)
                ++it.a;
            else if (!varint_lesen(it.a, it.b, wert))
                return SQLITE_CORRUPT;
            if (wert == 1) {
                if (!varint_lesen(it.a, it.b, naechste) || !varint_lesen(it.a, it.b, wert))
                    return SQLITE_CORRUPT;
                weiter = true;
                ort = wert - 2;
                break;
            }
            ort += wert - 2;
        }
        if (spalte < kRangSpalten) {
            const auto s = static_cast<std::size_t>(spalte);
            ende[s] = std::max(ende[s], hoechst);
            summe += anzahl * static_cast<std::int64_t>(gewicht[s]);
        } else {
            summe += anzahl;
        }
        if (!weiter || naechste < 0) break;
        spalte = naechste;
        if (spaltenwechsel && spalte != erste_spalte) *spaltenwechsel = true;
    }
    f = static_cast<double>(summe);
    return SQLITE_OK;
}

// The row's weighted count of matched tokens per phrase, added in bm25's
// order, and a length the row has at least: in each column with a match,
// the position after its last match. With `roh` the matches after the first
// are read from the list's bytes the iterator holds, as xPhraseNext reads
// them (a 1 starts a column: its number, then its first offset; every other
// value is the offset's step plus 2). `spaltenwechsel` tells whether a
// phrase's matches span more than one column.
int haeufigkeit_lesen(const Fts5ExtensionApi* api, Fts5Context* fts,
                      const std::vector<double>& gewicht, std::vector<double>& freq,
                      int& mindestlaenge, bool roh, bool ganz, bool* spaltenwechsel = nullptr) {
    mindestlaenge = 0;
    std::array<int, kRangSpalten> ende{};
    const bool zaehlen = roh && ganz;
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
        if (zaehlen && spalte >= 0) {
            if (int rc = gezaehlt_lesen(it, spalte, ort, gewicht, f, ende, spaltenwechsel);
                rc != SQLITE_OK)
                return rc;
            freq[p] = f;
            continue;
        }
        const int erste_spalte = spalte;
        while (spalte >= 0) {
            const auto s = static_cast<std::size_t>(spalte);
            f += spalte < kRangSpalten ? gewicht[s] : 1.0;
            if (spalte < kRangSpalten) ende[s] = std::max(ende[s], ort + 1);
            if (spaltenwechsel && spalte != erste_spalte) *spaltenwechsel = true;
            if (!roh) {
                api->xPhraseNext(fts, &it, &spalte, &ort);
                continue;
            }
            if (it.a >= it.b) break;
            int wert = 0;
            if (!varint_lesen(it.a, it.b, wert)) return SQLITE_CORRUPT;
            if (wert == 1) {
                if (!varint_lesen(it.a, it.b, spalte) || !varint_lesen(it.a, it.b, wert))
                    return SQLITE_CORRUPT;
                ort = 0;
            }
            ort += wert - 2;
        }
        freq[p] = f;
    }
    for (const int e : ende) mindestlaenge += e;
    return SQLITE_OK;
}

// haeufigkeit_lesen on the way `weg` has chosen, checking the bytes against
// the API on the first rows.
int haeufigkeit_lesen(const Fts5ExtensionApi* api, Fts5Context* fts,
                      const std::vector<double>& gewicht, std::vector<double>& freq,
                      int& mindestlaenge, Positionsweg& weg) {
    if (!weg.ganze_gewichte) weg.ganze_gewichte = ganze_gewichte(gewicht);
    const bool ganz = *weg.ganze_gewichte;
    if (!weg.roh || weg.zu_pruefen == 0)
        return haeufigkeit_lesen(api, fts, gewicht, freq, mindestlaenge, weg.roh, ganz);
    std::vector<double> roh_freq(freq.size());
    int roh_laenge = 0;
    bool wechsel = false;
    const int rc = haeufigkeit_lesen(api, fts, gewicht, roh_freq, roh_laenge, true, ganz, &wechsel);
    if (rc == SQLITE_CORRUPT)
        weg.roh = false;
    else if (rc != SQLITE_OK)
        return rc;
    if (int rc = haeufigkeit_lesen(api, fts, gewicht, freq, mindestlaenge, false, false);
        rc != SQLITE_OK)
        return rc;
    if (roh_freq != freq || roh_laenge != mindestlaenge) weg.roh = false;
    weg.zu_pruefen = wechsel ? 0 : weg.zu_pruefen - 1;
    return SQLITE_OK;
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
            d->naechste =
                static_cast<std::size_t>(std::lower_bound(m.begin(), m.end(), rowid) - m.begin());
        d->zuletzt = rowid;
        while (d->naechste < m.size() && m[d->naechste] < rowid) ++d->naechste;
        if (d->naechste == m.size() || m[d->naechste] != rowid) {
            sqlite3_result_null(ctx);
            return;
        }
    }
    int mindestlaenge = 0;
    if (int rc = haeufigkeit_lesen(api, fts, d->gewicht, d->freq, mindestlaenge, d->weg);
        rc != SQLITE_OK) {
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

// One row of the match into the Sammlung `ziel`.
int zeile_sammeln(const Fts5ExtensionApi* api, Fts5Context* fts, void* ziel) {
    auto* s = static_cast<Sammlung*>(ziel);
    s->rowids.push_back(api->xRowid(fts));
    if (!s->eine_phrase || s->nur_zeilen) return SQLITE_OK;
    int mindestlaenge = 0;
    if (int rc = haeufigkeit_lesen(api, fts, s->gewicht, s->freq, mindestlaenge, s->weg);
        rc != SQLITE_OK)
        return rc;
    s->haeufigkeit.push_back(s->freq[0]);
    s->mindestlaenge.push_back(mindestlaenge);
    return SQLITE_OK;
}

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
        sqlite3_int64 zeilen = 0;
        if (int rc = api->xRowCount(fts, &zeilen); rc != SQLITE_OK) {
            sqlite3_result_error_code(ctx, rc);
            return;
        }
        // No more hits than rows: one block each instead of a chain of ever larger copies (a
        // common word matches most of 100,000 mails); the part no hit fills is never touched.
        const auto hoechstens = static_cast<std::size_t>(std::max<sqlite3_int64>(zeilen, 0));
        s->rowids.reserve(hoechstens);
        if (s->eine_phrase) {
            if (!s->nur_zeilen) {
                s->haeufigkeit.reserve(hoechstens);
                s->mindestlaenge.reserve(hoechstens);
            }
            // As bm25 computes them.
            sqlite3_int64 token = 0;
            if (int rc = api->xColumnTotalSize(fts, -1, &token); rc != SQLITE_OK) {
                sqlite3_result_error_code(ctx, rc);
                return;
            }
            s->zeilen = zeilen;
            s->avgdl = static_cast<double>(token) / static_cast<double>(zeilen);
        }
    }
    int rc = SQLITE_OK;
    if (!s->auf_einmal) {
        rc = zeile_sammeln(api, fts, s);
    } else if (s->eine_phrase && !s->ganz) {
        // The phrase's rows in ascending rowid order, as the match gives them.
        rc = api->xQueryPhrase(fts, 0, s, zeile_sammeln);
        s->ganz = rc == SQLITE_OK;
    }
    if (rc != SQLITE_OK) {
        sqlite3_result_error_code(ctx, rc);
        return;
    }
    sqlite3_result_int(ctx, 0);
}

}  // namespace

std::expected<void, StoreError> detail::fts_funktionen_anmelden(Verbindung& v) {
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

}  // namespace kelvo::store
