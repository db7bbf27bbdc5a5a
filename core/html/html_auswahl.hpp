#pragma once

// Selections in a parsed HTML tree (`HtmlBaum`): selector lists whose selectors are compounds
// of a type selector or `*`, `[attr]`, `[attr=value]` and `:not(list)`, joined by the
// descendant combinator; the elements they match in document order; and the plain and the
// formatted text of a node with the subtrees of a second list left out (as if removed).

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct GumboInternalNode;

namespace kelvo::core {

class HtmlAuswahl {
  public:
    // "script,style,[hidden],[aria-hidden=true]",
    // "[data-x]:not(blockquote *, [data-q] *)"; none for anything else.
    [[nodiscard]] static std::optional<HtmlAuswahl> lesen(std::string_view liste);

    [[nodiscard]] bool trifft(const GumboInternalNode* knoten) const;

  private:
    struct Attributtest {
        std::string name;  // lower case
        std::optional<std::string> wert;
    };
    // One compound: all of its tests hold for the element.
    struct Glied {
        std::string name;  // a type selector, lower case; empty for `*` or none
        std::vector<Attributtest> attribute;
        std::vector<HtmlAuswahl> nicht;
    };
    // Compounds joined by descendant combinators; the last one is the subject.
    struct Selektor {
        std::vector<Glied> glieder;
    };
    [[nodiscard]] static std::optional<Glied> glied_lesen(std::string_view text);
    [[nodiscard]] static bool glied_trifft(const Glied& g, const GumboInternalNode* knoten);
    [[nodiscard]] static bool selektor_trifft(const Selektor& s, const GumboInternalNode* knoten);
    std::vector<Selektor> selektoren_;
};

// Every element under `wurzel` that `auswahl` matches, in document order (also matches inside
// matches), skipping the subtrees that `ohne` matches.
[[nodiscard]] std::vector<const GumboInternalNode*> html_waehlen(const GumboInternalNode* wurzel,
                                                                 const HtmlAuswahl& auswahl,
                                                                 const HtmlAuswahl* ohne = nullptr);

// The text of the node's subtree as it stands.
[[nodiscard]] std::string html_text(const GumboInternalNode* knoten,
                                    const HtmlAuswahl* ohne = nullptr);

// The same with a line break before and after every block element (p, div, section, article,
// h1 to h6, ol, ul, li, dl, table, tr, td, th, pre, br, hr): block content ends a line, inline
// text stays on its line.
[[nodiscard]] std::string html_formatierter_text(const GumboInternalNode* knoten,
                                                 const HtmlAuswahl* ohne = nullptr);

// The text (or the formatted text) of each of `teile` (elements of one tree in document order,
// as `html_waehlen` gives them), one after another: a part inside an earlier one is a stretch
// of that one's text, so nested parts cost one walk and no copy.
struct HtmlTextteile {
    struct Stueck {
        std::size_t text = 0;  // index into `texte`
        std::size_t anfang = 0;
        std::size_t ende = 0;
    };
    std::vector<std::string> texte;  // of the outermost parts
    std::vector<Stueck> stuecke;     // one per part, in the order of `teile`
};
[[nodiscard]] HtmlTextteile html_teiltexte(std::span<const GumboInternalNode* const> teile,
                                           const HtmlAuswahl* ohne, bool formatiert);

}  // namespace kelvo::core
