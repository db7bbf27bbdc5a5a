/*
 * Supplies typed member reads, recipient lists and date rounding in which wrong JSON types give an
 * empty result; only datum_lesen reports an error.
 */
#pragma once

// The member reads that the Graph models of several areas share. Only the
// model files include it.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/json_felder.hpp"
#include "core/model.hpp"
#include "core/utf8.hpp"
#include "graph/modell.hpp"

namespace kelvo::graph::felder {

using nlohmann::json;
using ojson = nlohmann::ordered_json;

inline std::optional<bool> bool_von(const json& o, std::string_view name) {
    const json* w = core::json::feld(o, name);
    if (w == nullptr || !w->is_boolean()) return std::nullopt;
    return w->get<bool>();
}

// Entries without a usable address are skipped, so the result can be shorter than the array.
inline std::vector<core::Address> empfaenger(const json& m, std::string_view name) {
    std::vector<core::Address> aus;
    const json* liste = core::json::feld(m, name);
    if (liste == nullptr || !liste->is_array()) return aus;
    for (const auto& r : *liste)
        if (auto a = graph_recipient_model(r)) aus.push_back(std::move(*a));
    return aus;
}

inline constexpr std::int64_t kTagMs = 86'400'000;

// Integer division truncates toward zero; this rounds down, so times before 1970 land on the right
// day: -1 by kTagMs gives -1, not 0. b must not be 0.
inline std::int64_t abrunden(std::int64_t a, std::int64_t b) {
    const std::int64_t q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

// 00:00 UTC of the calendar date nearest to the time the text names.
inline std::expected<std::int64_t, std::string> datum_lesen(const json& zeit) {
    auto t = graph_datetime_text(zeit);
    if (!t) return std::unexpected(std::move(t.error()));
    // Adding twelve hours before rounding down picks the nearest midnight: 22:00 on 30 April
    // becomes 1 May, 10:00 stays on 30 April. Without an offset the text counts as UTC.
    const std::int64_t ms = t->first - t->second.value_or(0) * 60'000 + 43'200'000;
    return abrunden(ms, kTagMs) * kTagMs;
}

inline std::string in_zeichen(std::string_view text) {
    return "\u201E" + std::string(text) + "\u201C";
}

inline bool leer(std::string_view text) { return core::utf8::ist_leer(text); }

}  // namespace kelvo::graph::felder
