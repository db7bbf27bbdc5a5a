/*
 * Turns mail HTML into plain text in one forward pass, without building a tree. The loop in
 * `mailtext_aus_html` cuts the input at "<" and ">", passes the text between tags to `Zeilen` and
 * turns the tags it knows into line breaks, paragraphs or a change of quote depth. `Zeilen`
 * collects an open line and the finished ones with their depth, and writes the "> " prefixes at
 * the very end.
 */
#include "app/komposition/klartext.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <optional>
#include <utility>
#include <vector>

#include "core/utf8.hpp"
#include "platform/text.hpp"

namespace kelvo::app {

namespace {

// Changes ASCII letters alone, so the bytes of a multi-byte character stay whole.
char klein(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The element name of a tag's inside ("p class=x", "/div", "br/"), lower case.
std::string elementname(std::string_view tag) {
    std::size_t i = 0;
    while (i < tag.size() && (tag[i] == '/' || tag[i] == ' ')) ++i;
    std::string name;
    while (i < tag.size()) {
        const char c = tag[i++];
        // A slash ends the name, so "br/" gives "br"; a colon does not, so "o:p" is not taken for
        // a paragraph.
        if (c == ' ' || c == '/' || c == '>' || c == '\t' || c == '\n' || c == '\r') break;
        name.push_back(klein(c));
    }
    return name;
}

// Table cells are not in the list, so the cells of a row share one line. The caller handles `p`,
// `br` and `blockquote` before it asks here.
bool ist_zeilenblock(std::string_view n) {
    static constexpr std::array<std::string_view, 16> bloecke{
        "div", "li", "ul", "ol", "tr",  "table", "h1", "h2",
        "h3",  "h4", "h5", "h6", "pre", "hr",    "dl", "dd"};
    for (auto b : bloecke)
        if (n == b) return true;
    return n == "dt" || n == "center" || n == "address";
}

// "&amp;", "&#228;", "&#xE4;" at `pos` (the "&"): the decoded text and its
// length; none for anything else, which stays as it is.
std::optional<std::pair<std::string, std::size_t>> entitaet(std::string_view text,
                                                            std::size_t pos) {
    // One reference is decoded once: "&amp;lt;" becomes "&lt;" and stays so, as the caller goes on
    // behind the match.
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 6> namen{
        {{"&nbsp;", " "},
         {"&lt;", "<"},
         {"&gt;", ">"},
         {"&quot;", "\""},
         {"&#39;", "'"},
         {"&amp;", "&"}}};
    const auto rest = text.substr(pos);
    for (const auto& [alt, neu] : namen)
        if (rest.starts_with(alt)) return std::pair{std::string(neu), alt.size()};
    if (!rest.starts_with("&#")) return std::nullopt;
    const auto ende = rest.find(';');
    // The limit still admits the highest code point, "&#1114111;" with its ";" at index 9, and
    // keeps the digits too few to overflow `wert`. A ";" further on belongs to the text.
    if (ende == std::string_view::npos || ende > 10) return std::nullopt;
    const bool hex = rest.size() > 2 && (rest[2] == 'x' || rest[2] == 'X');
    // For "&#xE4;" `ende` is 5, so two digits from index 3 give "E4", that is 228 or "ä".
    const auto ziffern = rest.substr(hex ? 3 : 2, ende - (hex ? 3 : 2));
    std::uint32_t wert = 0;
    const auto [p, ec] =
        std::from_chars(ziffern.data(), ziffern.data() + ziffern.size(), wert, hex ? 16 : 10);
    if (ec != std::errc{} || p != ziffern.data() + ziffern.size() || ziffern.empty())
        return std::nullopt;
    // No NUL, no surrogate, nothing beyond Unicode: the replacement character.
    if (wert == 0 || (wert >= 0xD800 && wert <= 0xDFFF) || wert > 0x10FFFF) wert = 0xFFFD;
    std::string aus;
    core::utf8::anhaengen(aus, static_cast<char32_t>(wert));
    return std::pair{std::move(aus), ende + 1};
}

// White space and paragraph gaps are just noted in `luecke_` and `abstand_` and written when the
// next character arrives. That way none is left at the start or end of a line or of the text.
class Zeilen {
  public:
    void text(std::string_view stueck) {
        std::size_t pos = 0;
        while (pos < stueck.size()) {
            if (stueck[pos] == '&') {
                // Decoded text is never collapsed: "&nbsp;" stays a blank.
                if (auto e = entitaet(stueck, pos)) {
                    zeichen_setzen(e->first);
                    pos += e->second;
                    continue;
                }
            }
            const std::size_t anfang = pos;
            // Moves `pos` past the character; the bytes from `anfang` are then copied unchanged.
            const char32_t c = core::utf8::naechstes(stueck, pos);
            if (platform::ist_leerraum(c)) {
                luecke_ = !zeile_.empty();
                continue;
            }
            zeichen_setzen(stueck.substr(anfang, pos - anfang));
        }
    }

    // `br` keeps an empty line, while `block` drops it, so "</div><div>" breaks the line once.
    void umbruch() { zeile_abschliessen(true); }
    void block() { zeile_abschliessen(false); }
    void absatz() {
        zeile_abschliessen(false);
        abstand_ = true;
    }
    // The open line is closed first and so keeps its old depth. A surplus end tag stops at depth
    // 0.
    void zitat(int schritt) {
        absatz();
        tiefe_ = std::max(0, tiefe_ + schritt);
    }

    std::string ergebnis() && {
        zeile_abschliessen(false);
        while (!zeilen_.empty() && zeilen_.back().second.empty()) zeilen_.pop_back();
        std::string aus;
        for (std::size_t i = 0; i < zeilen_.size(); ++i) {
            if (i > 0) aus.push_back('\n');
            const auto& [tiefe, inhalt] = zeilen_[i];
            // At depth 2 "x" becomes "> > x" and an empty line "> >", without a trailing blank.
            for (int k = 0; k < tiefe; ++k) aus += inhalt.empty() && k + 1 == tiefe ? ">" : "> ";
            aus += inhalt;
        }
        return aus;
    }

  private:
    void zeichen_setzen(std::string_view z) {
        abstand_einlegen();
        if (luecke_ && !zeile_.empty()) zeile_.push_back(' ');
        luecke_ = false;
        zeile_ += z;
    }

    // An empty line between paragraphs, never at the start or twice.
    void abstand_einlegen() {
        if (!abstand_) return;
        abstand_ = false;
        // The gap takes the smaller depth, so the empty line between a quote and the text around
        // it is unquoted. An empty line left by `br` already serves as the gap.
        if (!zeilen_.empty() && !zeilen_.back().second.empty())
            zeilen_.emplace_back(std::min(tiefe_, zeilen_.back().first), std::string());
    }

    void zeile_abschliessen(bool auch_leer) {
        while (!zeile_.empty() && zeile_.back() == ' ') zeile_.pop_back();
        if (zeile_.empty() && !auch_leer) return;
        if (!zeile_.empty()) abstand_einlegen();
        zeilen_.emplace_back(tiefe_, std::move(zeile_));
        // A moved-from string has an unspecified value, so it is emptied explicitly.
        zeile_.clear();
        luecke_ = false;
    }

    std::vector<std::pair<int, std::string>> zeilen_;
    std::string zeile_;
    int tiefe_ = 0;
    bool luecke_ = false;
    bool abstand_ = false;
};

// The position after "</name…>" from `pos` on, the name in any case; the
// end of the text when there is none.
std::size_t ende_von(std::string_view html, std::size_t pos, std::string_view name) {
    for (std::size_t lt = html.find("</", pos); lt != std::string_view::npos;
         lt = html.find("</", lt + 2)) {
        // One character more than the name is read, so "</header>" does not end a "head".
        if (elementname(html.substr(lt + 2, name.size() + 1)) != name) continue;
        const auto gt = html.find('>', lt + 2);
        return gt == std::string_view::npos ? html.size() : gt + 1;
    }
    return html.size();
}

}  // namespace

std::string mailtext_aus_html(std::string_view html) {
    Zeilen zeilen;
    std::size_t pos = 0;
    while (pos < html.size()) {
        const std::size_t lt = html.find('<', pos);
        zeilen.text(html.substr(pos, lt == std::string_view::npos ? lt : lt - pos));
        if (lt == std::string_view::npos) break;
        const std::size_t gt = html.find('>', lt + 1);
        if (gt == std::string_view::npos) {
            // An unclosed "<" is text, not a tag.
            zeilen.text(html.substr(lt));
            break;
        }
        // Set before the branches; those for comments and skipped elements move it further.
        pos = gt + 1;
        const std::string_view tag = html.substr(lt + 1, gt - lt - 1);
        if (tag.starts_with("!--")) {
            // A comment may hold ">"; it ends at "-->".
            const auto ende = html.find("-->", lt + 4);
            pos = ende == std::string_view::npos ? html.size() : ende + 3;
            continue;
        }
        const bool schliessend = core::utf8::trimmen_anfang(tag).starts_with('/');
        const std::string name = elementname(tag);
        if (!schliessend &&
            (name == "style" || name == "script" || name == "head" || name == "title")) {
            // Their content may hold "<" and ">": skipped to the end tag.
            pos = ende_von(html, pos, name);
            continue;
        }
        if (name == "br") {
            zeilen.umbruch();
        } else if (name == "p") {
            zeilen.absatz();
        } else if (name == "blockquote") {
            zeilen.zitat(schliessend ? -1 : 1);
        } else if (ist_zeilenblock(name)) {
            zeilen.block();
        }
    }
    // `ergebnis` can be called on an rvalue only, as it uses up the collected lines.
    return std::move(zeilen).ergebnis();
}

}  // namespace kelvo::app
