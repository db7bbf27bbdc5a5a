#pragma once

// For the tests of the view records: a record with a few fields set, the
// failure text of reading one, and the keys of its command form in order.

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

#include "core/json.hpp"

namespace kelvo::app::test {

// A record with a few fields set, the others at their defaults.
template <class T, class F>
T mit(F setzen) {
    T wert{};
    setzen(wert);
    return wert;
}

template <class T>
std::string lesefehler(const nlohmann::json& wert) {
    auto r = core::json::from_value<T>(wert);
    return r ? std::string("(gelesen)") : r.error().text();
}

template <class T>
std::string lesefehler_text(std::string_view text) {
    auto r = core::json::from_json<T>(text);
    return r ? std::string("(gelesen)") : r.error().text();
}

// The keys of the command form, in the order written, for a record at its
// defaults: a key renamed, dropped, added or moved shows up here.
template <class T>
std::string schluessel() {
    const auto wert = nlohmann::ordered_json::parse(core::json::to_json(T{}));
    std::string namen;
    for (const auto& [k, v] : wert.items()) namen += (namen.empty() ? "" : ",") + k;
    return namen;
}

}  // namespace kelvo::app::test
