#pragma once

// For tests of JSON records: a record with a few fields set, the text of a
// failed read, and the keys a record writes in their order.

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "core/json.hpp"

namespace kelvo::core::test {

// A record with a few fields set, the others at their defaults.
template <class T, class F>
T mit(F setzen) {
    T wert{};
    setzen(wert);
    return wert;
}

// The failure text of reading a value, "(gelesen)" when it reads.
template <class T>
std::string lesefehler(const nlohmann::json& wert) {
    auto r = json::from_value<T>(wert);
    return r ? std::string("(gelesen)") : r.error().text();
}

// The same for stored text.
template <class T>
std::string lesefehler_text(std::string_view text) {
    auto r = json::from_json<T>(text);
    return r ? std::string("(gelesen)") : r.error().text();
}

// The keys of the command form, in the order written, for a record at its
// defaults: a key renamed, dropped, added or moved shows up here.
template <class T>
std::string schluessel() {
    const auto wert = nlohmann::ordered_json::parse(json::to_json(T{}));
    std::string namen;
    for (const auto& [k, v] : wert.items()) namen += (namen.empty() ? "" : ",") + k;
    return namen;
}

}  // namespace kelvo::core::test
