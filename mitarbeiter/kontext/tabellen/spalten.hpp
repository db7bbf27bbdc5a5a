#pragma once

// SQL pieces that several statements of the memory share, joined at compile time.

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>

namespace kelvo::kontext {

// SQL text pieces joined at compile time, ending in a NUL.
template <std::size_t... N>
constexpr auto sql_verketten(const char (&... teile)[N]) {
    std::array<char, (N + ...) - sizeof...(N) + 1> text{};
    std::size_t stelle = 0;
    ((std::copy_n(teile, N - 1, text.begin() + stelle), stelle += N - 1), ...);
    return text;
}
// The text of joined pieces without its NUL.
template <std::size_t N>
constexpr std::string_view sql_text(const std::array<char, N>& text) {
    return {text.data(), N - 1};
}

// The topic subquery: the conversations of the topic of ?1.
inline constexpr char kThemenbereichText[] =
    "(SELECT gespraech FROM gespraech_themen WHERE thema=(SELECT thema FROM gespraech_themen "
    "WHERE gespraech=?1))";
inline constexpr std::string_view kThemenbereich = kThemenbereichText;

// The columns of an entry's order, the order table joined as `o` on the entry; NULL without one.
inline constexpr char kEinordnungSpalten[] = "o.art,o.zustand";
// The care columns of a statement row, the care table joined as `p` on the entry; all NULL
// for an entry without a care row.
inline constexpr char kPflegeSpalten[] =
    "p.erinnerung,p.wichtig,p.gueltig_bis,p.intervall,p.referenz,p.geprueft,p.version,p.status,"
    "p.hinweis,p.stand";

// A GLOB pattern of the texts with a dotted capital I or a control character, the condition of
// the partial indexes over them; as SQL literal.
inline constexpr char kSonderzeichenMuster[] = "'*[\u0130\x01-\x1f]*'";

}  // namespace kelvo::kontext
