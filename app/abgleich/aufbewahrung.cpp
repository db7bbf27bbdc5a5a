/*
 * Reads an account's stored retention text as a day count and turns days into a cut-off time,
 * leaving parsing and date arithmetic to sync.
 */
#include "app/abgleich/aufbewahrung.hpp"

#include <string>

#include "store/konten.hpp"
#include "sync/ordner_abgleich.hpp"

namespace kelvo::app {

std::optional<std::uint32_t> tageszahl_lesen(std::optional<std::string_view> text) {
    if (!text) return std::nullopt;
    return sync::tageszahl_lesen(*text);
}

AppResult<std::uint32_t> aufbewahrung_tage_lesen(store::Store& store, std::string_view konto) {
    auto wert = store::store_get_account_setting(store, konto, "aufbewahrung_tage");
    if (!wert) return std::unexpected(AppError::store(std::move(wert.error())));
    std::optional<std::string_view> text;
    // The outer layer of wert is the store's error, already returned above; the inner one is a
    // setting that was never stored.
    if (*wert) text = **wert;
    // "30" gives 30; a missing setting, "-5" or "4294967296" gives 0, not an error.
    return tageszahl_lesen(text).value_or(0);
}

AppResult<std::uint32_t> aufbewahrung_tage_hauptkonto(Kern& kern) {
    return aufbewahrung_tage_lesen(kern.haupt.speicher, kern.hauptkonto);
}

std::optional<std::int64_t> aufbewahrung_grenze(std::uint32_t tage, std::int64_t jetzt_ms) {
    return sync::aufbewahrung_cutoff(tage, jetzt_ms);
}

}  // namespace kelvo::app
