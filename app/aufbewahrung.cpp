/*
 * Turns an account's stored setting into a number of days and the days into a cutoff time; an
 * unset or unreadable setting counts as 0, which means no cutoff.
 */
#include "app/aufbewahrung.hpp"

#include <limits>
#include <string>

#include "store/konten.hpp"

namespace kelvo::app {

std::optional<std::uint32_t> tageszahl_lesen(std::optional<std::string_view> text) {
    if (!text) return std::nullopt;
    std::string_view t = *text;
    // One leading plus is allowed, so "+30" gives 30, while a lone "+" is refused like an empty
    // text.
    if (!t.empty() && t.front() == '+') t.remove_prefix(1);
    if (t.empty()) return std::nullopt;
    std::uint64_t n = 0;
    for (char c : t) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + static_cast<std::uint64_t>(c - '0');
        // Checked after each digit, so n cannot wrap in 64 bits: 4294967295 passes, 4294967296
        // gives nullopt.
        if (n > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    }
    return static_cast<std::uint32_t>(n);
}

AppResult<std::uint32_t> aufbewahrung_tage_lesen(store::Store& store, std::string_view konto) {
    auto wert = store::store_get_account_setting(store, konto, "aufbewahrung_tage");
    // Only a failed store read becomes an error.
    if (!wert) return std::unexpected(AppError::store(std::move(wert.error())));
    std::optional<std::string_view> text;
    if (*wert) text = **wert;
    return tageszahl_lesen(text).value_or(0);
}

AppResult<std::uint32_t> aufbewahrung_tage_standardkonto(Kern& kern) {
    return aufbewahrung_tage_lesen(kern.haupt.speicher, kern.hauptkonto);
}

std::optional<std::int64_t> aufbewahrung_grenze(std::uint32_t tage, std::int64_t jetzt_ms) {
    if (tage == 0) return std::nullopt;
    return jetzt_ms - static_cast<std::int64_t>(tage) * tag_ms;
}

}  // namespace kelvo::app
