/*
 * Reads tasks, notes and their folders from the local store and turns the rows into view records,
 * and passes a new folder order on to the store. The public functions are thin: each picks a store
 * function and hands it to one of three private helpers, for item lists, for folders with counts,
 * or for reordering. Every helper first resolves the optional account, then calls the store under
 * it and wraps a store failure as an `AppError`. Nothing is kept between calls.
 */
#include "app/pim/pimlisten.hpp"

#include <limits>
#include <unordered_map>
#include <utility>

#include "app/laufzeit/kontowahl.hpp"
#include "app/pim/aufgaben.hpp"
#include "app/pim/notizen.hpp"
#include "store/pim/aufgaben.hpp"
#include "store/pim/notizen.hpp"
#include "store/pim/pim_ordner.hpp"
#include "store/sqlite.hpp"

namespace kelvo::app {

namespace {

// Stands for "no limit" in the store calls, which take the limit as an unsigned 32-bit number.
constexpr auto alle = std::numeric_limits<std::uint32_t>::max();

// `Dto` and `Zeile` are deduced from `bauen`; `lesen` is called once with the resolved account and
// must answer an expected list of `Zeile`. Only an error ends the call early: an empty account
// goes on to `lesen` as it is, and no rows give an empty list, not an error.
template <class Dto, class Zeile, class Lesen>
AppResult<std::vector<Dto>> als_sichten(store::Store& store, std::optional<std::string_view> konto,
                                        Lesen lesen, Dto (*bauen)(Zeile)) {
    auto account = konto_oder_hauptkonto(store, konto);
    if (!account) return std::unexpected(std::move(account.error()));
    auto zeilen = lesen(*account);
    if (!zeilen) return std::unexpected(AppError::store(std::move(zeilen.error())));
    std::vector<Dto> liste;
    liste.reserve(zeilen->size());
    for (auto& z : *zeilen) liste.push_back(bauen(std::move(z)));
    return liste;
}

using Ordnerzahlen = std::expected<std::vector<store::OrdnerAnzahl>, store::StoreError> (*)(
    store::Store&, std::string_view);
using Ordnerliste = std::expected<std::vector<core::PimOrdner>, store::StoreError> (*)(
    store::Store&, std::string_view);

// The folders with their counts. The items of no folder are the whole
// number less those in a folder, so no item is read; one read transaction
// keeps the counts consistent with each other.
AppResult<std::vector<PimOrdnerDto>> ordner_mit_anzahl(store::Store& store,
                                                       std::optional<std::string_view> konto,
                                                       Ordnerzahlen je_ordner_zaehlen,
                                                       std::uint32_t store::NotizenAufgaben::*art,
                                                       Ordnerliste ordner_lesen) {
    auto account = konto_oder_hauptkonto(store, konto);
    if (!account) return std::unexpected(std::move(account.error()));
    // Begun after the account is resolved and before the first count. Each early return below
    // leaves without a commit, which loses nothing because only reads happen in between.
    auto lesung = store::Transaktion::beginnen(store.db());
    if (!lesung) return std::unexpected(AppError::store(std::move(lesung.error())));
    auto je_ordner = je_ordner_zaehlen(store, *account);
    if (!je_ordner) return std::unexpected(AppError::store(std::move(je_ordner.error())));
    auto gesamt = store::store_count_notizen_aufgaben(store, *account);
    if (!gesamt) return std::unexpected(AppError::store(std::move(gesamt.error())));
    auto ordner = ordner_lesen(store, *account);
    if (!ordner) return std::unexpected(AppError::store(std::move(ordner.error())));
    // From here on the function works on the rows in memory, so the transaction does not stay open
    // while the list is built.
    if (auto r = lesung->commit(); !r)
        return std::unexpected(AppError::store(std::move(r.error())));

    // The keys are views into the rows of `je_ordner`, not copies, so those rows must stay alive
    // and unchanged as long as the map is used.
    std::unordered_map<std::string_view, std::uint64_t> anzahl;
    std::uint64_t in_ordnern = 0;
    for (const auto& z : *je_ordner) {
        const auto n = static_cast<std::uint64_t>(z.anzahl);
        anzahl[z.ordner] += n;
        in_ordnern += n;
    }
    // `art` selects the total for notes or for tasks; it has to match the kind that `je_ordner`
    // counted.
    const std::uint64_t alle_zusammen = (*gesamt).*art;
    // The numbers are unsigned, so a plain subtraction could wrap to a huge count. With 10 items
    // and 7 in folders this gives 3; with 5 and 7 it gives 0.
    const std::uint64_t ohne = alle_zusammen > in_ordnern ? alle_zusammen - in_ordnern : 0;

    std::vector<PimOrdnerDto> liste;
    liste.reserve(ordner->size());
    for (auto& o : *ordner) {
        std::uint64_t n = 0;
        // A folder without a row in the counts holds nothing and keeps 0.
        if (auto f = anzahl.find(o.id); f != anzahl.end()) n = f->second;
        // A standard folder with 4 items of its own and 3 items in no folder shows 7.
        if (o.standard) n += ohne;
        // `o.id` is moved away here, so the lookup above has to come first. The account is copied
        // because every folder's record needs it.
        liste.push_back(PimOrdnerDto{std::move(o.id), *account, std::move(o.name), o.standard, n});
    }
    return liste;
}

// The counterpart of `als_sichten` for writes without a result: `umordnen` gets the resolved
// account and does its own transaction handling, since none is opened here.
template <class Umordnen>
AppResult<void> reihenfolge(store::Store& store, std::optional<std::string_view> konto,
                            Umordnen umordnen) {
    auto account = konto_oder_hauptkonto(store, konto);
    if (!account) return std::unexpected(std::move(account.error()));
    if (auto r = umordnen(*account); !r)
        return std::unexpected(AppError::store(std::move(r.error())));
    return {};
}

// Maps -1 to 4294967295, while 0 stays 0 and so asks for no notes at all. The sign is tested
// before the cast, so every negative number means the same and not just -1.
std::uint32_t notizgrenze(std::int32_t grenze) {
    return grenze < 0 ? alle : static_cast<std::uint32_t>(grenze);
}

}  // namespace

// Unlike the note lists, the limit is unsigned and passed on unchanged, so there is no negative
// value for "all"; a caller who wants everything passes the largest number.
AppResult<std::vector<AufgabeDto>> aufgaben_auflisten(store::Store& store,
                                                      std::optional<std::string_view> konto,
                                                      std::uint32_t grenze) {
    return als_sichten(
        store, konto,
        [&](const std::string& a) { return store::store_list_aufgaben(store, a, grenze); },
        &aufgabe_dto_bauen);
}

AppResult<std::vector<AufgabeDto>> offene_aufgaben_auflisten(store::Store& store,
                                                             std::optional<std::string_view> konto,
                                                             std::uint32_t grenze) {
    return als_sichten(
        store, konto,
        [&](const std::string& a) { return store::store_list_open_aufgaben(store, a, grenze); },
        &aufgabe_dto_bauen);
}

// Takes no limit, so the result is as long as the store's answer.
AppResult<std::vector<AufgabeDto>> aufgaben_zu_nachricht_laden(
    store::Store& store, std::optional<std::string_view> konto, std::string_view nachricht) {
    return als_sichten(
        store, konto,
        [&](const std::string& a) {
            return store::store_list_aufgaben_of_nachricht(store, a, nachricht);
        },
        &aufgabe_dto_bauen);
}

// The two functions and the member must all belong to tasks. Their types are the same for notes,
// so the compiler would accept a mix-up and the counts would be wrong.
AppResult<std::vector<PimOrdnerDto>> aufgabenordner_auflisten(
    store::Store& store, std::optional<std::string_view> konto) {
    return ordner_mit_anzahl(store, konto, &store::store_count_aufgaben_by_ordner,
                             &store::NotizenAufgaben::aufgaben, &store::store_list_aufgabenordner);
}

// The ids go to the store unchecked; unknown or repeated ones are dealt with there.
AppResult<void> aufgabenordner_reihenfolge_setzen(store::Store& store,
                                                  std::optional<std::string_view> konto,
                                                  const std::vector<std::string>& kennungen) {
    return reihenfolge(store, konto, [&](const std::string& a) {
        return store::store_reorder_aufgabenordner(store, a, kennungen);
    });
}

AppResult<std::vector<NotizDto>> notizen_auflisten(store::Store& store,
                                                   std::optional<std::string_view> konto,
                                                   std::int32_t grenze) {
    return als_sichten(
        store, konto,
        [&](const std::string& a) {
            return store::store_list_notizen(store, a, notizgrenze(grenze));
        },
        &notiz_dto_bauen);
}

// `suche` is passed on as typed; trimming and the handling of a blank search belong to the store,
// so callers need not prepare the text.
AppResult<std::vector<NotizDto>> notizen_suchen(store::Store& store,
                                                std::optional<std::string_view> konto,
                                                std::string_view suche, std::int32_t grenze) {
    return als_sichten(
        store, konto,
        [&](const std::string& a) {
            return store::store_search_notizen(store, a, suche, notizgrenze(grenze));
        },
        &notiz_dto_bauen);
}

AppResult<std::vector<PimOrdnerDto>> notizordner_auflisten(store::Store& store,
                                                           std::optional<std::string_view> konto) {
    return ordner_mit_anzahl(store, konto, &store::store_count_notizen_by_ordner,
                             &store::NotizenAufgaben::notizen, &store::store_list_notizordner);
}

// With a repeated id the later place wins: {"d", "a", "d"} leaves a at 1 and d at 2.
AppResult<void> notizordner_reihenfolge_setzen(store::Store& store,
                                               std::optional<std::string_view> konto,
                                               const std::vector<std::string>& kennungen) {
    return reihenfolge(store, konto, [&](const std::string& a) {
        return store::store_reorder_notizordner(store, a, kennungen);
    });
}

}  // namespace kelvo::app
