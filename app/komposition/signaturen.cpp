/*
 * Cleans signature HTML by parsing it and writing out only what is listed, and loads and saves the
 * signature list through that cleaning. The markup becomes a Gumbo tree; three mutually recursive
 * writers walk it and append to one string, checking element names, attributes, addresses and
 * styles on the way. The pass is repeated until its output is stable or the round limit is
 * reached. The flag `eingebettet` is handed down through the whole walk and alone separates the
 * two public cleaners. Saving checks the whole list before it writes anything.
 */
#include "app/komposition/signaturen.hpp"

#include <gumbo.h>

#include <algorithm>
#include <array>

#include "core/docs.hpp"
#include "core/html/html_baum.hpp"
#include "core/utf8.hpp"
#include "platform/text.hpp"

namespace kelvo::app {

namespace {

constexpr std::string_view kMetaSchluessel = "signaturen";

template <std::size_t N>
bool in(std::string_view wort, const std::array<std::string_view, N>& liste) {
    return std::find(liste.begin(), liste.end(), wort) != liste.end();
}

// The array size must match the number of entries. A larger one would pad the list with empty
// views, and the empty name is what `element_schreiben` uses for unknown elements, which would
// then count as allowed.
constexpr std::array<std::string_view, 34> kElemente = {
    "p",     "div", "span", "br",     "a",    "img", "b",     "strong",     "i",
    "em",    "u",   "s",    "strike", "font", "hr",  "table", "thead",      "tbody",
    "tfoot", "tr",  "td",   "th",     "ul",   "ol",  "li",    "blockquote", "pre",
    "code",  "h1",  "h2",   "h3",     "h4",   "sub", "sup"};

// Allowed on every listed element; only the name is decided here. An attribute that carries an
// address must also be named in the address check of `element_schreiben`, or its scheme goes
// unchecked.
constexpr std::array<std::string_view, 21> kAttributeUeberall = {"href",
                                                                 "src",
                                                                 "alt",
                                                                 "title",
                                                                 "width",
                                                                 "height",
                                                                 "align",
                                                                 "valign",
                                                                 "border",
                                                                 "cellpadding",
                                                                 "cellspacing",
                                                                 "colspan",
                                                                 "rowspan",
                                                                 "bgcolor",
                                                                 "color",
                                                                 "face",
                                                                 "size",
                                                                 "style",
                                                                 "data-kp-zitat",
                                                                 "data-kel-mail-disclosure",
                                                                 "data-kel-mail-signature"};

// The names are compared as they stand, which works because the HTML parser delivers element and
// attribute names in lower case. Example: `cite` passes on a blockquote but is dropped from an
// `ol`, where only `start` is added to the general list.
bool attribut_erlaubt(std::string_view element, std::string_view attribut) {
    if (in(attribut, kAttributeUeberall)) return true;
    constexpr std::array<std::string_view, 2> kZeichen = {"char", "charoff"};
    if (element == "a") return attribut == "hreflang";
    if (element == "blockquote") return attribut == "cite";
    if (element == "ol") return attribut == "start";
    if (element == "table") return in(attribut, kZeichen) || attribut == "summary";
    if (element == "thead" || element == "tbody" || element == "tfoot" || element == "tr")
        return in(attribut, kZeichen);
    if (element == "td") return in(attribut, kZeichen) || attribut == "headers";
    if (element == "th")
        return in(attribut, kZeichen) || attribut == "headers" || attribut == "scope";
    return false;
}

// Lower case is required here, because `stil_filtern` lowers a property name before it looks it
// up.
constexpr std::array<std::string_view, 32> kStilEigenschaften = {
    "color",           "background-color", "font-family",  "font-size",      "font-weight",
    "font-style",      "text-decoration",  "text-align",   "vertical-align", "line-height",
    "border",          "border-top",       "border-right", "border-bottom",  "border-left",
    "border-collapse", "border-spacing",   "padding",      "padding-top",    "padding-right",
    "padding-bottom",  "padding-left",     "margin",       "margin-top",     "margin-right",
    "margin-bottom",   "margin-left",      "width",        "height",         "max-width",
    "max-height",      "white-space"};

// `data` is let through at this stage for any address attribute; `signatur_attributfilter` then
// narrows it to certain pictures in an `img`.
constexpr std::array<std::string_view, 6> kSchemata = {"https", "http", "mailto",
                                                       "tel",   "cid",  "data"};

// Without the cast, bytes from 0x80 up would be negative where `char` is signed and would count as
// blanks, so UTF-8 text at the start of an address would be eaten.
bool ist_url_leerraum(char c) { return static_cast<unsigned char>(c) <= 0x20; }

// The address's scheme as a browser would read it (C0 controls and blanks
// around it dropped, tabs and line breaks inside ignored); a relative
// address has none.
std::optional<std::string> schema(std::string_view adresse) {
    while (!adresse.empty() && ist_url_leerraum(adresse.front())) adresse.remove_prefix(1);
    std::string s;
    for (const char c : adresse) {
        // Skipped rather than refused, so that "java", a tab and "script:" gives the scheme
        // "javascript", which is not on the list.
        if (c == '\t' || c == '\n' || c == '\r') continue;
        if (c == ':') break;
        const bool buchstabe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        const bool ziffer = c >= '0' && c <= '9';
        // A scheme starts with a letter; digits, plus, minus and dot may follow. "/pfad" ends here
        // at its first character and so counts as relative.
        if (!(buchstabe || (!s.empty() && (ziffer || c == '+' || c == '-' || c == '.'))))
            return std::nullopt;
        s.push_back(c);
    }
    // The loop also ends when no colon came. For "https" alone both lengths are 5, so there is no
    // scheme. With a skipped tab the lengths differ even without a colon, which is why the next
    // line looks for the colon itself.
    if (s.size() == adresse.size() || s.empty()) return std::nullopt;
    if (adresse.find(':') == std::string_view::npos) return std::nullopt;
    return platform::klein_ascii(s);
}

// No scheme means no: relative addresses are refused along with unlisted schemes such as ftp.
bool adresse_erlaubt(std::string_view wert) {
    const auto s = schema(wert);
    return s && in(std::string_view(*s), kSchemata);
}

// A picture carried inside the mail itself; the data image's type has
// already passed `signatur_attributfilter`.
bool eingebettete_quelle(std::string_view wert) {
    const auto s = schema(wert);
    return s && (*s == "cid" || *s == "data");
}

// Only the allowed properties of a style; "" when none is left.
std::string stil_filtern(std::string_view stil) {
    std::string aus;
    std::size_t anfang = 0;
    // `anfang` moves one past each semicolon, so after the last declaration it is size + 1 and the
    // loop ends. An empty style runs through once, finds no colon and gives "".
    while (anfang <= stil.size()) {
        // The split knows no quotes: a semicolon inside a quoted value also ends the declaration,
        // and the rest is judged as a declaration of its own.
        auto ende = stil.find(';', anfang);
        if (ende == std::string_view::npos) ende = stil.size();
        const std::string_view deklaration = stil.substr(anfang, ende - anfang);
        anfang = ende + 1;
        const auto doppelpunkt = deklaration.find(':');
        if (doppelpunkt == std::string_view::npos) continue;
        const std::string eigenschaft =
            platform::klein_ascii(core::utf8::trimmen(deklaration.substr(0, doppelpunkt)));
        const auto wert = core::utf8::trimmen(deklaration.substr(doppelpunkt + 1));
        // "color:#123456;position:absolute" comes out as "color: #123456": `position` is not
        // listed, and the separator is written only between kept declarations.
        if (!in(std::string_view(eigenschaft), kStilEigenschaften) || wert.empty()) continue;
        if (!aus.empty()) aus += "; ";
        aus += eigenschaft;
        aus += ": ";
        aus += wert;
    }
    return aus;
}

// These are written without an end tag and without children; an element without content that is
// added to `kElemente` belongs here too.
bool ist_leer_element(std::string_view name) {
    return name == "br" || name == "img" || name == "hr";
}

// `eingebettet`: a `src` must be `cid:` or a data image (no remote reference).
void knoten_schreiben(std::string& aus, const GumboNode* knoten, bool eingebettet);

// Reads the element part of the node's union, so `knoten` must be an element or a template; text
// nodes use another part.
void kinder_schreiben(std::string& aus, const GumboNode* knoten, bool eingebettet) {
    const GumboVector& kinder = knoten->v.element.children;
    for (unsigned i = 0; i < kinder.length; ++i)
        knoten_schreiben(aus, static_cast<const GumboNode*>(kinder.data[i]), eingebettet);
}

// Decides in three steps: drop the element with its content, drop the tag but keep the content, or
// write the tag with the attributes that pass. The content of an unwrapped element goes through
// the same checks, since its children come back through `knoten_schreiben`.
void element_schreiben(std::string& aus, const GumboNode* knoten, bool eingebettet) {
    const GumboElement& e = knoten->v.element;
    // Scripts and styles go with their content, whatever their namespace.
    if (e.tag == GUMBO_TAG_SCRIPT || e.tag == GUMBO_TAG_STYLE) return;
    // Tags Gumbo does not know get the empty name, which is on no list, so they are unwrapped.
    const std::string_view name =
        e.tag == GUMBO_TAG_UNKNOWN ? std::string_view() : gumbo_normalized_tagname(e.tag);
    // Foreign elements (SVG, MathML) and those not on the list give up only
    // their content.
    if (knoten->type == GUMBO_NODE_TEMPLATE || e.tag_namespace != GUMBO_NAMESPACE_HTML ||
        !in(name, kElemente)) {
        kinder_schreiben(aus, knoten, eingebettet);
        return;
    }
    aus += '<';
    aus += name;
    for (unsigned i = 0; i < e.attributes.length; ++i) {
        const auto* a = static_cast<const GumboAttribute*>(e.attributes.data[i]);
        const std::string_view attribut = a->name;
        // A copy, since a style value is rewritten below before it is written out.
        std::string wert = a->value;
        if (a->attr_namespace != GUMBO_ATTR_NAMESPACE_NONE || !attribut_erlaubt(name, attribut))
            continue;
        // The scheme is tested on the parsed value, in which entities are already decoded, so a
        // colon written as an entity is seen as a colon.
        if ((attribut == "href" || attribut == "src" || attribut == "cite") &&
            !adresse_erlaubt(wert))
            continue;
        // Runs before `stil_filtern`, so one refused pattern costs the whole style attribute, not
        // just its declaration.
        if (!signatur_attributfilter(name, attribut, wert)) continue;
        if (eingebettet && attribut == "src" && !eingebettete_quelle(wert)) continue;
        if (attribut == "style") {
            wert = stil_filtern(wert);
            if (wert.empty()) continue;
        }
        aus += ' ';
        aus += attribut;
        aus += "=\"";
        // The value stands between double quotes, so a double quote inside it has to be escaped or
        // it would end the attribute early.
        core::xml_anhaengen(aus, wert, {.apostroph = false});
        aus += '"';
    }
    aus += '>';
    if (ist_leer_element(name)) return;
    kinder_schreiben(aus, knoten, eingebettet);
    aus += "</";
    aus += name;
    aus += '>';
}

// The parser hands over text with its entities decoded, so it must be escaped again. Raw text such
// as the content of a textarea therefore comes out as visible characters, not as elements.
// Comments are dropped.
void knoten_schreiben(std::string& aus, const GumboNode* knoten, bool eingebettet) {
    switch (knoten->type) {
        case GUMBO_NODE_TEXT:
        case GUMBO_NODE_WHITESPACE:
        case GUMBO_NODE_CDATA:
            core::html_text_anhaengen(aus, knoten->v.text.text);
            return;
        case GUMBO_NODE_ELEMENT:
        case GUMBO_NODE_TEMPLATE:
            element_schreiben(aus, knoten, eingebettet);
            return;
        case GUMBO_NODE_COMMENT:
        case GUMBO_NODE_DOCUMENT:
            return;
    }
}

}  // namespace

bool signatur_attributfilter(std::string_view element, std::string_view attribut,
                             std::string_view wert) {
    const std::string klein = platform::klein_ascii(wert);
    if (attribut == "src" || attribut == "href") {
        // Leading blanks are skipped only to recognise "data:". The picture test below works on
        // the untrimmed value, so a data image with a blank in front is refused.
        if (!std::string_view(klein)
                 .substr(klein.find_first_not_of(" \t\n\r\f") == std::string::npos
                             ? klein.size()
                             : klein.find_first_not_of(" \t\n\r\f"))
                 .starts_with("data:"))
            return true;
        // Within a data address only the `src` of an `img` may go on; a link to a data image loses
        // its `href`.
        if (element != "img" || attribut != "src") return false;
        constexpr std::array<std::string_view, 5> kBilder = {"png", "jpeg", "gif", "webp", "bmp"};
        // The type must be followed directly by ";base64,". The lowered copy is compared, so
        // "DATA:IMAGE/PNG;BASE64," passes too, while svg+xml is not among the types.
        return std::any_of(kBilder.begin(), kBilder.end(), [&](std::string_view art) {
            return std::string_view(klein).starts_with("data:image/" + std::string(art) +
                                                       ";base64,");
        });
    }
    if (attribut == "style") {
        // Plain substring tests on the whole value: "url" is refused wherever it appears, even
        // inside a font name. Backslash and comment start are refused because CSS could use them
        // to write a word in a form these tests do not match.
        return klein.find("url") == std::string::npos &&
               klein.find("expression") == std::string::npos &&
               klein.find('@') == std::string::npos && klein.find('\\') == std::string::npos &&
               klein.find("/*") == std::string::npos;
    }
    return true;
}

namespace {

// One pass of parsing and writing; the tree must live until the writing is done, because the walk
// follows raw pointers into it.
std::string einmal_bereinigen(std::string_view html, bool eingebettet) {
    const auto baum = core::HtmlBaum::fragment(html);
    std::string aus;
    aus.reserve(html.size());
    kinder_schreiben(aus, baum.inhalt(), eingebettet);
    return aus;
}

std::string bereinigen(std::string_view html, bool eingebettet) {
    // A tree built from broken markup may write out as markup that parses
    // into another tree (a list item fostered out of a table into a list
    // item): cleaned again until it reads back as itself, so that what is
    // stored is what every later reader and the next load see.
    std::string aus = einmal_bereinigen(html, eingebettet);
    // At most five passes in all, the first above and four here. If the text still changes after
    // that, the last result is returned; it too has gone through every filter.
    for (int runde = 0; runde < 4; ++runde) {
        std::string wieder = einmal_bereinigen(aus, eingebettet);
        if (wieder == aus) break;
        aus = std::move(wieder);
    }
    return aus;
}

}  // namespace

std::string signatur_html_bereinigen(std::string_view html) { return bereinigen(html, false); }

std::string mitarbeiter_html_bereinigen(std::string_view html) { return bereinigen(html, true); }

AppResult<std::vector<SignaturDto>> signaturen_laden(store::Store& store) {
    auto wert = store::store_get_meta(store, kMetaSchluessel);
    // Only a failing store is an error to the caller; a value that cannot be read as a list is
    // not, and looks the same as having no signatures.
    if (!wert) return std::unexpected(AppError::store(std::move(wert.error())));
    auto liste = core::json::from_json<std::vector<SignaturDto>>(wert->value_or(std::string()));
    if (!liste) return std::vector<SignaturDto>{};
    for (auto& s : *liste) s.html = signatur_html_bereinigen(s.html);
    return std::move(*liste);
}

// The names are checked in a loop of their own, so a blank name anywhere is reported before an
// oversized signature, even one that stands earlier in the list.
AppResult<void> signaturen_speichern(store::Store& store, const std::vector<SignaturDto>& liste) {
    for (const auto& s : liste)
        if (core::utf8::ist_leer(s.name))
            return std::unexpected(AppError::ablage("Jede Signatur braucht einen Namen."));
    for (const auto& s : liste) {
        // Measured in bytes on the HTML as handed in, before cleaning: markup that cleaning would
        // remove still counts. Exactly `kSignaturGrenze` bytes pass.
        if (s.html.size() <= kSignaturGrenze) continue;
        return std::unexpected(AppError::ablage(
            "Die Signatur „" + std::string(core::utf8::trimmen(s.name)) + "\" ist " +
            std::to_string(s.html.size() / 1024) + " KB gross — mehr als " +
            std::to_string(kSignaturGrenze / 1024) +
            " KB geht nicht, denn sie haengt an jeder Mail. Meist steckt ein Bild darin, das zu "
            "gross ist."));
    }
    // The caller's list stays as it is; after a save it can differ from what is stored. Name and
    // `konto` are stored untrimmed.
    std::vector<SignaturDto> kopie = liste;
    for (auto& s : kopie) s.html = signatur_html_bereinigen(s.html);
    // The record writer cannot fail on these plain texts and flags.
    const std::string text = core::json::to_json(kopie);
    if (auto r = store::store_set_meta(store, kMetaSchluessel, text); !r)
        return std::unexpected(AppError::store(std::move(r.error())));
    return {};
}

}  // namespace kelvo::app
