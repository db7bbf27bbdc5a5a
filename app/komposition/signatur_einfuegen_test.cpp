/*
 * Checks the path from typed input to the finished text and HTML of a mail. The first two tests
 * cover the building blocks, line conversion and recognition of HTML input; the table test then
 * runs whole mails through signatur_einfuegen and compares both forms literally, so a change in
 * spacing or tag order shows up at once.
 */
#include "app/komposition/signatur_einfuegen.hpp"

#include <gtest/gtest.h>

namespace kelvo::app {
namespace {

// Its text form is "Max Muster", the string the cases look for at the end of a body.
const SignaturDto kSignatur{"S", "<p>Max <b>Muster</b></p>", std::nullopt, true, false};
// Holds just an image, so its text form is empty while its HTML is not.
const SignaturDto kLeer{"L", "<img src=\"cid:x\">", std::nullopt, false, false};

TEST(SignaturEinfuegen, ZeilenMaskieren) {
    // Text is escaped as it stands, without looking for entities: "&amp;" becomes "&amp;amp;", and
    // quotes stay as they are. The pair "a\n\nb\n" gives three divs, not four, because the last
    // line feed closes the line of b. Leading blanks of a line with content are kept.
    const std::pair<std::string_view, std::string_view> faelle[] = {
        {"Hallo", "<div>Hallo</div>"},
        {"a < & >\r\nb", "<div>a &lt; &amp; &gt;</div><div>b</div>"},
        {"&amp;", "<div>&amp;amp;</div>"},
        {"&lt; \"q\"", "<div>&amp;lt; \"q\"</div>"},
        {"", ""},
        // A blank line keeps its height, also one of blanks or with CR LF.
        {"Hallo Markus,\n\nwir geben",
         "<div>Hallo Markus,</div><div><br></div><div>wir geben</div>"},
        {"a\n\nb\n", "<div>a</div><div><br></div><div>b</div>"},
        {"a<b\n\n", "<div>a&lt;b</div><div><br></div>"},
        {"   ", "<div><br></div>"},
        {"a\r\n\r\nb", "<div>a</div><div><br></div><div>b</div>"},
        {"  eingerückt", "<div>  eingerückt</div>"},
    };
    for (const auto& [text, html] : faelle) EXPECT_EQ(zeilen_html_maskieren(text), html) << text;
}

TEST(SignaturEinfuegen, HtmlAusEingabe) {
    EXPECT_EQ(html_aus_eingabe("x", "<p>h</p>"), "<p>h</p>");
    // Blank HTML counts as missing, and the text "x" is no document, so there is no HTML form.
    EXPECT_EQ(html_aus_eingabe("x", "   "), std::nullopt);
    // Blanks around the document are cut off, while the capitals of its tags remain: lower case
    // serves the comparison alone.
    EXPECT_EQ(html_aus_eingabe("  <HTML><BODY>x</BODY></HTML> \n", std::nullopt),
              "<HTML><BODY>x</BODY></HTML>");
    // Start and end need not belong together; a doctype in front and a closing body tag suffice.
    EXPECT_EQ(html_aus_eingabe("<!DOCTYPE html><p>x</p></body>", std::nullopt),
              "<!DOCTYPE html><p>x</p></body>");
    EXPECT_EQ(html_aus_eingabe("<p>x</p>", std::nullopt), std::nullopt);
    EXPECT_EQ(html_aus_eingabe("  ", std::nullopt), std::nullopt);
}

TEST(SignaturEinfuegen, Faelle) {
    const std::string weiter = std::string(kWeiterleitungsMarke) + "\nVon: a\n\nalt";
    // The two line feeds that open the marker become two blank divs, and the empty line before
    // "alt" becomes another.
    const std::string weiter_html =
        "<div><br></div><div><br></div><div>--- Weitergeleitete Nachricht ---</div><div>Von: "
        "a</div>"
        "<div><br></div><div>alt</div>";
    struct Fall {
        const char* name;
        std::string text;
        std::optional<std::string> html;
        const SignaturDto* signatur;
        MailKoerper erwartet;
    };
    // "schon_da" ends with the signature and gets it once, while "anderswo" has the name at the
    // front and still gets it appended. "zwei_body", "nur_html_ende" and "fragment" walk through
    // the three insertion points: last closing body, closing html, end of the string. In
    // "html_mit_weiterleitung" the typed "x" disappears, because the body comes from the HTML and
    // just the forwarded part from the text.
    const Fall faelle[] = {
        {"ohne_alles", "Hallo", std::nullopt, nullptr, {"Hallo", "<div>Hallo</div>"}},
        {"leerer_text",
         "",
         std::nullopt,
         &kSignatur,
         {"\n\nMax Muster", "<div><br></div><p>Max <b>Muster</b></p>"}},
        {"schon_da",
         "Danke\n\nMax Muster\n\n \n",
         std::nullopt,
         &kSignatur,
         {"Danke\n\nMax Muster", "<div>Danke</div><div><br></div><p>Max <b>Muster</b></p>"}},
        {"anderswo",
         "Max Muster sagt hallo",
         std::nullopt,
         &kSignatur,
         {"Max Muster sagt hallo\n\nMax Muster",
          "<div>Max Muster sagt hallo</div><div><br></div><p>Max <b>Muster</b></p>"}},
        {"weiterleitung",
         "Siehe unten" + weiter,
         std::nullopt,
         &kSignatur,
         {"Siehe unten\n\nMax Muster" + weiter,
          "<div>Siehe unten</div><div><br></div><p>Max <b>Muster</b></p>" + weiter_html}},
        {"leere_signatur",
         "a",
         std::nullopt,
         &kLeer,
         {"a", "<div>a</div><div><br></div><img src=\"cid:x\">"}},
        {"dokument_im_text",
         "<HTML><BODY><P>Hi</P></BODY></HTML>",
         std::nullopt,
         &kSignatur,
         {"Hi\n\nMax Muster",
          "<HTML><BODY><P>Hi</P><div><br></div><p>Max <b>Muster</b></p></BODY></HTML>"}},
        {"zwei_body",
         "x",
         "<body>a</body><body>b</body>",
         &kSignatur,
         {"ab\n\nMax Muster",
          "<body>a</body><body>b<div><br></div><p>Max <b>Muster</b></p></body>"}},
        {"nur_html_ende",
         "x",
         "<html>a</html>",
         &kSignatur,
         {"a\n\nMax Muster", "<html>a<div><br></div><p>Max <b>Muster</b></p></html>"}},
        {"fragment",
         "x",
         "<p>a</p>",
         &kSignatur,
         {"a\n\nMax Muster", "<p>a</p><div><br></div><p>Max <b>Muster</b></p>"}},
        {"html_nur_leerzeichen", "a", "   ", nullptr, {"a", "<div>a</div>"}},
        {"html_mit_weiterleitung",
         "x" + weiter,
         "<p>a</p>",
         &kSignatur,
         {"a\n\nMax Muster" + weiter,
          "<p>a</p><div><br></div><p>Max <b>Muster</b></p>" + weiter_html}},
        {"html_ohne_signatur", "x", "<p>a</p>", nullptr, {"a", "<p>a</p>"}},
    };
    for (const auto& f : faelle) {
        // The optional string is turned into an optional view on the table entry, which outlives
        // the call.
        const auto k = signatur_einfuegen(
            f.text, f.html ? std::optional<std::string_view>(*f.html) : std::nullopt, f.signatur);
        // Text and HTML are compared separately, so a failure shows which of the two forms
        // differs.
        EXPECT_EQ(k.text, f.erwartet.text) << f.name;
        EXPECT_EQ(k.html, f.erwartet.html) << f.name;
    }
}

}  // namespace
}  // namespace kelvo::app
