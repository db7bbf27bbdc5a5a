/*
 * Reads the stored contacts and address books of one account and sets the order of the books, all
 * from the store without asking the provider. The two contact lists share `als_sichten`, which
 * settles the account, loads what the views need once, runs the caller's query and turns each
 * contact into its view. For the lists a missing main account is an empty result, not an error.
 * The first step that fails ends the call with its error.
 */
#include "app/pim/kontaktlisten.hpp"

#include <unordered_set>
#include <utility>

#include "app/laufzeit/kontowahl.hpp"
#include "app/pim/kontakt_sicht.hpp"
#include "core/utf8.hpp"
#include "store/pim/anreden.hpp"
#include "store/pim/kontakte.hpp"

namespace kelvo::app {

namespace {

// The account to read, or none when there is no stored main account.
AppResult<std::optional<std::string>> konto_bestimmen(store::Store& store,
                                                      std::optional<std::string_view> konto) {
    auto account = konto_oder_hauptkonto(store, konto);
    if (!account) return std::unexpected(std::move(account.error()));
    // Only an absent `konto` that resolves to "" means that there is no main account. An empty id
    // the caller passed itself goes on as the account to read.
    if (account->empty() && !konto) return std::optional<std::string>();
    return std::optional<std::string>(std::move(*account));
}

// `lesen` takes the account id and answers the store's result. It runs only once the account, the
// forms of address and the own addresses are there, so it isn't called when there is no account.
template <class Lesen>
AppResult<std::vector<KontaktDto>> als_sichten(store::Store& store,
                                               std::optional<std::string_view> konto, Lesen lesen) {
    auto account = konto_bestimmen(store, konto);
    if (!account) return std::unexpected(std::move(account.error()));
    std::vector<KontaktDto> liste;
    if (!*account) return liste;
    auto anreden = anreden_laden(store, **account);
    if (!anreden) return std::unexpected(std::move(anreden.error()));
    const auto verzeichnis = anredeverzeichnis_bauen(std::move(*anreden));
    auto eigene = eigene_adressen_sammeln(store);
    if (!eigene) return std::unexpected(std::move(eigene.error()));
    // Built once for the whole list and shared by all its contacts; the addresses are collected
    // without naming an account.
    const std::unordered_set<std::string> eigen(eigene->begin(), eigene->end());
    auto kontakte = lesen(**account);
    if (!kontakte) return std::unexpected(AppError::store(std::move(kontakte.error())));
    liste.reserve(kontakte->size());
    // Each contact is moved into its view, so `kontakte` must not be read after this loop.
    for (auto& k : *kontakte)
        liste.push_back(anrede_fuer_kontakt(std::move(k), verzeichnis, eigen));
    return liste;
}

}  // namespace

AppResult<std::vector<KontaktDto>> kontakte_auflisten(store::Store& store,
                                                      std::optional<std::string_view> konto,
                                                      std::optional<std::string_view> ordner) {
    // The lambda holds references to the parameters. That holds good because `als_sichten` calls
    // it before returning and doesn't keep it.
    return als_sichten(store, konto, [&](const std::string& account) {
        return store::store_list_kontakte(store, account, ordner);
    });
}

AppResult<std::vector<KontaktDto>> kontakte_durchsuchen(store::Store& store,
                                                        std::optional<std::string_view> konto,
                                                        std::string_view suche,
                                                        std::optional<std::string_view> ordner,
                                                        std::uint32_t grenze) {
    return als_sichten(store, konto, [&](const std::string& account) {
        // " anna " searches for "anna"; a text of blanks becomes "", which filters nothing out,
        // though `grenze` still applies.
        return store::store_search_kontakte(store, account, core::utf8::trimmen(suche), ordner,
                                            grenze);
    });
}

AppResult<std::vector<core::PimOrdner>> kontaktordner_auflisten(
    store::Store& store, std::optional<std::string_view> konto) {
    auto account = konto_bestimmen(store, konto);
    if (!account) return std::unexpected(std::move(account.error()));
    if (!*account) return std::vector<core::PimOrdner>();
    auto ordner = store::store_list_kontaktordner(store, **account);
    if (!ordner) return std::unexpected(AppError::store(std::move(ordner.error())));
    // Sets the resolved account on every folder, so the caller gets it even when it passed none.
    for (auto& o : *ordner) o.account = **account;
    return std::move(*ordner);
}

AppResult<void> kontaktordner_reihenfolge_setzen(store::Store& store,
                                                 std::optional<std::string_view> konto,
                                                 const std::vector<std::string>& kennungen) {
    // Has no early answer for a missing main account, unlike the lists: the store is then called
    // with an empty account id.
    auto account = konto_oder_hauptkonto(store, konto);
    if (!account) return std::unexpected(std::move(account.error()));
    if (auto r = store::store_reorder_kontaktordner(store, *account, kennungen); !r)
        return std::unexpected(AppError::store(std::move(r.error())));
    return {};
}

}  // namespace kelvo::app
