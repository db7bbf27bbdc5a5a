#include "store/mail/fts_suche.hpp"

#include <algorithm>
#include <array>
#include <functional>

#include "core/versuch.hpp"
#include "store/mail/fts_anweisungen.hpp"
#include "store/mail/fts_ausdruck.hpp"
#include "store/mail/fts_datumsfolge.hpp"
#include "store/mail/fts_rang.hpp"
#include "store/mail/nachrichten.hpp"
#include "store/mail/volltext.hpp"

namespace kelvo::store {

using namespace fts;

std::string_view detail::mail_suche_sql(bool nach_datum) {
    return nach_datum ? kSucheNachDatum : kSucheNachRang;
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

// Up to this many rows a second pass over the match costs less than that table.
constexpr std::int64_t kKleinerMatch = 512;

// Whether the match has more rows than the scope's plain join handles
// cheaply: one in sixteen of the scope's messages, at least 256.
std::expected<bool, StoreError> viele_treffer(Store& store, const std::string& ausdruck,
                                              const Suchbereich& bereich) {
    KELVO_VERSUCH(auto groesse, bereichsgroesse(store, bereich));
    const std::int64_t grenze = std::max<std::int64_t>(256, groesse / 16);
    KELVO_VERSUCH(auto a, store.db().vorbereiten(kTrefferProbe));
    KELVO_VERSUCH(auto n,
                  a.binden(ausdruck, grenze).erste([](const Zeile& z) { return z.i64(0); }));
    return n.value_or(0) >= grenze;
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
        KELVO_VERSUCH(
            treffer, a.binden(ausdruck, rowid_liste(rowids), *match).alle(store_read_mail_treffer));
    } else {
        KELVO_VERSUCH(auto a, store.db().vorbereiten(kTrefferZeilen));
        KELVO_VERSUCH(treffer,
                      a.binden(ausdruck, rowid_liste(rowids)).alle(store_read_mail_treffer));
    }
    std::stable_sort(treffer.begin(), treffer.end(),
                     [](const MailTreffer& x, const MailTreffer& y) {
                         if (x.received_at != y.received_at) return x.received_at > y.received_at;
                         return x.id < y.id;
                     });
    return treffer;
}

bool ohne_zeilenfilter(const Suchfilter& f) {
    return !f.von_ms && !f.bis_ms && !f.nur_anhang && f.von_adresse.empty();
}

// Other connections' commits to tarvex.db and to the index file: both only ever grow.
std::expected<std::int64_t, StoreError> datenstand(Store& store) {
    KELVO_VERSUCH(auto a, store.db().vorbereiten("PRAGMA main.data_version"));
    KELVO_VERSUCH(auto n, a.erste([](const Zeile& z) { return z.i64(0); }));
    KELVO_VERSUCH(auto index, store_volltext_datenstand(store));
    return n.value_or(0) + index;
}

std::string suchtext_von(std::string_view text, bool nur_betreff) {
    return (nur_betreff ? "b:" : "a:") + std::string(text);
}

// Drops the kept tokens once anything changed since they were found.
void praefixtokens_pruefen(Store& store, std::int64_t stand) {
    auto& p = store.praefixtokens();
    if (p && (p->datenstand != stand || p->geaendert != store.db().geaendert_gesamt())) p.reset();
}

// The one token of the index a prefix word stands for, from the kept ones
// (checked by praefixtokens_pruefen in the same search); a search of its own
// (`merken`) keeps what it finds.
std::expected<std::optional<std::string>, StoreError> token_des_praefixes(Store& store,
                                                                          std::string_view wort,
                                                                          bool merken,
                                                                          std::int64_t stand) {
    auto& p = store.praefixtokens();
    if (p) {
        for (const auto& [w, token] : p->woerter)
            if (w == wort) return token;
    }
    KELVO_VERSUCH(auto token, einziges_token_mit_praefix(store, wort));
    if (!merken) return token;
    if (!p) p = Praefixtokens{store.db().geaendert_gesamt(), stand, {}};
    if (p->woerter.size() == Praefixtokens::kWoerterHoechstens)
        p->woerter.erase(p->woerter.begin());
    p->woerter.emplace_back(std::string(wort), token);
    return token;
}

// After the search's own writes (the snippet table's): the kept tokens,
// checked or found in the same search, stay valid for the next one.
void praefixtokens_stempeln(Store& store) {
    if (auto& p = store.praefixtokens()) p->geaendert = store.db().geaendert_gesamt();
}

// The same expression, where a prefix word has only one token of the index
// beginning with it, with that token as a whole word: its rows and their
// positions are the same, so hits, ranks and snippets are too, while the
// full-text table reads the token's list where it would have merged a copy
// of it for the prefix. Read in the search's own transaction; `merken` for
// a search of its own, whose tokens may be kept. `stand` is the search's
// data_version.
std::expected<std::string, StoreError> genauer_suchausdruck(Store& store, std::string_view text,
                                                            bool nur_betreff, bool merken,
                                                            std::int64_t stand) {
    praefixtokens_pruefen(store, stand);
    // The kept hits' own, while nothing changed since they were read.
    if (const auto& g = store.suchtreffer(); g && g->suchtext == suchtext_von(text, nur_betreff) &&
                                             g->geaendert == store.db().geaendert_gesamt() &&
                                             g->datenstand == stand)
        return g->ausdruck;
    const auto woerter = suchwoerter(text);
    const bool praefixe = std::ranges::any_of(woerter, [](const Suchwort& w) { return w.praefix; });
    bool vertraut = false;
    if (praefixe) {
        // Only with the tokenizer whose tokens these are.
        KELVO_VERSUCH(vertraut, ausschnitte_ohne_match(store));
    }
    std::string ausdruck;
    for (const auto& w : woerter) {
        std::optional<std::string> einzig;
        if (w.praefix && vertraut) {
            KELVO_VERSUCH(einzig, token_des_praefixes(store, w.text, merken, stand));
        }
        if (einzig)
            anfuegen(ausdruck, *einzig, false);
        else
            anfuegen(ausdruck, w.text, w.praefix);
    }
    return im_betreff(std::move(ausdruck), nur_betreff);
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

// An empty buffer with the capacity the connection kept in `vorrat`.
template <class T>
std::vector<T> leihen(std::vector<T>& vorrat) {
    std::vector<T> v;
    v.swap(vorrat);
    v.clear();
    return v;
}

// Keeps `v`'s capacity for the next search, unless it is larger than the bound.
template <class T>
void zuruecklegen(std::vector<T>& vorrat, std::vector<T>&& v) {
    if (v.capacity() > Suchpuffer::kSuchpufferHoechstens || v.capacity() <= vorrat.capacity())
        return;
    v.clear();
    vorrat.swap(v);
}

void zuruecklegen(Store& store, Suchtreffermenge&& m) {
    auto& p = store.suchpuffer();
    zuruecklegen(p.treffer, std::move(m.rowids));
    zuruecklegen(p.haeufigkeit, std::move(m.haeufigkeit));
    zuruecklegen(p.mindestlaenge, std::move(m.mindestlaenge));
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
    auto drin = leihen(store.suchpuffer().treffer);
    drin.reserve(match.size());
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
// match. With `haeufigkeit_noetig` a query of one phrase also has what the rank
// of every hit needs.
struct Treffermenge {
    Suchtreffermenge menge;
    bool frisch = true;
};

std::expected<Treffermenge, StoreError> treffermenge(Store& store, const std::string& ausdruck,
                                                     const Suchbereich& bereich,
                                                     bool haeufigkeit_noetig, std::int64_t stand) {
    const auto geaendert = store.db().geaendert_gesamt();
    auto& gemerkt = store.suchtreffer();
    if (gemerkt && gemerkt->ausdruck == ausdruck && gemerkt->konto == bereich.konto &&
        gemerkt->ordner == bereich.ordner && gemerkt->geaendert == geaendert &&
        gemerkt->datenstand == stand &&
        (!haeufigkeit_noetig || !eine_phrase(*gemerkt) || mit_haeufigkeit(*gemerkt))) {
        Treffermenge t{std::move(*gemerkt), false};
        gemerkt.reset();
        return t;
    }
    if (gemerkt) zuruecklegen(store, std::move(*gemerkt));
    gemerkt.reset();
    auto& puffer = store.suchpuffer();
    Sammlung sammlung;
    sammlung.nur_zeilen = !haeufigkeit_noetig;
    sammlung.rowids = leihen(puffer.match);
    if (haeufigkeit_noetig) {
        sammlung.haeufigkeit = leihen(puffer.haeufigkeit);
        sammlung.mindestlaenge = leihen(puffer.mindestlaenge);
    }
    // A prefix's merged postings would be built twice: by the statement's
    // own match and by the query of the phrase. Several words are several
    // phrases, which go row by row anyway.
    sammlung.auf_einmal =
        ausdruck.find('*') == std::string::npos && ausdruck.find(" AND ") == std::string::npos;
    if (sammlung.auf_einmal) {
        KELVO_VERSUCH(auto a, store.db().vorbereiten(kPhraseSammeln));
        KELVO_SCHRITT(a.binden(ausdruck, Zeiger{&sammlung, kSammlungArt}).ausfuehren());
        if (!sammlung.ganz && sammlung.begonnen) {
            // Several phrases: row by row, from a fresh start.
            sammlung.auf_einmal = false;
            sammlung.begonnen = false;
            sammlung.gewicht.clear();
            sammlung.freq.clear();
        }
    }
    if (!sammlung.auf_einmal) {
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
        m.zeilen = sammlung.zeilen;
        m.avgdl = sammlung.avgdl;
    }
    if (sammlung.eine_phrase && haeufigkeit_noetig) {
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
    }
    m.rowids = std::move(rowids);
    zuruecklegen(puffer.match, std::move(match));
    zuruecklegen(puffer.haeufigkeit, std::move(sammlung.haeufigkeit));
    zuruecklegen(puffer.mindestlaenge, std::move(sammlung.mindestlaenge));
    return Treffermenge{std::move(m), true};
}

// Keeps freshly read hits for the count or selection that follows. Called
// at the end of the search, after its only writes (the snippet table's, on
// this connection), so the stamp is the one the next call compares.
void treffer_merken(Store& store, Treffermenge t, std::string_view text, bool nur_betreff) {
    if (!t.frisch) {
        zuruecklegen(store, std::move(t.menge));
        return;
    }
    t.menge.suchtext = suchtext_von(text, nur_betreff);
    t.menge.geaendert = store.db().geaendert_gesamt();
    store.suchtreffer() = std::move(t.menge);
}

// The search inside its transaction, whose data_version is `stand`; with
// `zuoberst` (a transaction of its own) what it read is kept for the next.
std::expected<std::vector<MailTreffer>, StoreError> suche_lesen(
    Store& store, std::string_view text, const Suchbereich& bereich, const Suchfilter& filter,
    std::uint32_t limit, bool nach_datum, bool zuoberst, std::int64_t stand) {
    datumsfolgen_pruefen(store, stand);
    KELVO_VERSUCH(auto ausdruck,
                  genauer_suchausdruck(store, text, filter.nur_betreff, zuoberst, stand));
    std::vector<MailTreffer> treffer;
    const bool ohne_filter = ohne_zeilenfilter(filter);
    KELVO_VERSUCH(auto viele, ohne_filter ? false : viele_treffer(store, ausdruck, bereich));
    if (ohne_filter) {
        KELVO_VERSUCH(auto t, treffermenge(store, ausdruck, bereich, !nach_datum, stand));
        const auto& menge = t.menge;
        // A small match is merged again more cheaply than the snippet table
        // is filled; without hits every path answers nothing.
        bool phrase = eine_phrase(menge) && !menge.rowids.empty() && menge.match > kKleinerMatch;
        const Zeilenlaengen* laengen = nullptr;
        if (phrase) {
            KELVO_VERSUCH(phrase, ausschnitte_ohne_match(store));
        }
        if (phrase) {
            // Only a search of its own keeps the lengths: a caller's transaction may roll back.
            KELVO_VERSUCH(laengen, zeilenlaengen_fuer(store, menge, zuoberst && !nach_datum));
        }
        if (nach_datum) {
            KELVO_VERSUCH(auto rowids,
                          neueste_der_menge(store, bereich, menge.rowids, limit, stand, zuoberst));
            if (phrase) {
                KELVO_VERSUCH(treffer,
                              zeilen_einer_phrase(store, ausdruck, menge, rowids, laengen));
            } else {
                KELVO_VERSUCH(treffer, treffer_lesen(store, ausdruck, rowids, menge.match));
            }
        } else if (phrase) {
            KELVO_VERSUCH(treffer, beste_einer_phrase(store, ausdruck, menge, limit, laengen));
        } else {
            KELVO_VERSUCH(treffer, beste_der_menge(store, ausdruck, menge, limit));
        }
        if (zuoberst && laengen) zeilenlaengen_stempeln(store);
        if (zuoberst) treffer_merken(store, std::move(t), text, filter.nur_betreff);
    } else if (viele && !nach_datum) {
        KELVO_VERSUCH(auto rowids, beste_nach_rang(store, ausdruck, bereich, filter, limit));
        KELVO_VERSUCH(treffer, treffer_lesen(store, ausdruck, rowids));
    } else if (viele && !bereich.konto.empty()) {
        KELVO_VERSUCH(auto a, store.db().vorbereiten(bereich.ordner.empty() ? kKontoNachDatum
                                                                            : kOrdnerNachDatum));
        KELVO_VERSUCH(auto rowids, bedingungen_binden(a, ausdruck, bereich, filter, limit)
                                       .alle([](const Zeile& z) { return z.i64(0); }));
        KELVO_VERSUCH(treffer, treffer_lesen(store, ausdruck, rowids));
    } else {
        KELVO_VERSUCH(auto a,
                      store.db().vorbereiten(nach_datum ? kSucheNachDatum : kSucheNachRang));
        KELVO_VERSUCH(
            treffer,
            bedingungen_binden(a, ausdruck, bereich, filter, limit).alle(store_read_mail_treffer));
    }
    if (zuoberst) {
        praefixtokens_stempeln(store);
        datumsfolgen_stempeln(store);
    }
    return treffer;
}

// The count inside its transaction, as suche_lesen.
std::expected<std::int64_t, StoreError> zahl_lesen(Store& store, std::string_view text,
                                                   const Suchbereich& bereich,
                                                   const Suchfilter& filter, bool zuoberst,
                                                   std::int64_t stand) {
    KELVO_VERSUCH(auto ausdruck,
                  genauer_suchausdruck(store, text, filter.nur_betreff, zuoberst, stand));
    if (ohne_zeilenfilter(filter)) {
        KELVO_VERSUCH(auto menge, treffermenge(store, ausdruck, bereich, false, stand));
        const auto n = static_cast<std::int64_t>(menge.menge.rowids.size());
        if (zuoberst) treffer_merken(store, std::move(menge), text, filter.nur_betreff);
        return n;
    }
    KELVO_VERSUCH(auto viele,
                  bereich.konto.empty() ? false : viele_treffer(store, ausdruck, bereich));
    const auto sql = !viele                   ? kSucheZaehlen
                     : bereich.ordner.empty() ? kKontoZaehlen
                                              : kOrdnerZaehlen;
    KELVO_VERSUCH(auto a, store.db().vorbereiten(sql));
    KELVO_VERSUCH(auto n,
                  bedingungen_binden(a, ausdruck, bereich, filter).erste([](const Zeile& z) {
                      return z.i64(0);
                  }));
    return n.value_or(0);
}

template <typename Lesen>
auto einmal_suchen(Store& store, bool zuoberst, Lesen& lesen)
    -> decltype(lesen(true, std::int64_t{})) {
    // What was committed before the search is found, unless the index is far behind (a first
    // sync's or the update's backlog, the index thread's); a store that only reads answers
    // from the index as it is.
    if (zuoberst) (void)store_volltext_nachziehen(store);
    KELVO_VERSUCH(auto transaktion, Transaktion::beginnen(store.db()));
    KELVO_VERSUCH(const auto stand, datenstand(store));
    KELVO_VERSUCH(auto ergebnis, lesen(zuoberst, stand));
    if (auto r = transaktion.commit(); !r) return std::unexpected(std::move(r.error()));
    return ergebnis;
}

// Runs `lesen(zuoberst, stand)` in a transaction of the search. Hits read
// inside a caller's transaction are not kept: it may still roll back.
template <typename Lesen>
auto in_suchtransaktion(Store& store, Lesen&& lesen) -> decltype(lesen(true, std::int64_t{})) {
    const bool zuoberst = !store.db().in_transaktion();
    auto r = einmal_suchen(store, zuoberst, lesen);
    if (r) return r;
    if (!store_volltext_eingehaengt(store))
        return std::unexpected(StoreError::db(std::string(kSuchindexFehlt)));
    // Damage of the index file met by this search: the file is set aside, a new one built from
    // the rows, and the search asked of it.
    if (!zuoberst || !r.error().datei_beschaedigt()) return r;
    if (auto neu = store_volltext_erneuern(store); !neu || !*neu) return r;
    return einmal_suchen(store, zuoberst, lesen);
}

}  // namespace

std::expected<std::vector<MailTreffer>, StoreError> store_search_mail(
    Store& store, std::string_view text, const Suchbereich& bereich, const Suchfilter& filter,
    std::uint32_t limit, bool nach_datum) {
    if (!suchausdruck(text, filter.nur_betreff) || limit == 0) return std::vector<MailTreffer>{};
    return in_suchtransaktion(store, [&](bool zuoberst, std::int64_t stand) {
        return suche_lesen(store, text, bereich, filter, limit, nach_datum, zuoberst, stand);
    });
}

std::expected<std::int64_t, StoreError> store_count_mail_search_hits(Store& store,
                                                                     std::string_view text,
                                                                     const Suchbereich& bereich,
                                                                     const Suchfilter& filter) {
    if (!suchausdruck(text, filter.nur_betreff)) return 0;
    return in_suchtransaktion(store, [&](bool zuoberst, std::int64_t stand) {
        return zahl_lesen(store, text, bereich, filter, zuoberst, stand);
    });
}

std::expected<MailSuche, StoreError> store_search_mail_mit_zahl(Store& store, std::string_view text,
                                                                const Suchbereich& bereich,
                                                                const Suchfilter& filter,
                                                                std::uint32_t limit,
                                                                bool nach_datum) {
    if (!suchausdruck(text, filter.nur_betreff)) return MailSuche{};
    return in_suchtransaktion(
        store, [&](bool zuoberst, std::int64_t stand) -> std::expected<MailSuche, StoreError> {
            MailSuche m;
            if (limit > 0) {
                KELVO_VERSUCH(m.treffer, suche_lesen(store, text, bereich, filter, limit,
                                                     nach_datum, zuoberst, stand));
            }
            KELVO_VERSUCH(m.gesamt, zahl_lesen(store, text, bereich, filter, zuoberst, stand));
            return m;
        });
}

namespace {

// From the newest mail of a folder down, each step seeks the newest mail
// before the start of the year just found, along the folder's page index.
#define KELVO_JAHR_VON(grenze)                                                                  \
    "CAST(strftime('%Y', (SELECT received_at FROM messages WHERE account = ?1 AND folder = ?2 " \
    "AND received_at > 0" grenze                                                                \
    " ORDER BY received_at DESC LIMIT 1) / 1000, 'unixepoch', "                                 \
    "'localtime') AS INTEGER)"
constexpr std::string_view kOrdnerJahre =
    "WITH RECURSIVE j(jahr) AS (SELECT " KELVO_JAHR_VON("") " UNION ALL SELECT " KELVO_JAHR_VON(
        " AND received_at < 1000 * CAST(strftime('%s', printf('%04d-01-01', j.jahr), 'utc') AS "
        "INTEGER)") " FROM j WHERE j.jahr IS NOT NULL) SELECT jahr FROM j WHERE jahr IS NOT NULL";
#undef KELVO_JAHR_VON

}  // namespace

std::expected<std::vector<int>, StoreError> store_mail_jahre(Store& store,
                                                             const Suchbereich& bereich) {
    KELVO_VERSUCH(auto t, Transaktion::beginnen(store.db()));
    KELVO_VERSUCH(auto ordner_a, store.db().vorbereiten(kBereichsordner));
    KELVO_VERSUCH(
        auto ordner,
        ordner_a.binden(bereich.konto, bereich.ordner)
            .alle([](const Zeile& z)
                      -> std::expected<std::optional<std::array<std::string, 2>>, StoreError> {
                KELVO_VERSUCH(const bool drin, z.flag(3));
                if (!drin) return std::nullopt;
                KELVO_VERSUCH(auto konto, z.text(0));
                KELVO_VERSUCH(auto name, z.text(1));
                return std::array{std::move(konto), std::move(name)};
            }));
    std::vector<int> jahre;
    for (const auto& o : ordner) {
        if (!o) continue;
        KELVO_VERSUCH(auto a, store.db().vorbereiten(kOrdnerJahre));
        KELVO_VERSUCH(
            auto neu,
            a.binden((*o)[0], (*o)[1]).alle([](const Zeile& z) -> std::expected<int, StoreError> {
                KELVO_VERSUCH(const auto j, z.i64(0));
                return static_cast<int>(j);
            }));
        jahre.insert(jahre.end(), neu.begin(), neu.end());
    }
    if (auto r = t.commit(); !r) return std::unexpected(std::move(r.error()));
    std::sort(jahre.begin(), jahre.end(), std::greater<>());
    jahre.erase(std::unique(jahre.begin(), jahre.end()), jahre.end());
    return jahre;
}

}  // namespace kelvo::store
