/*
 * Reads a comma-separated list of tag names and attribute tests and applies it to a gumbo tree, to
 * find elements or to gather text. lesen turns the list into teile_, and trifft holds for an
 * element as soon as one of these parts does. html_waehlen and the text functions walk the tree
 * with a stack of their own and use trifft to leave out the subtrees that ohne matches; the node
 * they start from is exempt from that.
 */
#include "core/html_auswahl.hpp"

#include <gumbo.h>

#include "core/utf8.hpp"

namespace kelvo::core {

namespace {

// Only A to Z change; other bytes, those of UTF-8 sequences included, stay as they are.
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
    // original_tag covers the whole tag as written; the call below narrows this copy to the name.
    GumboStringPiece original = e.original_tag;
    gumbo_tag_from_original_text(&original);
    return klein(std::string_view(original.data, original.length));
}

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

// The type picks the member of the union v, so call this only for document, element and template
// nodes.
const GumboVector& kinder(const GumboNode* k) {
    return k->type == GUMBO_NODE_DOCUMENT ? k->v.document.children : k->v.element.children;
}

// Iterative, since a page can nest deeply.
void text_sammeln(const GumboNode* wurzel, const HtmlAuswahl* ohne, bool formatiert,
                  std::string& aus) {
    struct Schritt {
        const GumboNode* knoten;
        bool ende;
    };
    std::vector<Schritt> stapel{{wurzel, false}};
    while (!stapel.empty()) {
        const auto [k, ende] = stapel.back();
        stapel.pop_back();
        // The second visit, after the content; only formatted blocks get one, for their closing
        // break.
        if (ende) {
            aus += '\n';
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
                if (k != wurzel && ohne && ohne->trifft(k)) break;
                const bool umbruch = formatiert && ist_element(k) && block(k->v.element.tag);
                if (umbruch) {
                    aus += '\n';
                    // Pushed before the children, so it comes off the stack after the last of them
                    // and the closing break follows the content.
                    stapel.push_back({k, true});
                }
                const GumboVector& v = kinder(k);
                // Backwards, so that the first child ends up on top and is visited first.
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

std::optional<HtmlAuswahl> HtmlAuswahl::lesen(std::string_view liste) {
    HtmlAuswahl a;
    // The <= lets the empty piece behind a last comma be read and refused: for "p," of size 2 the
    // second round starts at 2. An empty list fails the same way. Commas split before anything
    // else is looked at, so a quoted value cannot hold one.
    for (std::size_t anfang = 0; anfang <= liste.size();) {
        auto komma = liste.find(',', anfang);
        if (komma == std::string_view::npos) komma = liste.size();
        const std::string_view teil = utf8::trimmen(liste.substr(anfang, komma - anfang));
        anfang = komma + 1;
        Teil t;
        if (teil.starts_with('[') && teil.ends_with(']')) {
            // One character cannot be both brackets, so the size is at least 2 and the subtraction
            // does not wrap.
            const std::string_view innen = teil.substr(1, teil.size() - 2);
            const auto gleich = innen.find('=');
            // Blanks inside the brackets are not trimmed: next to the name they make the list
            // invalid, in the value they count.
            t.attribut = klein(innen.substr(0, gleich));
            if (gleich != std::string_view::npos) {
                std::string_view w = innen.substr(gleich + 1);
                if (w.size() >= 2 && (w.front() == '"' || w.front() == '\'') &&
                    w.back() == w.front())
                    w = w.substr(1, w.size() - 2);
                // Also set for [a=], which asks for an empty value, while [a] only asks that the
                // attribute is there.
                t.wert = std::string(w);
            }
            if (t.attribut.empty()) return std::nullopt;
            for (const char c : t.attribut)
                if (!name_zeichen(c)) return std::nullopt;
        } else {
            // Without brackets a part must be a bare tag name, so *, :not() and names joined by
            // blanks give none.
            if (teil.empty()) return std::nullopt;
            for (const char c : teil)
                if (!name_zeichen(c)) return std::nullopt;
            t.name = klein(teil);
        }
        a.teile_.push_back(std::move(t));
    }
    return a;
}

bool HtmlAuswahl::trifft(const GumboInternalNode* knoten) const {
    if (!ist_element(knoten)) return false;
    const std::string name = tagname(knoten);
    for (const auto& t : teile_) {
        // lesen fills either name or attribut, so an empty name means an attribute test.
        if (!t.name.empty()) {
            if (t.name == name) return true;
            continue;
        }
        const GumboAttribute* a =
            gumbo_get_attribute(&knoten->v.element.attributes, t.attribut.c_str());
        if (a != nullptr && (!t.wert || *t.wert == a->value)) return true;
    }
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
        // Comes before the match, so an excluded element is neither a hit nor searched; below a
        // hit the search goes on.
        if (k != wurzel && ohne && ohne->trifft(k)) continue;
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

// Breaks are not merged, and an empty block such as br still gets both of its own.
std::string html_formatierter_text(const GumboInternalNode* knoten, const HtmlAuswahl* ohne) {
    std::string aus;
    text_sammeln(knoten, ohne, true, aus);
    return aus;
}

}  // namespace kelvo::core
