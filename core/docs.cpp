/*
 * Cleans and rewrites short pieces of mail text without keeping state between calls. An HTML body
 * goes through three passes in html_to_text: tags out, entities decoded, white space collapsed,
 * and this order decides what a decoded "<" or "&nbsp;" turns into. Escaping for XML and HTML
 * shares one loop, after the two option types have been translated into the same set of switches.
 * The address functions look for the first "<" and the first ">", so name and address come from
 * the same pair.
 */
#include "core/docs.hpp"

#include <array>
#include <utility>

#include "core/utf8.hpp"
#include "platform/text.hpp"

namespace kelvo::core {
namespace {

// The element whose content is being dropped; with `nichts` text is kept.
enum class Verworfen { nichts, style, script };

// Pass 1: tags out, the content of style and script elements with them.
std::string tags_entfernen(std::string_view html) {
    std::string aus;
    aus.reserve(html.size());
    Verworfen offen = Verworfen::nichts;
    std::size_t pos = 0;
    while (true) {
        const std::size_t lt = html.find('<', pos);
        if (lt == std::string_view::npos) {
            // Text after the last tag is kept unless an element is still being dropped:
            // "x<style>y" gives "x".
            if (offen == Verworfen::nichts) aus.append(html.substr(pos));
            break;
        }
        if (offen == Verworfen::nichts) aus.append(html.substr(pos, lt - pos));
        const std::size_t gt = html.find('>', lt + 1);
        if (gt == std::string_view::npos) {
            // An unclosed "<" is text, not a tag.
            if (offen == Verworfen::nichts) aus.append(html.substr(lt));
            break;
        }
        const std::string_view tag = html.substr(lt + 1, gt - lt - 1);
        // White space is skipped for this test but stays in `name`, so "< /style>" counts as
        // closing without matching "style" and does not end the dropped content.
        const bool schliessend = utf8::trimmen_anfang(tag).starts_with('/');
        std::string_view name = tag;
        while (name.starts_with('/')) name.remove_prefix(1);

        // While content is dropped, a closing tag of the same element is the one thing that
        // matters; other tags leave neither text nor a space.
        if (offen != Verworfen::nichts) {
            const std::string_view element = offen == Verworfen::style ? "style" : "script";
            if (schliessend && platform::beginnt_ohne_ascii_gross(name, element))
                offen = Verworfen::nichts;
        } else if (!schliessend && platform::beginnt_ohne_ascii_gross(name, "style")) {
            offen = Verworfen::style;
        } else if (!schliessend && platform::beginnt_ohne_ascii_gross(name, "script")) {
            offen = Verworfen::script;
        } else if (platform::beginnt_ohne_ascii_gross(name, "p") ||
                   platform::beginnt_ohne_ascii_gross(name, "br") ||
                   platform::beginnt_ohne_ascii_gross(name, "div")) {
            // Names are compared by prefix and without their slashes, so "</p>" and "<pre>" give a
            // space too. Without it "<p>a</p><p>b</p>" would run together as "ab"; surplus spaces
            // go in pass 3.
            aus.push_back(' ');
        }
        pos = gt + 1;
    }
    return aus;
}

// Replaces from left to right into a new string and goes on behind each match, so inserted text is
// not searched again within one call. `alt` must not be empty: `pos` would then never advance.
void alle_ersetzen(std::string& text, std::string_view alt, std::string_view neu) {
    std::size_t pos = text.find(alt);
    if (pos == std::string::npos) return;
    std::string aus;
    aus.reserve(text.size());
    std::size_t von = 0;
    while (pos != std::string::npos) {
        aus.append(text, von, pos - von);
        aus.append(neu);
        von = pos + alt.size();
        pos = text.find(alt, von);
    }
    aus.append(text, von);
    text = std::move(aus);
}

// Pass 3: every run of Unicode white space becomes one space, none at the ends.
std::string leerraum_zusammenfassen(std::string_view text) {
    std::string aus;
    aus.reserve(text.size());
    bool luecke = false;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t anfang = pos;
        if (platform::ist_leerraum(utf8::naechstes(text, pos))) {
            // A gap is only noted here and written before the next visible character. White space
            // at the end therefore never reaches the output, and at the start `aus` is still
            // empty, so no gap is noted.
            luecke = !aus.empty();
            continue;
        }
        if (luecke) aus.push_back(' ');
        luecke = false;
        // `pos` now stands behind the character just read, so its bytes are copied as they came,
        // whatever their number.
        aus.append(text.substr(anfang, pos - anfang));
    }
    return aus;
}

// What becomes an entity besides "&", which has no switch because it is escaped in every shape.
struct Entitaeten {
    bool spitzklammern = true;
    bool anfuehrung = false;
    bool apostroph = false;
    bool nbsp = false;
};

// Works byte by byte, which keeps multi-byte characters whole because the compared ASCII bytes do
// not occur inside them. `text` must not point into `aus`, whose buffer may move while it grows.
void maskiert_anhaengen(std::string& aus, std::string_view text, Entitaeten e) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '&') {
            aus += "&amp;";
        } else if (e.spitzklammern && c == '<') {
            aus += "&lt;";
        } else if (e.spitzklammern && c == '>') {
            aus += "&gt;";
        } else if (e.anfuehrung && c == '"') {
            aus += "&quot;";
        } else if (e.apostroph && c == '\'') {
            aus += "&apos;";
        } else if (e.nbsp && c == '\xC2' && i + 1 < text.size() && text[i + 1] == '\xA0') {
            aus += "&nbsp;";
            // Skips the second byte of U+00A0, which the entity has already replaced.
            ++i;
        } else {
            aus.push_back(c);
        }
    }
}

Entitaeten entitaeten(XmlMaskierung m) {
    return {.spitzklammern = true, .anfuehrung = true, .apostroph = m.apostroph};
}

// One option turns two switches in opposite directions: an attribute value escapes the double
// quote and leaves angle brackets, element content does the reverse.
Entitaeten entitaeten(HtmlMaskierung m) {
    return {.spitzklammern = !m.attribut, .anfuehrung = m.attribut, .nbsp = m.nbsp};
}

template <class Maskierung>
std::string maskiert(std::string_view text, Maskierung m) {
    std::string aus;
    // A lower bound, as escaping can only lengthen the text.
    aus.reserve(text.size());
    maskiert_anhaengen(aus, text, entitaeten(m));
    return aus;
}

}  // namespace

void xml_anhaengen(std::string& aus, std::string_view text, XmlMaskierung m) {
    maskiert_anhaengen(aus, text, entitaeten(m));
}

std::string xml_maskieren(std::string_view text, XmlMaskierung m) { return maskiert(text, m); }

void html_text_anhaengen(std::string& aus, std::string_view text, HtmlMaskierung m) {
    maskiert_anhaengen(aus, text, entitaeten(m));
}

std::string html_text_maskieren(std::string_view text, HtmlMaskierung m) {
    return maskiert(text, m);
}

std::string html_to_text(std::string_view html) {
    std::string text = tags_entfernen(html);
    // In this order, so that "&amp;lt;" decodes once, to "&lt;".
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 6> entitaeten{{
        {"&nbsp;", " "},
        {"&lt;", "<"},
        {"&gt;", ">"},
        {"&quot;", "\""},
        {"&#39;", "'"},
        {"&amp;", "&"},
    }};
    // Tags are already gone, so "&lt;b&gt;" ends as the visible text "<b>". White space is still
    // to be collapsed, so the space from "&nbsp;" joins the run around it.
    for (const auto& [alt, neu] : entitaeten) alle_ersetzen(text, alt, neu);
    return leerraum_zusammenfassen(text);
}

bool empfaengeradresse_ungueltig(std::string_view adresse) {
    if (adresse.find('@') == std::string_view::npos) return true;
    for (const char c : adresse) {
        // Plain `char` may be signed; without the cast, bytes from 0x80 up could be negative and
        // miss the first comparison.
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0x80 || b < 0x21 || b == 0x7F) return true;
    }
    return false;
}

bool absendername_gueltig(std::string_view name) {
    for (const char c : name) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7F || c == '<' || c == '>') return false;
    }
    // The limit counts characters, not bytes: 200 times "ü" takes 400 bytes and passes. An empty
    // name passes too.
    return utf8::zeichen_zahl(name) <= 200;
}

std::string adresse_aus_spitzklammern(std::string_view text) {
    text = utf8::trimmen(text);
    const std::size_t lt = text.find('<');
    const std::size_t gt = text.find('>');
    // The order matters: in "a > b < c" the brackets enclose nothing, and the subtraction below
    // would wrap around.
    if (lt != std::string_view::npos && gt != std::string_view::npos && lt < gt) {
        return std::string(utf8::trimmen(text.substr(lt + 1, gt - lt - 1)));
    }
    return std::string(text);
}

std::optional<std::string> name_aus_adresstext(std::string_view text) {
    const auto t = utf8::trimmen(text);
    const std::size_t lt = t.find('<');
    const std::size_t gt = t.find('>');
    if (lt == std::string_view::npos || gt == std::string_view::npos || lt > gt)
        return std::nullopt;
    auto name = utf8::trimmen(t.substr(0, lt));
    while (!name.empty() && name.front() == '"') name.remove_prefix(1);
    while (!name.empty() && name.back() == '"') name.remove_suffix(1);
    name = utf8::trimmen(name);
    if (name.empty()) return std::nullopt;
    return std::string(name);
}

std::optional<Address> adresse_aus_text(std::string_view text) {
    auto email = adresse_aus_spitzklammern(text);
    // Tested after the brackets are resolved, so "Max <>" gives no value although it has a name.
    if (email.empty()) return std::nullopt;
    return Address{name_aus_adresstext(text), std::move(email)};
}

std::vector<std::string> adressliste_aus_texten(const std::vector<std::string>& texte) {
    std::vector<std::string> aus;
    aus.reserve(texte.size());
    for (const std::string& text : texte) {
        std::string adresse = adresse_aus_spitzklammern(text);
        if (!adresse.empty()) aus.push_back(std::move(adresse));
    }
    return aus;
}

std::string text_kuerzen(std::string_view text, std::size_t n) {
    if (utf8::zeichen_zahl(text) <= n) return std::string(text);
    // Cuts between characters, never inside one. The suffix comes on top of `n`: "Grüße" with 3
    // becomes "Grü …", five characters long.
    std::string aus(utf8::zeichen_anfang(text, n));
    aus.append(" \u2026");
    return aus;
}

std::optional<Anschrift> anschrift_wenn_befuellt(Anschrift anschrift) {
    if (anschrift.ist_leer()) return std::nullopt;
    return anschrift;
}

}  // namespace kelvo::core
