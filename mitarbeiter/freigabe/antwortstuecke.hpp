#pragma once

// The pieces of an answer the completion check reads one by one, and the answer written again
// from them.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvo::mitarbeiter::antwortstuecke {

// A piece of an answer the check reads as one: a paragraph, a list item, a table row, an entry
// of a block's list (a notice, a suggestion, a card, a figure), a block read whole (a chart, a
// block shown as written); beside them what it keeps as it stands: a table's head, a block the
// program fills itself, a block's closing line end.
struct Stueck {
    enum class Art { Absatz, Zeile, Kopf, Hinweis, Block };
    Art art;
    std::string text;        // as written, its line end included; a list entry: its JSON
    std::string lesen;       // what the check reads (empty: nothing)
    std::size_t gruppe = 0;  // the paragraph, table, list or block it belongs to
    bool weg = false;        // dropped by the check
    std::string block = {};  // a list entry's block ("notices", "karten", …)
};

// The sentences of a text, each with what follows it up to the next.
std::vector<std::string_view> saetze(std::string_view text);

// The answer cut into its pieces.
std::vector<Stueck> stuecke(std::string_view antwort);

// The pieces from `von` to `bis` written again: a dropped piece leaves nothing, a table without
// a row left goes with its head, a block's list without an entry goes whole.
std::string schreiben(const std::vector<Stueck>& teile, std::size_t von, std::size_t bis);

// The answer from its pieces with `einschub` as a paragraph of its own: before the table, list,
// block or paragraph of piece `vor`, or, with none, at the end of the text before the blocks
// that close the answer.
std::string zusammensetzen(const std::vector<Stueck>& teile, std::optional<std::size_t> vor,
                           std::string_view einschub);

}  // namespace kelvo::mitarbeiter::antwortstuecke
