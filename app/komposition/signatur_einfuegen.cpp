/*
 * Builds the text and HTML forms of a mail with the signature between the user's own words and a
 * forwarded part. signatur_einfuegen first asks html_aus_eingabe for an HTML form; without one,
 * both forms come from the plain text. With one, the text form is derived from that HTML and the
 * signature goes in before the closing tag. The forwarded part is taken from the plain text in
 * either case.
 */
#include "app/komposition/signatur_einfuegen.hpp"

#include "core/docs.hpp"
#include "core/utf8.hpp"
#include "platform/text.hpp"

namespace kelvo::app {

namespace {

constexpr std::string_view kTrenner = "<div><br></div>";

// (body, forwarded part): the forwarded part is the first marker and all after it.
std::pair<std::string_view, std::string_view> weiterleitung_trennen(std::string_view text) {
    // The marker includes its two leading line feeds, so they belong to the forwarded part and
    // survive the trimming of the body. Both views point into the caller's text.
    const auto marke = text.find(kWeiterleitungsMarke);
    if (marke == std::string_view::npos) return {text, {}};
    return {text.substr(0, marke), text.substr(marke)};
}

}  // namespace

std::string zeilen_html_maskieren(std::string_view text) {
    std::string aus;
    aus.reserve(text.size() + text.size() / 4);
    std::size_t anfang = 0;
    while (anfang < text.size()) {
        auto ende = text.find('\n', anfang);
        std::string_view zeile = text.substr(
            anfang, ende == std::string_view::npos ? std::string_view::npos : ende - anfang);
        anfang = ende == std::string_view::npos ? text.size() : ende + 1;
        // A CR is dropped just where a line feed followed; one at the very end of the text stays.
        if (ende != std::string_view::npos && zeile.ends_with('\r')) zeile.remove_suffix(1);
        // An empty div has no height: a blank line needs its br to show.
        if (core::utf8::ist_leer(zeile)) {
            aus += "<div><br></div>";
            continue;
        }
        aus += "<div>";
        core::html_text_anhaengen(aus, zeile);
        aus += "</div>";
    }
    return aus;
}

std::optional<std::string> html_aus_eingabe(std::string_view text,
                                            std::optional<std::string_view> html) {
    if (html && !core::utf8::ist_leer(*html)) return std::string(*html);
    const std::string_view t = core::utf8::trimmen(text);
    if (t.empty()) return std::nullopt;
    const std::string klein = platform::klein_ascii(t);
    // The tag must end in ">" or a blank, so a longer tag name that merely begins with "html" does
    // not match. A start and an end are both required: "<p>x</p>" remains plain text.
    const bool anfang = klein.starts_with("<!doctype html") || klein.starts_with("<html>") ||
                        klein.starts_with("<html ") || klein.starts_with("<body>") ||
                        klein.starts_with("<body ");
    const bool ende = klein.ends_with("</html>") || klein.ends_with("</body>");
    if (anfang && ende) return std::string(t);
    return std::nullopt;
}

MailKoerper signatur_in_text_einfuegen(std::string_view text, const SignaturDto* signatur) {
    if (!signatur) return {std::string(text), zeilen_html_maskieren(text)};
    // Kept in a variable of its own because s is a view into it.
    const std::string s_voll = core::html_to_text(signatur->html);
    const std::string_view s = core::utf8::trimmen(s_voll);
    const auto [koerper, weiter] = weiterleitung_trennen(text);
    // Trailing blanks must go first, or ends_with would miss the signature: "Danke\n\nMax
    // Muster\n\n \n" is cut to "Danke\n\nMax Muster" and then to "Danke".
    std::string_view b = core::utf8::trimmen_ende(koerper);
    // A signature typed at the end already is not added a second time.
    if (!s.empty() && b.ends_with(s))
        b = core::utf8::trimmen_ende(b.substr(0, b.size() - s.size()));

    MailKoerper aus;
    aus.text = std::string(b);
    // A signature of nothing but an image has no text; it then adds no empty lines here but still
    // appears in the HTML.
    if (!s.empty()) {
        aus.text += "\n\n";
        aus.text += s;
    }
    aus.text += weiter;
    aus.html = zeilen_html_maskieren(b) + std::string(kTrenner) + signatur->html +
               zeilen_html_maskieren(weiter);
    return aus;
}

MailKoerper signatur_einfuegen(std::string_view text, std::optional<std::string_view> html,
                               const SignaturDto* signatur) {
    const auto h = html_aus_eingabe(text, html);
    if (!h) return signatur_in_text_einfuegen(text, signatur);
    const auto weiter = weiterleitung_trennen(text).second;

    MailKoerper aus;
    // Joining the forwarded part on again lets the text function split it off and place the
    // signature above it.
    aus.text =
        signatur_in_text_einfuegen(core::html_to_text(*h) + std::string(weiter), signatur).text;
    std::string einschub;
    if (signatur) einschub = std::string(kTrenner) + signatur->html;
    einschub += zeilen_html_maskieren(weiter);

    const std::string klein = platform::klein_ascii(*h);
    // The last closing tag counts, so with two bodies the insertion lands in the second. The
    // position is found in the lower-case copy but applied to *h, which requires both to have the
    // same byte offsets.
    auto stelle = klein.rfind("</body>");
    if (stelle == std::string::npos) stelle = klein.rfind("</html>");
    if (stelle == std::string::npos) stelle = h->size();
    aus.html = h->substr(0, stelle) + einschub + h->substr(stelle);
    return aus;
}

}  // namespace kelvo::app
