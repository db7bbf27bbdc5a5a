#pragma once

// Selections in a parsed HTML tree (`HtmlBaum`): selector lists whose selectors are compounds
// of a type selector or `*`, `[attr]`, `[attr=value]` and `:not(list)`, joined by the
// descendant combinator; the elements they match in document order; and the plain and the
// formatted text of a node with the subtrees of a second list left out (as if removed).

#include <optional>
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

}  // namespace kelvo::core
