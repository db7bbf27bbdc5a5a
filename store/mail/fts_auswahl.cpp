// The selections of the best full-text hits built on the rank functions: the
// best of a match by rank, the rank of one phrase without a second pass over
// the match, the kept row lengths and the snippets of the chosen rows.

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <queue>
#include <span>
#include <utility>

#include "core/versuch.hpp"
#include "store/mail/fts_anweisungen.hpp"
#include "store/mail/fts_rang.hpp"
#include "store/mail/fts_rangdaten.hpp"

namespace kelvo::store {

namespace fts {

namespace {

struct Kandidat {
    std::int64_t rowid = 0;
    double rang = 0;
    std::int64_t received_at = 0;
    std::string id;
};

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
std::expected<std::int32_t, StoreError> laenge_aus(std::span<const unsigned char> sz) {
    int summe = 0;
    int spalten = 0;
    const unsigned char* a = sz.data();
    const unsigned char* const b = a + sz.size();
    while (a < b) {
        int wert = 0;
        if (!varint_lesen(a, b, wert))
            return std::unexpected(StoreError::corrupt("Volltext: Länge einer Zeile kaputt"));
        summe += wert;
        ++spalten;
    }
    if (spalten != kRangSpalten)
        return std::unexpected(StoreError::corrupt("Volltext: Länge einer Zeile kaputt"));
    return summe;
}

StoreError laenge_fehlt() { return StoreError::corrupt("Volltext: Länge einer Zeile fehlt"); }

std::expected<double, StoreError> zeilenlaenge(Anweisung& a, std::int64_t rowid) {
    a.binden(rowid);
    KELVO_VERSUCH(bool zeile, a.schritt());
    if (!zeile) return std::unexpected(laenge_fehlt());
    KELVO_VERSUCH(auto sz, a.zeile().bytes(0));
    KELVO_VERSUCH(auto n, laenge_aus(sz));
    return static_cast<double>(n);
}

std::expected<double, StoreError> zeilenlaenge(const Zeilenlaengen& l, std::int64_t rowid) {
    const auto i = rowid - l.erste;
    if (i < 0 || i >= static_cast<std::int64_t>(l.laenge.size()) ||
        l.laenge[static_cast<std::size_t>(i)] < 0)
        return std::unexpected(laenge_fehlt());
    return static_cast<double>(l.laenge[static_cast<std::size_t>(i)]);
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

using Ausschnitte = std::vector<std::pair<std::int64_t, std::string>>;

// The table's tokenizer, as its definition names it.
class Zerleger {
  public:
    static std::expected<Zerleger, StoreError> oeffnen(Store& store) {
        fts5_api* api = store.db().fts5();
        if (api == nullptr) return std::unexpected(StoreError::db("SQLite ohne FTS5"));
        Zerleger z;
        void* nutzer = nullptr;
        if (int rc = api->xFindTokenizer(api, "unicode61", &nutzer, &z.art_); rc != SQLITE_OK)
            return std::unexpected(StoreError::db("Volltext: Tokenizer fehlt", rc));
        const char* argumente[] = {"remove_diacritics", "2"};
        if (int rc = z.art_.xCreate(nutzer, argumente, 2, &z.t_); rc != SQLITE_OK)
            return std::unexpected(StoreError::db("Volltext: Tokenizer fehlt", rc));
        return z;
    }
    Zerleger(Zerleger&& z) noexcept : art_(z.art_), t_(std::exchange(z.t_, nullptr)) {}
    Zerleger& operator=(Zerleger&&) = delete;
    ~Zerleger() {
        if (t_) art_.xDelete(t_);
    }

    // Gives each token of `text` to `je` until it answers false; whether it did.
    template <class Je>
    std::expected<bool, StoreError> zerlegen(std::string_view text, int art, Je&& je) {
        struct Lauf {
            Je& je;
            bool angehalten = false;
        } lauf{je};
        const int rc =
            art_.xTokenize(t_, &lauf, art, text.data(), static_cast<int>(text.size()),
                           [](void* p, int, const char* token, int n, int, int) {
                               auto& l = *static_cast<Lauf*>(p);
                               if (l.je(std::string_view(token, static_cast<std::size_t>(n))))
                                   return SQLITE_OK;
                               l.angehalten = true;
                               return SQLITE_DONE;
                           });
        if (lauf.angehalten) return true;
        if (rc != SQLITE_OK) return std::unexpected(StoreError::db("Volltext: Tokenizer", rc));
        return false;
    }

  private:
    Zerleger() = default;
    fts5_tokenizer art_{};
    Fts5Tokenizer* t_ = nullptr;
};

// The tokens the query parser makes of `wort` (with `praefix` as a prefix).
std::expected<std::vector<std::string>, StoreError> anfrage_tokens(Zerleger& z,
                                                                   std::string_view wort,
                                                                   bool praefix) {
    std::vector<std::string> tokens;
    KELVO_SCHRITT(z.zerlegen(wort, FTS5_TOKENIZE_QUERY | (praefix ? FTS5_TOKENIZE_PREFIX : 0),
                             [&](std::string_view t) {
                                 tokens.emplace_back(t);
                                 return true;
                             }));
    return tokens;
}

// Whether `text` may hold a token that the tokenizer makes begin with `token` (lower-case
// ASCII letters and digits, at most 64), judged from the bytes alone: the tokenizer folds each
// character into at most one, an ASCII one only into itself in lower case, and ends a token at
// any other ASCII one. So the token's characters must come in order from ASCII ones equal to
// them and from others, any of which may stand for one of them or for none. False only where
// no token can match.
bool kann_enthalten(std::string_view text, std::string_view token) {
    if (token.empty() || token.size() > 64) return true;
    std::array<std::uint64_t, 128> stellen{};  // per ASCII byte: where it stands in the token
    for (std::size_t i = 0; i < token.size(); ++i) {
        const auto c = static_cast<unsigned char>(token[i]);
        const bool klein = c >= 'a' && c <= 'z';
        if (!klein && !(c >= '0' && c <= '9')) return true;
        stellen[c] |= std::uint64_t{1} << i;
        if (klein) stellen[c - 'a' + 'A'] |= std::uint64_t{1} << i;
    }
    const std::uint64_t ganz = std::uint64_t{1} << (token.size() - 1);
    std::uint64_t d = 0;  // bit i: the token's first i + 1 characters can end here
    for (const char b : text) {
        const auto c = static_cast<unsigned char>(b);
        if (c < 0x80)
            d = ((d << 1) | 1) & stellen[c];
        else
            d |= (d << 1) | 1;
        if (d & ganz) return true;
    }
    return false;
}

// The bodies (a JSON array of rowids) of the snippet table's rows with no token the expression
// matches, when it is one word over every column (`"wort"` or `"wort"*`) that makes one token;
// else none are known.
std::expected<std::string, StoreError> koerper_ohne_treffer(Store& store,
                                                            std::string_view ausdruck) {
    const bool praefix = ausdruck.ends_with('*');
    const auto wort = ausdruck.substr(0, ausdruck.size() - (praefix ? 1 : 0));
    if (wort.size() < 2 || !wort.starts_with('"') || !wort.ends_with('"') ||
        wort.substr(1, wort.size() - 2).find('"') != std::string_view::npos)
        return std::string("[]");
    KELVO_VERSUCH(auto z, Zerleger::oeffnen(store));
    KELVO_VERSUCH(auto tokens, anfrage_tokens(z, wort.substr(1, wort.size() - 2), praefix));
    if (tokens.size() != 1 || tokens[0].empty()) return std::string("[]");
    const std::string_view gesucht = tokens[0];
    KELVO_VERSUCH(auto a, store.db().vorbereiten(kAusschnittKoerper));
    std::vector<std::int64_t> ohne;
    for (;;) {
        KELVO_VERSUCH(bool zeile, a.schritt());
        if (!zeile) break;
        const auto r = a.zeile();
        const auto text = r.roh(1);
        bool getroffen = kann_enthalten(text, gesucht);
        if (getroffen) {
            KELVO_VERSUCH(getroffen,
                          z.zerlegen(text, FTS5_TOKENIZE_DOCUMENT, [&](std::string_view t) {
                              return praefix ? !t.starts_with(gesucht) : t != gesucht;
                          }));
        }
        if (getroffen) continue;
        KELVO_VERSUCH(auto rowid, r.i64(0));
        ohne.push_back(rowid);
    }
    return rowid_liste(ohne);
}

// The snippets of the given rows (a JSON array of rowids), by rowid; with
// `sammlung`, each row's matches gathered into it too.
std::expected<Ausschnitte, StoreError> ausschnitte(Store& store, const std::string& ausdruck,
                                                   const std::string& rowids,
                                                   Sammlung* sammlung = nullptr) {
    auto& db = store.db();
    KELVO_SCHRITT(db.ausfuehren(kAusschnittText));
    KELVO_SCHRITT(db.ausfuehren(kAusschnittTabelle));
    KELVO_SCHRITT(db.ausfuehren(kAusschnittTextLeeren));
    KELVO_SCHRITT(db.ausfuehren(kAusschnittFuellen, rowids));
    KELVO_VERSUCH(auto ohne, koerper_ohne_treffer(store, ausdruck));
    if (ohne != "[]") KELVO_SCHRITT(db.ausfuehren(kAusschnittOhneKoerper, ohne));
    KELVO_SCHRITT(db.ausfuehren(kAusschnittIndex));
    const auto zeile =
        [](const Zeile& z) -> std::expected<std::pair<std::int64_t, std::string>, StoreError> {
        KELVO_VERSUCH(auto rowid, z.i64(0));
        KELVO_VERSUCH(auto text, z.text(1));
        return std::pair{rowid, std::move(text)};
    };
    Ausschnitte liste;
    if (sammlung) {
        KELVO_VERSUCH(auto a, db.vorbereiten(kAusschnitteGesammelt));
        KELVO_VERSUCH(liste, a.binden(ausdruck, Zeiger{sammlung, kSammlungArt}).alle(zeile));
    } else {
        KELVO_VERSUCH(auto a, db.vorbereiten(kAusschnitte));
        KELVO_VERSUCH(liste, a.binden(ausdruck).alle(zeile));
    }
    // Mail text stays no longer than the search.
    KELVO_SCHRITT(db.ausfuehren(kAusschnittLeeren));
    KELVO_SCHRITT(db.ausfuehren(kAusschnittTextLeeren));
    std::sort(liste.begin(), liste.end());
    return liste;
}

// The hit rows of the given rowids with their ranks; with `beste` only the
// best that many by (rank, newest, id). Snippets are made for those rows
// alone. Newest first, ties by id.
std::expected<std::vector<MailTreffer>, StoreError> zeilen_mit_rang(
    Store& store, const std::string& ausdruck, std::vector<std::pair<std::int64_t, double>> raenge,
    std::optional<std::uint32_t> beste, std::optional<Ausschnitte> gemacht = std::nullopt) {
    std::sort(raenge.begin(), raenge.end());
    const auto rang_von = [&raenge](std::int64_t rowid) {
        return std::lower_bound(raenge.begin(), raenge.end(), std::pair{rowid, -HUGE_VAL})->second;
    };
    std::vector<std::int64_t> rowids;
    for (const auto& r : raenge) rowids.push_back(r.first);
    if (beste && rowids.size() > *beste) {
        // Thousands of hits can tie the limit-th rank: they are ordered by the three columns
        // alone, and only the best rows are read whole.
        struct Folge {
            double rang;
            std::int64_t received_at;
            std::string id;
            std::int64_t rowid;
        };
        KELVO_VERSUCH(auto f, store.db().vorbereiten(kRangfolgeZeilen));
        KELVO_VERSUCH(auto folge,
                      f.binden(rowid_liste(rowids))
                          .alle([&](const Zeile& z) -> std::expected<Folge, StoreError> {
                              Folge g;
                              KELVO_VERSUCH(g.rowid, z.i64(0));
                              KELVO_VERSUCH(g.received_at, z.i64(1));
                              KELVO_VERSUCH(g.id, z.text(2));
                              g.rang = rang_von(g.rowid);
                              return g;
                          }));
        const auto n = std::min<std::size_t>(*beste, folge.size());
        std::partial_sort(folge.begin(), folge.begin() + static_cast<std::ptrdiff_t>(n),
                          folge.end(), [](const Folge& x, const Folge& y) {
                              if (x.rang != y.rang) return x.rang < y.rang;
                              if (x.received_at != y.received_at)
                                  return x.received_at > y.received_at;
                              return x.id < y.id;
                          });
        rowids.clear();
        for (std::size_t i = 0; i < n; ++i) rowids.push_back(folge[i].rowid);
        std::sort(rowids.begin(), rowids.end());
    }
    struct Gelesen {
        std::int64_t rowid;
        MailTreffer t;
    };
    KELVO_VERSUCH(auto a, store.db().vorbereiten(kNachrichtenZeilen));
    KELVO_VERSUCH(auto zeilen, a.binden(rowid_liste(rowids))
                                   .alle([&](const Zeile& z) -> std::expected<Gelesen, StoreError> {
                                       Gelesen g;
                                       KELVO_VERSUCH(g.t, store_read_mail_treffer(z));
                                       KELVO_VERSUCH(g.rowid, z.i64(18));
                                       g.t.rang = rang_von(g.rowid);
                                       return g;
                                   }));
    if (!gemacht) {
        KELVO_VERSUCH(gemacht, ausschnitte(store, ausdruck, rowid_liste(rowids)));
    }
    const auto& texte = *gemacht;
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

}  // namespace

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

std::expected<const Zeilenlaengen*, StoreError> zeilenlaengen_fuer(Store& store,
                                                                   const Suchtreffermenge& m,
                                                                   bool lesen) {
    auto& gemerkt = store.zeilenlaengen();
    if (gemerkt && gemerkt->datenstand == m.datenstand &&
        gemerkt->geaendert == store.db().geaendert_gesamt())
        return &*gemerkt;
    gemerkt.reset();
    // Reading all lengths costs about what looking up a sixth of them does.
    if (!lesen || m.zeilen <= 0 || static_cast<std::int64_t>(m.rowids.size()) * 6 < m.zeilen)
        return nullptr;
    KELVO_VERSUCH(auto spanne_a, store.db().vorbereiten(kZeilenspanne));
    KELVO_VERSUCH(auto spanne,
                  spanne_a.erste(
                      [](const Zeile& z) -> std::expected<std::array<std::int64_t, 2>, StoreError> {
                          KELVO_VERSUCH(auto erste, z.i64(0));
                          KELVO_VERSUCH(auto letzte, z.i64(1));
                          return std::array{erste, letzte};
                      }));
    if (!spanne) return nullptr;
    const auto [erste, letzte] = *spanne;
    // Rows far apart would make the table mostly holes.
    if (letzte < erste || letzte - erste >= 4 * m.zeilen + 4096) return nullptr;
    Zeilenlaengen l;
    l.datenstand = m.datenstand;
    l.erste = erste;
    l.laenge.assign(static_cast<std::size_t>(letzte - erste + 1), -1);
    KELVO_VERSUCH(auto a, store.db().vorbereiten(kAlleZeilenlaengen));
    for (;;) {
        KELVO_VERSUCH(bool zeile, a.schritt());
        if (!zeile) break;
        const auto z = a.zeile();
        KELVO_VERSUCH(auto rowid, z.i64(0));
        if (rowid < erste || rowid > letzte)
            return std::unexpected(StoreError::db("Volltext: Längen während des Lesens geändert"));
        KELVO_VERSUCH(auto sz, z.bytes(1));
        KELVO_VERSUCH(l.laenge[static_cast<std::size_t>(rowid - erste)], laenge_aus(sz));
    }
    l.geaendert = store.db().geaendert_gesamt();
    gemerkt = std::move(l);
    return &*gemerkt;
}

void zeilenlaengen_stempeln(Store& store) {
    if (auto& l = store.zeilenlaengen()) l->geaendert = store.db().geaendert_gesamt();
}

std::expected<std::optional<std::string>, StoreError> einziges_token_mit_praefix(
    Store& store, std::string_view wort) {
    KELVO_VERSUCH(auto z, Zerleger::oeffnen(store));
    // As the query parser calls it for a prefix.
    KELVO_VERSUCH(auto tokens, anfrage_tokens(z, wort, true));
    if (tokens.size() != 1 || tokens[0].empty()) return std::nullopt;
    const auto& praefix = tokens[0];
    KELVO_SCHRITT(store.db().ausfuehren(kWoerterTabelle));
    KELVO_VERSUCH(auto a, store.db().vorbereiten(kWortAb));
    const auto ab = [&](std::string von) {
        return a.binden(std::move(von)).erste([](const Zeile& z) { return z.text(0); });
    };
    KELVO_VERSUCH(auto erstes, ab(praefix));
    if (!erstes || !erstes->starts_with(praefix) || erstes->find('"') != std::string::npos)
        return std::nullopt;
    // No token holds U+0000, so the next one after the first is at least this.
    KELVO_VERSUCH(auto naechstes, ab(*erstes + '\x01'));
    if (naechstes && naechstes->starts_with(praefix)) return std::nullopt;
    return erstes;
}

std::expected<bool, StoreError> ausschnitte_ohne_match(Store& store) {
    KELVO_VERSUCH(auto a, store.db().vorbereiten(kFtsDefinitionLesen));
    KELVO_VERSUCH(auto sql, a.erste([](const Zeile& z) { return z.text(0); }));
    return sql && *sql == kFtsDefinition;
}

std::expected<std::vector<MailTreffer>, StoreError> beste_einer_phrase(
    Store& store, const std::string& ausdruck, const Suchtreffermenge& m, std::uint32_t limit,
    const Zeilenlaengen* laengen) {
    if (limit == 0)
        return std::vector<MailTreffer>{};  // the loop below needs one best to compare with
    if (!mit_haeufigkeit(m))
        return std::unexpected(StoreError::db("Volltext: Trefferdaten ohne Häufigkeiten"));
    auto d = rangdaten_der_menge(m);
    std::priority_queue<double, std::vector<double>, std::greater<>> beste;  // worst on top
    std::vector<std::pair<std::int64_t, double>> gerankt;
    // Keeps every hit that beats or ties the limit-th best so far.
    const auto bewerten = [&](std::uint32_t i, double D) {
        d.freq[0] = m.haeufigkeit[i];
        const double score = bm25_wert(d, D);
        if (beste.size() < limit) {
            beste.push(score);
        } else if (score < beste.top()) {
            return;
        } else if (score > beste.top()) {
            beste.pop();
            beste.push(score);
        }
        gerankt.emplace_back(m.rowids[i], -1.0 * score);
    };
    if (laengen) {
        for (std::uint32_t i = 0; i < m.rowids.size(); ++i) {
            KELVO_VERSUCH(auto D, zeilenlaenge(*laengen, m.rowids[i]));
            bewerten(i, D);
        }
    } else {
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
        KELVO_VERSUCH(auto laenge, store.db().vorbereiten(kZeilenlaenge));
        // The lengths are read in batches in rowid order: taken by their bound the
        // hits lie all over the length table, whose pages the reader's small cache
        // would read again for nearly every hit (thousands of hits can share one
        // bound). A batch may rank hits that one by one would have been left out;
        // they fall below the last best and are dropped below.
        std::vector<std::uint32_t> stapel;
        std::size_t stapelgroesse = std::max<std::size_t>(limit, 64);
        while (!offen.empty()) {
            stapel.clear();
            while (!offen.empty() && stapel.size() < stapelgroesse) {
                const auto k = offen.front();
                // Rounding is monotonic, so no hit left can beat or tie the limit-th.
                if (beste.size() >= limit && k.grenze < beste.top()) break;
                std::pop_heap(offen.begin(), offen.end(), kleiner);
                offen.pop_back();
                stapel.push_back(k.i);
            }
            if (stapel.empty()) break;
            stapelgroesse = std::min<std::size_t>(2 * stapelgroesse, 4096);
            std::sort(stapel.begin(), stapel.end());
            for (const auto i : stapel) {
                KELVO_VERSUCH(auto D, zeilenlaenge(laenge, m.rowids[i]));
                bewerten(i, D);
            }
        }
    }
    if (gerankt.empty()) return std::vector<MailTreffer>{};
    // Every hit that ties the limit-th best stays, so the order of the
    // plain statement decides among them.
    const double grenze = -1.0 * beste.top();
    std::erase_if(gerankt, [&](const auto& g) { return g.second > grenze; });
    return zeilen_mit_rang(store, ausdruck, std::move(gerankt), limit);
}

std::expected<std::vector<MailTreffer>, StoreError> zeilen_einer_phrase(
    Store& store, const std::string& ausdruck, const Suchtreffermenge& m,
    const std::vector<std::int64_t>& rowids, const Zeilenlaengen* laengen) {
    if (rowids.empty()) return std::vector<MailTreffer>{};
    auto d = rangdaten_der_menge(m);
    Sammlung gezaehlt;
    KELVO_VERSUCH(auto texte, ausschnitte(store, ausdruck, rowid_liste(rowids), &gezaehlt));
    if (!gezaehlt.eine_phrase && !gezaehlt.rowids.empty())
        return std::unexpected(StoreError::db("Volltext: Ausschnitte nicht aus einer Phrase"));
    KELVO_VERSUCH(auto laenge, store.db().vorbereiten(kZeilenlaenge));
    std::vector<std::pair<std::int64_t, double>> raenge;
    for (const auto rowid : rowids) {
        const auto it = std::lower_bound(gezaehlt.rowids.begin(), gezaehlt.rowids.end(), rowid);
        if (it == gezaehlt.rowids.end() || *it != rowid)
            return std::unexpected(StoreError::corrupt("Volltext: Treffer ohne Ausschnitt"));
        KELVO_VERSUCH(auto D,
                      laengen ? zeilenlaenge(*laengen, rowid) : zeilenlaenge(laenge, rowid));
        d.freq[0] = gezaehlt.haeufigkeit[static_cast<std::size_t>(it - gezaehlt.rowids.begin())];
        raenge.emplace_back(rowid, -1.0 * bm25_wert(d, D));
    }
    return zeilen_mit_rang(store, ausdruck, std::move(raenge), std::nullopt, std::move(texte));
}

}  // namespace fts

}  // namespace kelvo::store
