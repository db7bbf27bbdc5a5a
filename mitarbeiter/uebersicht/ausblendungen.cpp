/*
 * Turns the command's JSON list into dismissal records, all or nothing: one bad entry rejects the
 * whole list, so the result has as many records as the input has entries.
 */
#include "mitarbeiter/uebersicht/ausblendungen.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace kelvo::mitarbeiter {

namespace {

std::optional<Ausblendung> eintrag_lesen(const nlohmann::json& w) {
    // Pointers into `w`, so that both shapes share the checks below; `until` stays null when the
    // entry has none.
    const nlohmann::json *kind = nullptr, *key = nullptr, *until = nullptr;
    if (w.is_object()) {
        const auto k = w.find("kind"), s = w.find("key"), u = w.find("until");
        if (k == w.end() || s == w.end()) return std::nullopt;
        kind = &*k;
        key = &*s;
        if (u != w.end()) until = &*u;
    } else if (w.is_array() && (w.size() == 2 || w.size() == 3)) {
        kind = &w[0];
        key = &w[1];
        if (w.size() == 3) until = &w[2];
    } else {
        return std::nullopt;
    }
    if (!kind->is_string() || !key->is_string()) return std::nullopt;
    Ausblendung a{kind->get<std::string>(), key->get<std::string>(), std::nullopt};
    // An explicit null means the same as a missing time.
    if (until && !until->is_null()) {
        if (!until->is_number_integer()) return std::nullopt;
        // Larger unsigned values would turn negative in the conversion: 9223372036854775807 is
        // kept, 9223372036854775808 is refused.
        if (until->is_number_unsigned() &&
            until->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX))
            return std::nullopt;
        a.until = until->get<std::int64_t>();
    }
    return a;
}

}  // namespace

Ergebnis<std::vector<Ausblendung>> ausblendungen_lesen(const nlohmann::json& wert) {
    // An empty list is valid and gives an empty result.
    if (!wert.is_array()) return kontext::ohne_art(std::string(kEintraegeUngueltig));
    std::vector<Ausblendung> aus;
    aus.reserve(wert.size());
    for (const auto& w : wert) {
        auto e = eintrag_lesen(w);
        if (!e) return kontext::ohne_art(std::string(kEintraegeUngueltig));
        aus.push_back(std::move(*e));
    }
    return aus;
}

}  // namespace kelvo::mitarbeiter
