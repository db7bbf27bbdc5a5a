/*
 * Parses selector lists and runs them over a gumbo tree, to pick elements or to gather the text
 * below a node. HtmlAuswahl::lesen splits a list at commas and each part at blanks, and
 * glied_lesen reads one compound, going back to lesen for the list inside :not(). Matching starts
 * at the other end: trifft tries the selectors, selektor_trifft tests the subject and then climbs
 * the parents, and glied_trifft tests a single element. The walks for elements and for text keep a
 * stack of their own and do not apply ohne to the node they start from.
 */
#include "core/html/html_auswahl.hpp"

#include <gumbo.h>

#include <unordered_map>

#include "core/utf8.hpp"

namespace kelvo::core {

namespace {

std::string klein(std::string_view t) {
    std::string aus(t);
    for (char& c : aus)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return aus;
}

bool name_zeichen(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_';
}

bool ist_element(const GumboNode* k) {
    return k != nullptr && (k->type == GUMBO_NODE_ELEMENT || k->type == GUMBO_NODE_TEMPLATE);
}

// The element's tag name in lower case, also for tags gumbo does not know.
std::string tagname(const GumboNode* k) {
    const GumboElement& e = k->v.element;
    if (e.tag != GUMBO_TAG_UNKNOWN) return gumbo_normalized_tagname(e.tag);
    // An unknown tag has no normalized name, so its name comes from the source text: the call
    // below narrows the piece from the whole tag to the name.
    GumboStringPiece original = e.original_tag;
    gumbo_tag_from_original_text(&original);
    return klein(std::string_view(original.data, original.length));
}

// br and hr have no content but count as blocks, so in formatted text a br between a and b gives
// a, two line breaks, b.
bool block(GumboTag t) {
    switch (t) {
        case GUMBO_TAG_P:
        case GUMBO_TAG_DIV:
        case GUMBO_TAG_SECTION:
        case GUMBO_TAG_ARTICLE:
        case GUMBO_TAG_H1:
        case GUMBO_TAG_H2:
        case GUMBO_TAG_H3:
        case GUMBO_TAG_H4:
        case GUMBO_TAG_H5:
        case GUMBO_TAG_H6:
        case GUMBO_TAG_OL:
        case GUMBO_TAG_UL:
        case GUMBO_TAG_LI:
        case GUMBO_TAG_DL:
        case GUMBO_TAG_TABLE:
        case GUMBO_TAG_TR:
        case GUMBO_TAG_TD:
        case GUMBO_TAG_TH:
        case GUMBO_TAG_PRE:
        case GUMBO_TAG_BR:
        case GUMBO_TAG_HR:
            return true;
        default:
            return false;
    }
}

// v is a union and the type picks its member, so call this only for document, element and template
// nodes.
const GumboVector& kinder(const GumboNode* k) {
    return k->type == GUMBO_NODE_DOCUMENT ? k->v.document.children : k->v.element.children;
}

// A half-open byte range, anfang to ende, in the text being written; gefunden stays false for an
// element the walk did not reach.
struct Fundstelle {
    bool gefunden = false;
    std::size_t anfang = 0;
    std::size_t ende = 0;
};

// Iterative, since a page can nest deeply. Each element of `stellen` found on the way gets
// the stretch of `aus` its own walk would have written.
void text_sammeln(const GumboNode* wurzel, const HtmlAuswahl* ohne, bool formatiert,
                  std::string& aus,
                  std::unordered_map<const GumboNode*, Fundstelle>* stellen = nullptr) {
    struct Schritt {
        const GumboNode* knoten;
        bool ende;
        bool umbruch = false;
        Fundstelle* stelle = nullptr;
    };
    std::vector<Schritt> stapel{{wurzel, false}};
    while (!stapel.empty()) {
        const auto [k, ende, umbruch_am_ende, stelle] = stapel.back();
        stapel.pop_back();
        if (ende) {
            if (umbruch_am_ende) aus += '\n';
            // Taken after the closing break, as anfang is taken before the opening one, so the
            // stretch equals the element's own formatted text. For a div holding a and then a p
            // holding b, the text is break, a, break, b, break, break, and the p gets 2 to 5.
            if (stelle != nullptr) stelle->ende = aus.size();
            continue;
        }
        switch (k->type) {
            case GUMBO_NODE_TEXT:
            case GUMBO_NODE_CDATA:
            case GUMBO_NODE_WHITESPACE:
                aus += k->v.text.text;
                break;
            case GUMBO_NODE_DOCUMENT:
            case GUMBO_NODE_ELEMENT:
            case GUMBO_NODE_TEMPLATE: {
                // The start node is exempt, so an excluded element still gives its text when asked
                // for directly. Leaving here skips the whole subtree, and parts inside it stay
                // unmarked.
                if (k != wurzel && ohne && ohne->trifft(k)) break;
                Fundstelle* s = nullptr;
                if (stellen != nullptr && k != wurzel)
                    if (const auto it = stellen->find(k); it != stellen->end()) {
                        s = &it->second;
                        s->gefunden = true;
                        s->anfang = aus.size();
                    }
                const bool umbruch = formatiert && ist_element(k) && block(k->v.element.tag);
                if (umbruch) aus += '\n';
                // Pushed before the children, so it comes off the stack after the last of them;
                // the children go on backwards to come off in document order.
                if (umbruch || s != nullptr) stapel.push_back({k, true, umbruch, s});
                const GumboVector& v = kinder(k);
                for (unsigned i = v.length; i-- > 0;)
                    stapel.push_back({static_cast<const GumboNode*>(v.data[i]), false});
                break;
            }
            default:
                break;
        }
    }
}

}  // namespace

namespace {

// Splits at `trenner` outside brackets, parentheses and quotes; none when
// they do not close.
std::optional<std::vector<std::string_view>> oben_teilen(std::string_view text,
                                                         bool (*trenner)(char)) {
    std::vector<std::string_view> teile;
    int tiefe = 0;
    char zitat = 0;
    std::size_t anfang = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (zitat != 0) {
            if (c == zitat) zitat = 0;
            continue;
        }
        if (c == '"' || c == '\'') {
            zitat = c;
        } else if (c == '[' || c == '(') {
            ++tiefe;
        } else if (c == ']' || c == ')') {
            // Fails at once, since a later opening bracket must not make up for this one.
            if (--tiefe < 0) return std::nullopt;
        } else if (tiefe == 0 && trenner(c)) {
            teile.push_back(text.substr(anfang, i - anfang));
            anfang = i + 1;
        }
    }
    if (tiefe != 0 || zitat != 0) return std::nullopt;
    // The rest counts even when empty: a p followed by a comma gives two pieces, the second empty,
    // which is how lesen notices a missing part.
    teile.push_back(text.substr(anfang));
    return teile;
}

bool ist_komma(char c) { return c == ','; }
bool ist_leerzeichen(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// Null for the html element, whose parent is the document node, so a climb ends there.
const GumboNode* eltern_element(const GumboNode* k) {
    const GumboNode* p = k->parent;
    return ist_element(p) ? p : nullptr;
}

}  // namespace

// Reads one compound from left to right, with i just behind what has been taken: a name or *, then
// [..] and :not(..) tests in any order. Anything else, such as > or :first-child, gives none.
std::optional<HtmlAuswahl::Glied> HtmlAuswahl::glied_lesen(std::string_view text) {
    Glied g;
    std::size_t i = 0;
    while (i < text.size() && name_zeichen(text[i])) ++i;
    g.name = klein(text.substr(0, i));
    if (i == 0 && text.starts_with('*')) i = 1;
    if (i == 0 && text.empty()) return std::nullopt;
    while (i < text.size()) {
        const std::string_view rest = text.substr(i);
        if (rest.starts_with('[')) {
            std::size_t ende = std::string_view::npos;
            char zitat = 0;
            // A ] inside quotes does not close the test: for [a="]"] ende is 6 and the value is ].
            for (std::size_t j = 1; j < rest.size(); ++j) {
                if (zitat != 0) {
                    if (rest[j] == zitat) zitat = 0;
                } else if (rest[j] == '"' || rest[j] == '\'') {
                    zitat = rest[j];
                } else if (rest[j] == ']') {
                    ende = j;
                    break;
                }
            }
            if (ende == std::string_view::npos) return std::nullopt;
            const std::string_view innen = rest.substr(1, ende - 1);
            const auto gleich = innen.find('=');
            Attributtest t;
            t.name = klein(utf8::trimmen(innen.substr(0, gleich)));
            // Without = only the presence of the attribute is tested and wert stays unset; [a=]
            // asks for an empty value.
            if (gleich != std::string_view::npos) {
                std::string_view w = utf8::trimmen(innen.substr(gleich + 1));
                if (w.size() >= 2 && (w.front() == '"' || w.front() == '\'') &&
                    w.back() == w.front())
                    w = w.substr(1, w.size() - 2);
                t.wert = std::string(w);
            }
            if (t.name.empty()) return std::nullopt;
            for (const char c : t.name)
                if (!name_zeichen(c)) return std::nullopt;
            g.attribute.push_back(std::move(t));
            i += ende + 1;
        } else if (rest.starts_with(":not(")) {
            int tiefe = 0;
            std::size_t ende = std::string_view::npos;
            // Index 4 is the opening parenthesis of :not( itself, so the depth is 1 after the
            // first step. For :not(p) ende is 6 and the inner list is the one character at 5.
            for (std::size_t j = 4; j < rest.size(); ++j) {
                if (rest[j] == '(') ++tiefe;
                if (rest[j] == ')' && --tiefe == 0) {
                    ende = j;
                    break;
                }
            }
            if (ende == std::string_view::npos) return std::nullopt;
            // A whole list again, so commas, descendants and further :not() work inside; an empty
            // one fails because lesen refuses empty parts.
            auto innen = lesen(rest.substr(5, ende - 5));
            if (!innen) return std::nullopt;
            g.nicht.push_back(std::move(*innen));
            i += ende + 1;
        } else {
            return std::nullopt;
        }
    }
    return g;
}

// All or nothing: one bad part makes the whole list invalid. Commas inside brackets do not split,
// so [data-x]:not(a, b) is one part.
std::optional<HtmlAuswahl> HtmlAuswahl::lesen(std::string_view liste) {
    const auto teile = oben_teilen(liste, ist_komma);
    if (!teile) return std::nullopt;
    HtmlAuswahl a;
    for (const std::string_view teil : *teile) {
        const auto woerter = oben_teilen(utf8::trimmen(teil), ist_leerzeichen);
        if (!woerter) return std::nullopt;
        Selektor s;
        for (const std::string_view wort : *woerter) {
            if (wort.empty()) continue;
            auto g = glied_lesen(wort);
            if (!g) return std::nullopt;
            s.glieder.push_back(std::move(*g));
        }
        // Keeps the rule that a selector has at least one compound; selektor_trifft calls back()
        // without a check.
        if (s.glieder.empty()) return std::nullopt;
        a.selektoren_.push_back(std::move(s));
    }
    return a;
}

// knoten must be an element, which trifft and eltern_element ensure. Values are compared whole and
// with case, so [class=a] does not match a class of "a b".
bool HtmlAuswahl::glied_trifft(const Glied& g, const GumboInternalNode* knoten) {
    if (!g.name.empty() && g.name != tagname(knoten)) return false;
    for (const auto& t : g.attribute) {
        const GumboAttribute* a =
            gumbo_get_attribute(&knoten->v.element.attributes, t.name.c_str());
        if (a == nullptr || (t.wert && *t.wert != a->value)) return false;
    }
    // The inner list looks at ancestors too: div:not(blockquote *) fails for a div at any depth
    // inside a blockquote.
    for (const auto& n : g.nicht)
        if (n.trifft(knoten)) return false;
    return true;
}

// Descendant combinators only: the nearest matching ancestor for each
// compound is as good as any further one, so no backtracking is needed.
bool HtmlAuswahl::selektor_trifft(const Selektor& s, const GumboInternalNode* knoten) {
    const auto& g = s.glieder;
    if (!glied_trifft(g.back(), knoten)) return false;
    const GumboNode* k = knoten;
    // Begins with the compound before the subject and does not run if there is none. The step up
    // comes before the test, so no element serves two compounds: "div div" needs two nested ones.
    for (std::size_t i = g.size() - 1; i-- > 0;) {
        do {
            k = eltern_element(k);
        } while (k != nullptr && !glied_trifft(g[i], k));
        if (k == nullptr) return false;
    }
    return true;
}

// Ancestors are followed to the top of the tree, also above the node at which a walk started.
bool HtmlAuswahl::trifft(const GumboInternalNode* knoten) const {
    if (!ist_element(knoten)) return false;
    for (const auto& s : selektoren_)
        if (selektor_trifft(s, knoten)) return true;
    return false;
}

std::vector<const GumboInternalNode*> html_waehlen(const GumboInternalNode* wurzel,
                                                   const HtmlAuswahl& auswahl,
                                                   const HtmlAuswahl* ohne) {
    std::vector<const GumboInternalNode*> treffer;
    std::vector<const GumboNode*> stapel{wurzel};
    while (!stapel.empty()) {
        const GumboNode* k = stapel.back();
        stapel.pop_back();
        if (k->type != GUMBO_NODE_DOCUMENT && !ist_element(k)) continue;
        if (k != wurzel && ohne && ohne->trifft(k)) continue;
        // The start node can be a hit as well. The walk goes on below a hit, so nested hits come
        // after their outer one, the order html_teiltexte needs.
        if (auswahl.trifft(k)) treffer.push_back(k);
        const GumboVector& v = kinder(k);
        for (unsigned i = v.length; i-- > 0;)
            stapel.push_back(static_cast<const GumboNode*>(v.data[i]));
    }
    return treffer;
}

std::string html_text(const GumboInternalNode* knoten, const HtmlAuswahl* ohne) {
    std::string aus;
    text_sammeln(knoten, ohne, false, aus);
    return aus;
}

// Breaks are not merged: two p holding a and b give break, a, break, break, b, break.
std::string html_formatierter_text(const GumboInternalNode* knoten, const HtmlAuswahl* ohne) {
    std::string aus;
    text_sammeln(knoten, ohne, true, aus);
    return aus;
}

HtmlTextteile html_teiltexte(std::span<const GumboInternalNode* const> teile,
                             const HtmlAuswahl* ohne, bool formatiert) {
    HtmlTextteile aus;
    std::unordered_map<const GumboNode*, Fundstelle> stellen;
    // Filled before the first walk and given no new entries later, as text_sammeln keeps pointers
    // to the entries while it walks.
    for (const auto* t : teile) stellen.emplace(t, Fundstelle{});
    for (std::size_t i = 0; i < teile.size();) {
        std::string text;
        text_sammeln(teile[i], ohne, formatiert, text, &stellen);
        const std::size_t nummer = aus.texte.size();
        aus.stuecke.push_back({nummer, 0, text.size()});
        // The parts found inside this one follow it in document order.
        std::size_t j = i + 1;
        for (; j < teile.size(); ++j) {
            const auto& f = stellen.at(teile[j]);
            // An unmarked part starts a text of its own. The marked ones must follow their outer
            // part directly, as they do when teile were selected with the same ohne.
            if (!f.gefunden) break;
            aus.stuecke.push_back({nummer, f.anfang, f.ende});
        }
        aus.texte.push_back(std::move(text));
        i = j;
    }
    return aus;
}

}  // namespace kelvo::core
