#pragma once

// How each kind of value is written and read: one `Coder` per type, records by their fields,
// tagged unions by their tags. Included through json.hpp; the kinds live in json_coder_werte.hpp
// (single values), json_coder_satz.hpp (records) and json_coder_union.hpp (tagged unions).

#include "core/json_coder_union.hpp"

namespace kelvo::core::json {

namespace detail {

template <class T>
ReadResult<T> read_whole(const Tape& tape) {
    Cursor c(tape);
    T out{};
    if (auto st = read(c, out); !st) return std::unexpected(std::move(st.error()));
    return out;
}

nlohmann::json text_to_value(const std::string& text);

}  // namespace detail

}  // namespace kelvo::core::json
