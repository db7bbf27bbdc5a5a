#include "store/mail/fts_datumsfolge.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "core/versuch.hpp"
#include "store/mail/fts_anweisungen.hpp"

namespace kelvo::store::fts {

namespace {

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

// The kept order of the scope (checked by datumsfolgen_pruefen in the same
// search), or with `merken` a new empty one; none else.
Datumsfolge* datumsfolge_fuer(Store& store, const std::string& konto, const std::string& ordner,
                              std::int64_t stand, bool merken) {
    auto& folgen = store.datumsfolgen();
    for (auto& f : folgen)
        if (f.konto == konto && f.ordner == ordner) return &f;
    if (!merken) return nullptr;
    if (folgen.size() == Datumsfolge::kFolgenHoechstens) folgen.erase(folgen.begin());
    folgen.push_back(
        Datumsfolge{store.db().geaendert_gesamt(), stand, konto, ordner, {}, 0, false, false});
    return &folgen.back();
}

// Appends the next whole seconds along the scope's page index to `f`, at
// least as many rows as it holds already (and 512), each second sorted by
// id; false when the next second would make it longer than it is kept
// (the whole seconds appended before that one stay).
std::expected<bool, StoreError> datumsfolge_verlaengern(Store& store, Datumsfolge& f) {
    const bool im_ordner = !f.ordner.empty();
    const bool anfang = f.rowids.empty();
    KELVO_VERSUCH(auto a,
                  store.db().vorbereiten(anfang ? (im_ordner ? kOrdnerNeueste : kKontoNeueste)
                                                : (im_ordner ? kOrdnerVorher : kKontoVorher)));
    if (im_ordner && anfang)
        a.binden(f.konto, f.ordner);
    else if (im_ordner)
        a.binden(f.konto, f.ordner, f.letzte_sekunde);
    else if (anfang)
        a.binden(f.konto);
    else
        a.binden(f.konto, f.letzte_sekunde);
    const std::size_t mindestens = std::max<std::size_t>(512, f.rowids.size());
    std::size_t neu = 0;
    std::int64_t zeit = 0;
    std::vector<std::pair<std::string, std::int64_t>> sekunde;  // (id, rowid) of the second `zeit`
    const auto passt = [&] {
        return f.rowids.size() + sekunde.size() <= Datumsfolge::kZeilenHoechstens;
    };
    const auto abschliessen = [&] {
        std::sort(sekunde.begin(), sekunde.end());
        for (const auto& s : sekunde) f.rowids.push_back(s.second);
        neu += sekunde.size();
        if (!sekunde.empty()) f.letzte_sekunde = zeit;
        sekunde.clear();
    };
    for (;;) {
        KELVO_VERSUCH(bool zeile, a.schritt());
        if (!zeile) {
            if (!passt()) return false;
            abschliessen();
            f.ganz = true;
            return true;
        }
        const auto z = a.zeile();
        KELVO_VERSUCH(auto received_at, z.i64(1));
        if (!sekunde.empty() && received_at != zeit) {
            abschliessen();
            if (neu >= mindestens) return true;
        }
        zeit = received_at;
        if (z.typ(2) != Spaltentyp::Text)
            return std::unexpected(StoreError::corrupt("Volltext: Kennung ohne Text"));
        KELVO_VERSUCH(auto rowid, z.i64(0));
        KELVO_VERSUCH(auto id, z.text(2));
        sekunde.emplace_back(std::move(id), rowid);
        if (!passt()) return false;
    }
}

// The newest `limit` hits of `menge` (ascending rowids) in the order `f`
// keeps, walked further (`verlaengern`) where it holds fewer; none when that
// is not allowed or the order would grow longer than it is kept.
std::expected<std::optional<std::vector<std::int64_t>>, StoreError> neueste_aus_der_folge(
    Store& store, Datumsfolge& f, const std::vector<std::int64_t>& menge, std::uint32_t limit,
    bool verlaengern) {
    std::vector<std::int64_t> gefunden;
    std::size_t i = 0;
    for (;;) {
        for (; i < f.rowids.size() && gefunden.size() < limit && gefunden.size() < menge.size();
             ++i) {
            if (std::binary_search(menge.begin(), menge.end(), f.rowids[i]))
                gefunden.push_back(f.rowids[i]);
        }
        if (gefunden.size() == limit || gefunden.size() == menge.size() || f.ganz) return gefunden;
        if (!verlaengern || f.voll) return std::nullopt;
        KELVO_VERSUCH(bool weiter, datumsfolge_verlaengern(store, f));
        if (!weiter) {
            f.voll = true;
            return std::nullopt;
        }
    }
}

// Per account the `limit` newest hits, ties by id, are kept in a heap whose
// top is the last of them; a row that cannot enter is judged before its id
// is copied.
bool vorher(const Schluessel& x, const Schluessel& y) {
    if (x.received_at != y.received_at) return x.received_at > y.received_at;
    return x.id < y.id;
}

// The `limit` newest hits of `menge` in one account (in `ordner` unless it is
// empty) along its page index, with the id walk beside it; `gesehen` counts
// the hits the walks of the scope have read, so a walk ends once every hit is seen.
std::expected<std::vector<Schluessel>, StoreError> neueste_im_konto(
    Store& store, const std::string& konto, const std::string& ordner,
    const std::vector<std::int64_t>& menge, std::uint32_t limit, std::size_t& gesehen) {
    const auto drin = [&menge](std::int64_t rowid) {
        return std::binary_search(menge.begin(), menge.end(), rowid);
    };
    // Hits of the last second the page walk reads before the id walk joins
    // it. Having read h of them, the id walk needs at most limit × (the
    // account's mail) / h rows, each a seek into the table, ten times a
    // step along the index: it joins once that is below what the page walk
    // has read already.
    KELVO_VERSUCH(auto im_konto, bereichsgroesse(store, Suchbereich::postfach(konto)));
    const auto gleichstand_bis = std::max<std::int64_t>(
        2 * static_cast<std::int64_t>(limit) + 64,
        static_cast<std::int64_t>(std::ceil(
            std::sqrt(10.0 * static_cast<double>(limit) * static_cast<double>(im_konto)))));
    KELVO_VERSUCH(auto a, store.db().vorbereiten(ordner.empty() ? kKontoNeueste : kOrdnerNeueste));
    if (ordner.empty())
        a.binden(konto);
    else
        a.binden(konto, ordner);
    std::vector<Schluessel> eigene;
    eigene.reserve(limit);
    std::int64_t gleichstand = 0;
    std::optional<Anweisung> kennungen;
    std::int64_t sekunde = 0;
    std::size_t fehlen = 0;               // rows of `sekunde` among the newest `limit`
    std::vector<Schluessel> der_sekunde;  // the id walk's hits of `sekunde`, in id order
    bool durch_kennungen = false;
    for (;;) {
        if (kennungen) {
            KELVO_VERSUCH(bool zeile, kennungen->schritt());
            if (!zeile) {
                kennungen.reset();  // the page walk ends by itself
            } else {
                const auto z = kennungen->zeile();
                KELVO_VERSUCH(auto rowid, z.i64(0));
                KELVO_VERSUCH(auto received_at, z.i64(1));
                if (received_at == sekunde && drin(rowid)) {
                    Schluessel k;
                    k.rowid = rowid;
                    k.received_at = received_at;
                    KELVO_VERSUCH(k.id, z.text(2));
                    der_sekunde.push_back(std::move(k));
                    if (der_sekunde.size() == fehlen) {
                        durch_kennungen = true;
                        break;
                    }
                }
            }
        }
        KELVO_VERSUCH(bool zeile, a.schritt());
        if (!zeile) break;
        const auto z = a.zeile();
        KELVO_VERSUCH(auto rowid, z.i64(0));
        if (!drin(rowid)) continue;
        ++gesehen;
        KELVO_VERSUCH(auto received_at, z.i64(1));
        if (eigene.size() >= limit) {
            const auto& letzter = eigene.front();
            if (received_at < letzter.received_at) break;  // the walk goes back in time
            if (!kennungen && ++gleichstand == gleichstand_bis) {
                // Every hit newer than this second is in the heap now, for good.
                sekunde = letzter.received_at;
                fehlen = limit -
                         static_cast<std::size_t>(std::ranges::count_if(
                             eigene, [&](const Schluessel& e) { return e.received_at > sekunde; }));
                KELVO_VERSUCH(auto k, store.db().vorbereiten(kKontoNachKennung));
                k.binden(konto);
                kennungen.emplace(std::move(k));
            }
            if (z.typ(2) != Spaltentyp::Text)
                return std::unexpected(StoreError::corrupt("Volltext: Kennung ohne Text"));
            if (z.roh(2) >= letzter.id) {
                if (gesehen == menge.size()) break;
                continue;
            }
            std::pop_heap(eigene.begin(), eigene.end(), vorher);
            eigene.pop_back();
        }
        Schluessel k;
        k.rowid = rowid;
        k.received_at = received_at;
        KELVO_VERSUCH(k.id, z.text(2));
        eigene.push_back(std::move(k));
        std::push_heap(eigene.begin(), eigene.end(), vorher);
        if (gesehen == menge.size()) break;  // every hit seen
    }
    if (durch_kennungen) {
        std::erase_if(eigene, [&](const Schluessel& e) { return e.received_at <= sekunde; });
        std::move(der_sekunde.begin(), der_sekunde.end(), std::back_inserter(eigene));
    }
    return eigene;
}

}  // namespace

// Drops the kept orders by date once anything changed since they were walked.
void datumsfolgen_pruefen(Store& store, std::int64_t stand) {
    const auto geaendert = store.db().geaendert_gesamt();
    std::erase_if(store.datumsfolgen(), [&](const Datumsfolge& f) {
        return f.datenstand != stand || f.geaendert != geaendert;
    });
}

// After the search's own writes (the snippet table's): the kept orders,
// checked at its start, stay valid for the next one.
void datumsfolgen_stempeln(Store& store) {
    for (auto& f : store.datumsfolgen()) f.geaendert = store.db().geaendert_gesamt();
}

// The newest `limit` hits, ties by id, from the kept order by date of each
// account in the scope, walked further where it is too short; where it
// would grow too long, along the page index, each walk stopping once it
// holds `limit` rows and has passed their time. `stand` is the search's
// data_version; a new order is kept only with `merken`.
//
// Mail of one arrival second can be tens of thousands of rows (a copied or
// imported mailbox), which the page index gives in its own order, so the
// walk would read the whole second for the lowest ids in it. Once it has
// read a while in the second where the chosen rows end, a second walk in id
// order beside it looks for the hits of that second; whichever ends first
// gives the answer: the page walk when it leaves the second, the id walk
// when it holds the ones still missing.
std::expected<std::vector<std::int64_t>, StoreError> neueste_der_menge(
    Store& store, const Suchbereich& bereich, const std::vector<std::int64_t>& menge,
    std::uint32_t limit, std::int64_t stand, bool merken) {
    if (limit == 0 || menge.empty()) return std::vector<std::int64_t>{};
    // Few hits: their keys are looked up rather than found along the index,
    // unless the kept order of the account holds them already.
    KELVO_VERSUCH(auto groesse, bereichsgroesse(store, bereich));
    const auto n = static_cast<std::int64_t>(menge.size());
    if (n * n <= 4 * static_cast<std::int64_t>(limit) * groesse) {
        if (auto* f = bereich.konto.empty()
                          ? nullptr
                          : datumsfolge_fuer(store, bereich.konto, bereich.ordner, stand, false)) {
            KELVO_VERSUCH(auto r, neueste_aus_der_folge(store, *f, menge, limit, false));
            if (r) return std::move(*r);
        }
        KELVO_VERSUCH(auto a, store.db().vorbereiten(kSchluessel));
        KELVO_VERSUCH(auto gewaehlt, a.binden(rowid_liste(menge)).alle(schluessel_lesen));
        return neueste_zuerst(std::move(gewaehlt), limit);
    }
    std::vector<std::string> konten;
    if (!bereich.konto.empty()) {
        konten.push_back(bereich.konto);
    } else {
        KELVO_VERSUCH(auto a, store.db().vorbereiten(kKontenMitPost));
        KELVO_VERSUCH(konten, a.alle([](const Zeile& z) { return z.text(0); }));
    }
    std::vector<Schluessel> gewaehlt;
    std::vector<std::int64_t> aus_folgen;  // the chosen of the accounts taken from a kept order
    std::size_t gesehen = 0;
    for (const auto& konto : konten) {
        if (gesehen == menge.size()) break;  // every hit seen
        if (auto* f = datumsfolge_fuer(store, konto, bereich.ordner, stand, merken)) {
            KELVO_VERSUCH(auto r, neueste_aus_der_folge(store, *f, menge, limit, true));
            if (r && konten.size() == 1) return std::move(*r);
            if (r) {
                aus_folgen.insert(aus_folgen.end(), r->begin(), r->end());
                continue;
            }
        }
        KELVO_VERSUCH(auto eigene,
                      neueste_im_konto(store, konto, bereich.ordner, menge, limit, gesehen));
        std::move(eigene.begin(), eigene.end(), std::back_inserter(gewaehlt));
    }
    if (!aus_folgen.empty()) {
        // Only these few rows are read for the keys that order them among the accounts.
        KELVO_VERSUCH(auto a, store.db().vorbereiten(kSchluessel));
        KELVO_VERSUCH(auto schluessel, a.binden(rowid_liste(aus_folgen)).alle(schluessel_lesen));
        std::move(schluessel.begin(), schluessel.end(), std::back_inserter(gewaehlt));
    }
    return neueste_zuerst(std::move(gewaehlt), limit);
}

}  // namespace kelvo::store::fts
