#pragma once

// The user's search text as an FTS5 expression: its words, each quoted, the
// longer ones as prefixes. Only the search's own files include it.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvo::store::fts {

struct Suchwort {
    std::string_view text;
    bool praefix = false;
};

// The runs of letters and digits of the search text; ill-formed bytes count
// as separators. Words of one or two characters match whole tokens only.
[[nodiscard]] std::vector<Suchwort> suchwoerter(std::string_view text);

// Appends `wort` quoted (with `praefix` as a prefix) to the expression, joined with " AND ".
void anfuegen(std::string& ausdruck, std::string_view wort, bool praefix);

// The expression limited to the subject column with `nur_betreff`.
[[nodiscard]] std::string im_betreff(std::string ausdruck, bool nur_betreff);

// The expression of the text (in the subject with `nur_betreff`); none when it has no word.
[[nodiscard]] std::optional<std::string> suchausdruck(std::string_view text, bool nur_betreff);

}  // namespace kelvo::store::fts
