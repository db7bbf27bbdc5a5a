/*
 * Labels the addresses first and joins the labels afterwards, so the limit is applied before any
 * text is made for the addresses left out.
 */
#include "app/mail/adressliste.hpp"

#include <algorithm>

#include "core/utf8.hpp"

namespace kelvo::app {

std::vector<std::string> adressen_beschriften(const std::vector<core::Address>& adressen,
                                              std::size_t n) {
    std::vector<std::string> aus;
    const std::size_t anzahl = std::min(n, adressen.size());
    aus.reserve(anzahl);
    for (std::size_t i = 0; i < anzahl; ++i) {
        const core::Address& a = adressen[i];
        // The view points into a.name, which stays alive in adressen while the label is built. A
        // missing name becomes an empty view and takes the same path as a blank one.
        const std::string_view name = a.name ? core::utf8::trimmen(*a.name) : std::string_view{};
        if (name.empty() || name == a.email) {
            aus.push_back(a.email);
        } else {
            aus.push_back(std::string(name) + " <" + a.email + ">");
        }
    }
    return aus;
}

std::string adressliste_text(const std::vector<core::Address>& adressen) {
    constexpr std::size_t hoechstens = 12;
    std::string zeile;
    for (const std::string& eintrag : adressen_beschriften(adressen, hoechstens)) {
        if (!zeile.empty()) zeile.append(", ");
        zeile.append(eintrag);
    }
    // With 13 addresses, 13 - 12 gives " und 1 weitere". The test also keeps the unsigned
    // difference from wrapping for shorter lists.
    if (adressen.size() > hoechstens) {
        zeile = zeile + " und " + std::to_string(adressen.size() - hoechstens) + " weitere";
    }
    return zeile;
}

}  // namespace kelvo::app
