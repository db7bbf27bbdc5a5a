/*
 * Copies a gumbo parse tree into nodes of its own, changes that copy and writes it out as HTML.
 * Each copied node keeps a pointer to its gumbo original; selectors are tested on the originals,
 * while removals and insertions touch the copy alone. Fragments put in later come from a separate
 * parse and carry no such pointer, so no selector finds them. The gumbo tree must therefore live
 * as long as the copy, which is why the class owns both.
 */
#include "app/komposition/html_dokument.hpp"

#include <gumbo.h>

#include <algorithm>
#include <array>
#include <utility>

#include "core/docs.hpp"

namespace kelvo::app {

struct HtmlDokument::Knoten {
    enum class Art { Dokument, Element, Text, Kommentar };
    Art art = Art::Element;
    std::string name;  // element name as written
    std::vector<std::pair<std::string, std::string>> attribute;
    std::string text;  // text and comment content, decoded
    std::string doctype;
    // Kept apart from the name, which could not tell a missing doctype from one with an empty
    // name.
    bool hat_doctype = false;
    // Points into the tree held by baum_ and must not outlive it.
    const GumboNode* quelle = nullptr;  // none for nodes put in later
    std::vector<std::unique_ptr<Knoten>> kinder;
};

namespace {

using Knoten = HtmlDokument::Knoten;

// For a tag gumbo does not know, the name is cut from the source text and lowercased outside SVG:
// "My-Tag" becomes "my-tag" in HTML but keeps its capitals in SVG, where case matters.
std::string element_name(const GumboNode* k) {
    const GumboElement& e = k->v.element;
    if (e.tag == GUMBO_TAG_UNKNOWN) {
        GumboStringPiece original = e.original_tag;
        gumbo_tag_from_original_text(&original);
        std::string n(original.data, original.length);
        if (e.tag_namespace != GUMBO_NAMESPACE_SVG)
            for (char& c : n)
                if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return n;
    }
    const char* name = gumbo_normalized_tagname(e.tag);
    if (e.tag_namespace == GUMBO_NAMESPACE_SVG) {
        // The normalized name is all lower case; this lookup restores spellings such as
        // "foreignObject" and returns null for names that need no change.
        if (const char* svg = gumbo_normalize_svg_tagname(&e.original_tag)) return svg;
    }
    return name;
}

// Gumbo keeps the namespace of a foreign attribute apart from its name, so "xlink:href" arrives as
// "href" and needs its prefix back. A plain "xmlns" must not turn into "xmlns:xmlns".
std::string attribut_name(const GumboAttribute* a) {
    switch (a->attr_namespace) {
        case GUMBO_ATTR_NAMESPACE_XLINK:
            return std::string("xlink:") + a->name;
        case GUMBO_ATTR_NAMESPACE_XML:
            return std::string("xml:") + a->name;
        case GUMBO_ATTR_NAMESPACE_XMLNS:
            return std::string(a->name) == "xmlns" ? "xmlns" : std::string("xmlns:") + a->name;
        default:
            return a->name;
    }
}

// Copies a node and its subtree, strings included. Pass false for quelle_merken when the gumbo
// tree ends before the copy does, or quelle would dangle.
std::unique_ptr<Knoten> uebernehmen(const GumboNode* g, bool quelle_merken) {
    auto k = std::make_unique<Knoten>();
    if (quelle_merken) k->quelle = g;
    const GumboVector* kinder = nullptr;
    switch (g->type) {
        case GUMBO_NODE_DOCUMENT:
            k->art = Knoten::Art::Dokument;
            k->hat_doctype = g->v.document.has_doctype;
            k->doctype = g->v.document.name;
            kinder = &g->v.document.children;
            break;
        case GUMBO_NODE_ELEMENT:
        case GUMBO_NODE_TEMPLATE: {
            k->name = element_name(g);
            const GumboVector& at = g->v.element.attributes;
            for (unsigned i = 0; i < at.length; ++i) {
                const auto* a = static_cast<const GumboAttribute*>(at.data[i]);
                k->attribute.emplace_back(attribut_name(a), a->value);
            }
            kinder = &g->v.element.children;
            break;
        }
        case GUMBO_NODE_COMMENT:
            k->art = Knoten::Art::Kommentar;
            k->text = g->v.text.text;
            break;
        // Text, white space and CDATA nodes all keep their content in v.text, so one branch serves
        // them.
        default:
            k->art = Knoten::Art::Text;
            k->text = g->v.text.text;
            break;
    }
    if (kinder != nullptr)
        for (unsigned i = 0; i < kinder->length; ++i)
            k->kinder.push_back(
                uebernehmen(static_cast<const GumboNode*>(kinder->data[i]), quelle_merken));
    return k;
}

std::vector<std::unique_ptr<Knoten>> fragment_knoten(std::string_view fragment) {
    // This tree ends with the function; the returned nodes hold copies and no pointers into it.
    // Only the children of the content node are taken, not that node itself.
    const auto baum = core::HtmlBaum::fragment(fragment);
    std::vector<std::unique_ptr<Knoten>> aus;
    const GumboVector& v = baum.inhalt()->v.element.children;
    for (unsigned i = 0; i < v.length; ++i)
        aus.push_back(uebernehmen(static_cast<const GumboNode*>(v.data[i]), false));
    return aus;
}

bool trifft(const core::HtmlAuswahl& auswahl, const Knoten& k) {
    return k.art == Knoten::Art::Element && k.quelle != nullptr && auswahl.trifft(k.quelle);
}

// One pass over each child list: erasing one match at a time moved every later
// sibling, quadratic in a body of many removed blocks.
std::size_t entfernen_in(Knoten& k, const core::HtmlAuswahl& auswahl) {
    std::size_t n = 0;
    // The predicate runs once per child, so n is exact: one for a child removed here, plus what
    // the recursion removes below a child that stays.
    std::erase_if(k.kinder, [&](const std::unique_ptr<Knoten>& kind) {
        if (trifft(auswahl, *kind)) {
            ++n;
            return true;
        }
        n += entfernen_in(*kind, auswahl);
        return false;
    });
    return n;
}

// The parent and position of the first match in document order.
bool erstes_finden(Knoten& k, const core::HtmlAuswahl& auswahl, Knoten*& eltern,
                   std::size_t& stelle) {
    // A child is tested before its descendants, which gives document order: if a div and a quote
    // inside it both match, the div wins. The node passed in is not tested, as its parent is
    // unknown here; eltern and stelle are set only on success.
    for (std::size_t i = 0; i < k.kinder.size(); ++i) {
        if (trifft(auswahl, *k.kinder[i])) {
            eltern = &k;
            stelle = i;
            return true;
        }
        if (erstes_finden(*k.kinder[i], auswahl, eltern, stelle)) return true;
    }
    return false;
}

void treffer_sammeln(Knoten& k, const core::HtmlAuswahl& auswahl, std::vector<Knoten*>& aus) {
    if (trifft(auswahl, k)) aus.push_back(&k);
    for (auto& kind : k.kinder) treffer_sammeln(*kind, auswahl, aus);
}

// Elements without content: they get no end tag, since a browser would read a closing br as a
// second line break.
constexpr std::array<std::string_view, 14> kLeer = {"area",  "base",   "br",    "col",  "embed",
                                                    "hr",    "img",    "input", "link", "meta",
                                                    "param", "source", "track", "wbr"};
// Parsers do not decode entities inside elements such as style and script, so escaping the ">" of
// a CSS selector there would change its meaning.
constexpr std::array<std::string_view, 8> kRoh = {"style",   "script",   "xmp",       "iframe",
                                                  "noembed", "noframes", "plaintext", "noscript"};

template <std::size_t N>
bool in(std::string_view w, const std::array<std::string_view, N>& liste) {
    return std::find(liste.begin(), liste.end(), w) != liste.end();
}

// roh describes the parent and matters only for text directly below it; an element works out the
// value for its own children anew.
void schreiben_in(std::string& aus, const Knoten& k, bool roh) {
    switch (k.art) {
        case Knoten::Art::Dokument:
            if (k.hat_doctype) aus += "<!DOCTYPE " + k.doctype + ">";
            for (const auto& kind : k.kinder) schreiben_in(aus, *kind, false);
            return;
        case Knoten::Art::Text:
            if (roh)
                aus += k.text;
            else
                core::html_text_anhaengen(aus, k.text, {.nbsp = true});
            return;
        case Knoten::Art::Kommentar:
            aus += "<!--" + k.text + "-->";
            return;
        case Knoten::Art::Element:
            break;
    }
    aus += '<';
    aus += k.name;
    for (const auto& [name, wert] : k.attribute) {
        aus += ' ';
        aus += name;
        aus += "=\"";
        core::html_text_anhaengen(aus, wert, {.attribut = true, .nbsp = true});
        aus += '"';
    }
    aus += '>';
    if (in(std::string_view(k.name), kLeer)) return;
    const bool roh_innen = in(std::string_view(k.name), kRoh);
    for (const auto& kind : k.kinder) schreiben_in(aus, *kind, roh_innen);
    aus += "</";
    aus += k.name;
    aus += '>';
}

}  // namespace

HtmlDokument::HtmlDokument(core::HtmlBaum baum, std::unique_ptr<Knoten> wurzel)
    : baum_(std::move(baum)), wurzel_(std::move(wurzel)) {}
// Defined here because the header only declares Knoten, and unique_ptr needs the complete type to
// delete it.
HtmlDokument::HtmlDokument(HtmlDokument&&) noexcept = default;
HtmlDokument& HtmlDokument::operator=(HtmlDokument&&) noexcept = default;
HtmlDokument::~HtmlDokument() = default;

HtmlDokument HtmlDokument::lesen(std::string_view html) {
    auto baum = core::HtmlBaum::dokument(html);
    // The copy is made while baum is still in place; moving baum afterwards must leave the gumbo
    // nodes at their addresses, as quelle points at them.
    auto wurzel = uebernehmen(baum.dokumentknoten(), true);
    return HtmlDokument(std::move(baum), std::move(wurzel));
}

std::size_t HtmlDokument::entfernen(const core::HtmlAuswahl& auswahl) {
    return entfernen_in(*wurzel_, auswahl);
}

bool HtmlDokument::vor_erstem_einfuegen(const core::HtmlAuswahl& auswahl,
                                        std::string_view fragment) {
    Knoten* eltern = nullptr;
    std::size_t stelle = 0;
    if (!erstes_finden(*wurzel_, auswahl, eltern, stelle)) return false;
    auto neu = fragment_knoten(fragment);
    // Inserting at the index of the match pushes it back: with the match at 2 and three new nodes,
    // these take 2 to 4 and the match moves to 5.
    eltern->kinder.insert(eltern->kinder.begin() + static_cast<std::ptrdiff_t>(stelle),
                          std::make_move_iterator(neu.begin()), std::make_move_iterator(neu.end()));
    return true;
}

void HtmlDokument::anhaengen(const core::HtmlAuswahl& auswahl, std::string_view fragment) {
    // Targets are collected before anything is appended. The raw pointers stay valid, because a
    // growing child list moves the unique_ptrs and not the nodes.
    std::vector<Knoten*> ziele;
    treffer_sammeln(*wurzel_, auswahl, ziele);
    // The fragment is parsed again for each target, since its nodes are moved in and can have only
    // one parent.
    for (Knoten* z : ziele)
        for (auto& k : fragment_knoten(fragment)) z->kinder.push_back(std::move(k));
}

std::string HtmlDokument::schreiben() const {
    std::string aus;
    schreiben_in(aus, *wurzel_, false);
    return aus;
}

}  // namespace kelvo::app
