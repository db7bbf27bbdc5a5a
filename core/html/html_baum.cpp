#include "core/html/html_baum.hpp"

#include <gumbo.h>

#include <array>
#include <map>
#include <string>

namespace kelvo::core {

namespace {

GumboOptions optionen(bool fragment) {
    GumboOptions o = kGumboDefaultOptions;
    // Parse errors are of no use here; not recording them saves time and memory.
    o.max_errors = 0;
    if (fragment) {
        o.fragment_context = GUMBO_TAG_BODY;
        o.fragment_namespace = GUMBO_NAMESPACE_HTML;
    }
    return o;
}

char klein(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool buchstabe(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

template <std::size_t N>
bool eines_von(std::string_view name, const std::array<std::string_view, N>& liste) {
    for (const auto n : liste)
        if (n == name) return true;
    return false;
}

// Elements that never hold others, and those that close one of their own
// kind (a list item ends the open item, a cell the open cell): neither nests
// by itself, so neither counts towards the depth.
constexpr std::array<std::string_view, 31> kOhneTiefe{
    "area",  "base",  "br",    "col",      "embed",    "hr",  "img",    "input",
    "link",  "meta",  "param", "source",   "track",    "wbr", "keygen", "p",
    "li",    "dt",    "dd",    "option",   "optgroup", "tr",  "td",     "th",
    "tbody", "thead", "tfoot", "colgroup", "rb",       "rt",  "rp"};
// Their content is text up to their own end tag.
constexpr std::array<std::string_view, 9> kRohtext{
    "script", "style", "textarea", "title", "xmp", "iframe", "noembed", "noframes", "noscript"};

// Where the tag that starts at `lt` ends (after its ">"), quoted values skipped.
std::size_t tag_ende(std::string_view html, std::size_t lt) {
    char in_anfuehrung = 0;
    for (std::size_t i = lt + 1; i < html.size(); ++i) {
        const char c = html[i];
        if (in_anfuehrung != 0) {
            if (c == in_anfuehrung) in_anfuehrung = 0;
        } else if (c == '"' || c == '\'') {
            in_anfuehrung = c;
        } else if (c == '>') {
            return i + 1;
        }
    }
    return html.size();
}

}  // namespace

std::optional<std::string> html_tiefe_begrenzen(std::string_view html, std::size_t grenze) {
    std::optional<std::string> aus;
    std::map<std::string, std::size_t, std::less<>> offen;  // open elements by name
    std::size_t tiefe = 0;
    std::size_t kopiert = 0;  // up to here `html` is in `aus`, when there is one
    std::size_t i = 0;
    while ((i = html.find('<', i)) != std::string_view::npos) {
        const std::size_t lt = i;
        if (html.substr(lt, 4) == "<!--") {
            const auto e = html.find("-->", lt + 4);
            i = e == std::string_view::npos ? html.size() : e + 3;
            continue;
        }
        const bool ende = lt + 1 < html.size() && html[lt + 1] == '/';
        std::size_t n = lt + (ende ? 2 : 1);
        if (n >= html.size() || !buchstabe(html[n])) {
            i = lt + 1;
            continue;
        }
        std::string name;
        while (n < html.size() && html[n] != '>' && html[n] != '/' && html[n] != ' ' &&
               html[n] != '\t' && html[n] != '\n' && html[n] != '\r' && html[n] != '\f')
            name.push_back(klein(html[n++]));
        const std::size_t schluss = tag_ende(html, lt);
        i = schluss;
        if (ende) {
            const auto it = offen.find(name);
            if (it != offen.end() && it->second > 0) {
                --it->second;
                --tiefe;
            }
            continue;
        }
        if (eines_von(name, kRohtext)) {
            // Up to "</name", compared without case.
            std::size_t j = schluss;
            for (; j + 2 + name.size() <= html.size(); ++j) {
                if (html[j] != '<' || html[j + 1] != '/') continue;
                std::size_t k = 0;
                while (k < name.size() && klein(html[j + 2 + k]) == name[k]) ++k;
                if (k == name.size()) break;
            }
            i = std::min(j, html.size());
            continue;
        }
        if (name == "plaintext") break;
        if (eines_von(name, kOhneTiefe)) continue;
        if (tiefe < grenze) {
            ++offen[name];
            ++tiefe;
            continue;
        }
        // One level too deep: the tag is left out, its content stays.
        if (!aus) aus.emplace().reserve(html.size());
        aus->append(html, kopiert, lt - kopiert);
        kopiert = schluss;
    }
    if (aus) aus->append(html, kopiert, html.size() - kopiert);
    return aus;
}

// Held on the heap so that the source, into which the tree points, never moves.
struct HtmlBaum::Geparst {
    std::string quelle;
    GumboOptions optionen;
    GumboOutput* ausgabe = nullptr;

    Geparst(std::string_view html, bool fragment)
        : quelle(html_tiefe_begrenzen(html, kHtmlTiefe).value_or(std::string(html))),
          optionen(kelvo::core::optionen(fragment)) {
        ausgabe = gumbo_parse_with_options(&optionen, quelle.data(), quelle.size());
    }
    Geparst(const Geparst&) = delete;
    Geparst& operator=(const Geparst&) = delete;
    ~Geparst() {
        if (ausgabe) gumbo_destroy_output(&optionen, ausgabe);
    }
};

HtmlBaum::HtmlBaum(std::unique_ptr<Geparst> geparst) : geparst_(std::move(geparst)) {}
HtmlBaum::HtmlBaum(HtmlBaum&&) noexcept = default;
HtmlBaum& HtmlBaum::operator=(HtmlBaum&&) noexcept = default;
HtmlBaum::~HtmlBaum() = default;

HtmlBaum HtmlBaum::dokument(std::string_view html) {
    return HtmlBaum(std::make_unique<Geparst>(html, false));
}

HtmlBaum HtmlBaum::fragment(std::string_view html) {
    return HtmlBaum(std::make_unique<Geparst>(html, true));
}

const GumboNode* HtmlBaum::dokumentknoten() const { return geparst_->ausgabe->document; }

const GumboNode* HtmlBaum::inhalt() const { return geparst_->ausgabe->root; }

}  // namespace kelvo::core
