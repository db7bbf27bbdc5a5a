/*
 * Settles which account a store operation works on and then runs it. Most functions follow one
 * path: hauptkonto_sicht or konto_waehlen gives the account, the store call runs with it, and a
 * store error is wrapped as an AppError. Nothing is kept between calls, so a changed main account
 * takes effect at the next call. eigene_adressen_sammeln stands apart, as it covers all accounts.
 */
#include "app/konten/konto_sicht.hpp"

#include <algorithm>

#include "core/docs.hpp"
#include "core/text.hpp"
#include "core/utf8.hpp"
#include "store/konten.hpp"
#include "store/mail/adressen.hpp"
#include "store/mail/assistenz.hpp"
#include "store/mail/nachrichten.hpp"
#include "store/mail/ordner.hpp"

namespace kelvo::app {

namespace {

// Reading and writing share this key; changing it would leave values already stored under the old
// name unread.
constexpr std::string_view kEingeklappt = "postfach_eingeklappt";

// The positions of the first "<" and the first ">" when "<" comes first.

}  // namespace

// The view holds a reference to the store and must not outlive it. A missing main account is no
// error here: the account becomes "", and the operations below pass that on to the store.
std::expected<KontoSicht, AppError> hauptkonto_sicht(store::Store& store) {
    auto konto = hauptkonto_text(store);
    if (!konto) return std::unexpected(std::move(konto.error()));
    return KontoSicht{konto->value_or(std::string()), store};
}

std::expected<KontoSicht, AppError> konto_waehlen(store::Store& store,
                                                  const std::optional<std::string>& konto) {
    // Only the presence of a value is tested, so a given empty string is used as the account ""
    // and does not fall back to the main account.
    if (konto) return KontoSicht{*konto, store};
    return hauptkonto_sicht(store);
}

// Unlike hauptkonto_sicht, this keeps a missing main account apart as an empty optional. The text
// is moved out into the result, so it does not depend on the connection, which ends with the
// function.
std::expected<std::optional<std::string>, std::string> hauptkonto_aus_datenordner_lesen(
    const std::filesystem::path& datenordner) {
    auto db = store::store_open_in_data_dir(datenordner);
    if (!db) return std::unexpected(db.error().text());
    auto konto = hauptkonto_text(*db);
    if (!konto) return std::unexpected(konto.error().text());
    return std::move(*konto);
}

std::expected<bool, AppError> postfach_eingeklappt_lesen(store::Store& store) {
    auto sicht = hauptkonto_sicht(store);
    if (!sicht) return std::unexpected(std::move(sicht.error()));
    auto wert = store::store_get_account_setting(store, sicht->konto, kEingeklappt);
    if (!wert) return std::unexpected(AppError::store(std::move(wert.error())));
    // Only the exact text "ja" means collapsed. A missing setting, "Ja" or "ja " all read as not
    // collapsed.
    return *wert && **wert == "ja";
}

std::expected<void, AppError> postfach_eingeklappt_setzen(store::Store& store, bool ja) {
    auto sicht = hauptkonto_sicht(store);
    if (!sicht) return std::unexpected(std::move(sicht.error()));
    // False is written as "nein" and does not remove the setting.
    if (auto r =
            store::store_set_account_setting(store, sicht->konto, kEingeklappt, ja ? "ja" : "nein");
        !r)
        return std::unexpected(AppError::store(std::move(r.error())));
    return {};
}

namespace {

// Passes a store result on with its error wrapped, so callers can return it in one line.
template <class T>
std::expected<T, AppError> gespeichert(std::expected<T, store::StoreError> r) {
    if (!r) return std::unexpected(AppError::store(std::move(r.error())));
    return std::move(*r);
}

// The void case needs its own overload, because the template above moves a value out of the result
// and void has none. Overload resolution prefers this one over the template.
std::expected<void, AppError> gespeichert(std::expected<void, store::StoreError> r) {
    if (!r) return std::unexpected(AppError::store(std::move(r.error())));
    return {};
}

}  // namespace

std::expected<void, AppError> ordner_favorit_hauptkonto_setzen(store::Store& store,
                                                               std::string_view ordner,
                                                               bool favorit) {
    auto sicht = hauptkonto_sicht(store);
    if (!sicht) return std::unexpected(std::move(sicht.error()));
    return gespeichert(store::store_set_folder_favorit(store, sicht->konto, ordner, favorit));
}

std::expected<bool, AppError> gespeicherte_anrede_loeschen(store::Store& store,
                                                           const std::optional<std::string>& konto,
                                                           std::string_view adresse) {
    auto sicht = konto_waehlen(store, konto);
    if (!sicht) return std::unexpected(std::move(sicht.error()));
    return gespeichert(store::store_delete_anrede(store, sicht->konto, adresse));
}

std::expected<std::vector<std::string>, AppError> einschaetzungen_vorhanden_ermitteln(
    store::Store& store, const std::optional<std::string>& konto, std::string_view ordner) {
    auto sicht = konto_waehlen(store, konto);
    if (!sicht) return std::unexpected(std::move(sicht.error()));
    // The kind string selects the entries and must match the one they were stored under;
    // entwuerfe_vorhanden_ermitteln makes the same call with "entwurf".
    return gespeichert(
        store::store_list_assisted_message_ids(store, sicht->konto, "einschaetzung/2", ordner));
}

std::expected<std::vector<std::string>, AppError> entwuerfe_vorhanden_ermitteln(
    store::Store& store, const std::optional<std::string>& konto, std::string_view ordner) {
    auto sicht = konto_waehlen(store, konto);
    if (!sicht) return std::unexpected(std::move(sicht.error()));
    return gespeichert(
        store::store_list_assisted_message_ids(store, sicht->konto, "entwurf", ordner));
}

// The current time comes from the caller and no clock is read here, so the same store and time can
// be counted repeatably.
std::expected<store::PimBestand, AppError> bestand_zaehlen(store::Store& store,
                                                           const std::optional<std::string>& konto,
                                                           std::int64_t jetzt) {
    auto sicht = konto_waehlen(store, konto);
    if (!sicht) return std::unexpected(std::move(sicht.error()));
    return gespeichert(store::store_count_pim_overview(store, sicht->konto, jetzt));
}

AppResult<std::vector<std::string>> eigene_adressen_sammeln(store::Store& store) {
    auto ids = store::store_list_account_ids(store);
    if (!ids) return std::unexpected(AppError::store(std::move(ids.error())));
    // From here on this local name hides the helper of the same name, so the error is wrapped by
    // hand.
    auto gespeichert = store::store_list_eigene_adressen(store);
    if (!gespeichert) return std::unexpected(AppError::store(std::move(gespeichert.error())));
    std::vector<std::string> aus;
    auto nehmen = [&](const std::string& text) {
        // Normalising comes before the comparison below: " A@X " and "a@x" both become "a@x" and
        // end as one entry, while an account id such as "k1" has no "@" and is dropped.
        auto klein = core::klein(core::utf8::trimmen(text));
        if (klein.find('@') != std::string::npos) aus.push_back(std::move(klein));
    };
    for (const auto& id : *ids) nehmen(id);
    for (const auto& a : *gespeichert) nehmen(a);
    // std::unique removes only neighbouring repeats, so the sorting has to come first.
    std::sort(aus.begin(), aus.end());
    aus.erase(std::unique(aus.begin(), aus.end()), aus.end());
    return aus;
}

}  // namespace kelvo::app
