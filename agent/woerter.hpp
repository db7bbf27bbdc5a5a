#pragma once

// Splitting a text into words: the maximal runs of characters of one class
// (letters, letters and digits, …), each with its byte position.

#include <string_view>
#include <vector>

#include "core/utf8.hpp"

namespace kelvo::agent {

struct Wort {
    std::string_view text;
    std::size_t pos;
};

template <class Pred>
[[nodiscard]] std::vector<Wort> woerter(std::string_view text, Pred gehoert) {
    std::vector<Wort> aus;
    std::size_t pos = 0;
    std::size_t anfang = std::string_view::npos;
    while (pos < text.size()) {
        const std::size_t vor = pos;
        const char32_t c = core::utf8::naechstes(text, pos);
        if (gehoert(c)) {
            if (anfang == std::string_view::npos) anfang = vor;
        } else if (anfang != std::string_view::npos) {
            aus.push_back({text.substr(anfang, vor - anfang), anfang});
            anfang = std::string_view::npos;
        }
    }
    if (anfang != std::string_view::npos) aus.push_back({text.substr(anfang), anfang});
    return aus;
}

}  // namespace kelvo::agent
