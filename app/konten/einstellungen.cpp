/*
 * Keeps the switches as text and turns a store failure into an AppError where the store is called;
 * callers further up pass that error on unchanged. Boolean switches are written as "1" or "0" and
 * read by comparing text, so a missing key falls to the default that the comparison yields.
 * Retention first looks up the main account, then works on that account's id.
 */
#include "app/konten/einstellungen.hpp"

#include <optional>
#include <string>

#include "app/abgleich/aufbewahrung.hpp"
#include "app/konten/kontoregister.hpp"
#include "app/laufzeit/kontowahl.hpp"
#include "store/konten.hpp"

namespace kelvo::app {

namespace {

// A key that was never stored is a success holding an empty optional, so the default is left to
// the caller.
AppResult<std::optional<std::string>> meta(store::Store& store, std::string_view schluessel) {
    auto wert = store::store_get_meta(store, schluessel);
    if (!wert) return std::unexpected(AppError::store(std::move(wert.error())));
    return std::move(*wert);
}

AppResult<void> schalter_schreiben(store::Store& store, std::string_view schluessel, bool an) {
    if (auto r = store::store_set_meta(store, schluessel, an ? "1" : "0"); !r)
        return std::unexpected(AppError::store(std::move(r.error())));
    return {};
}

// On unless the stored text is exactly "0".
AppResult<bool> an_ausser_null(store::Store& store, std::string_view schluessel) {
    auto wert = meta(store, schluessel);
    if (!wert) return std::unexpected(std::move(wert.error()));
    // An empty optional never equals one that holds a value, so a missing key gives true, as "00"
    // does; only "0" gives false.
    return *wert != std::optional<std::string>("0");
}

}  // namespace

AppResult<bool> klick_liest_lesen(store::Store& store) {
    return an_ausser_null(store, "klick_liest");
}

AppResult<void> klick_liest_schreiben(store::Store& store, bool an) {
    return schalter_schreiben(store, "klick_liest", an);
}

AppResult<bool> telefon_waehlt_lesen(store::Store& store) {
    auto wert = meta(store, "telefon_waehlt");
    if (!wert) return std::unexpected(std::move(wert.error()));
    // The same comparison the other way round: a missing key is unequal to "1" and reads as off.
    return *wert == std::optional<std::string>("1");
}

AppResult<void> telefon_waehlt_schreiben(store::Store& store, bool an) {
    return schalter_schreiben(store, "telefon_waehlt", an);
}

AppResult<bool> meldungen_global_lesen(store::Store& store) {
    return an_ausser_null(store, "meldungen_an");
}

AppResult<void> meldungen_global_schreiben(store::Store& store, bool an) {
    return schalter_schreiben(store, "meldungen_an", an);
}

AppResult<bool> meldungen_an_fuer_konto(store::Store& store, std::string_view konto) {
    auto global = meldungen_global_lesen(store);
    // Returns both a failed read and a global "off" as they are; the account's row is then not
    // read.
    if (!global || !*global) return global;
    auto eigen = store::store_get_account_setting(store, konto, "meldungen_an");
    if (!eigen) return std::unexpected(AppError::store(std::move(eigen.error())));
    return !(*eigen && **eigen == "0");
}

AppResult<void> meldungen_an_schreiben(store::Store& store, std::string_view konto, bool an) {
    if (auto r = store::store_set_account_setting(store, konto, "meldungen_an", an ? "1" : "0"); !r)
        return std::unexpected(AppError::store(std::move(r.error())));
    return {};
}

AppResult<std::uint32_t> aufbewahrung_lesen(store::Store& store) {
    // No main account is not an error here: the id is then empty and the read goes on with it.
    auto haupt = hauptkonto_oder_leer(store);
    if (!haupt) return std::unexpected(std::move(haupt.error()));
    return aufbewahrung_tage_lesen(store, *haupt);
}

AppResult<void> aufbewahrung_hauptkonto_setzen(store::Store& store, std::uint32_t tage) {
    auto haupt = hauptkonto_oder_leer(store);
    if (!haupt) return std::unexpected(std::move(haupt.error()));
    return aufbewahrung_setzen(store, *haupt, tage);
}

}  // namespace kelvo::app
