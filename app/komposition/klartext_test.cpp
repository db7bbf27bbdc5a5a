/*
 * Checks `mailtext_aus_html` from two sides. A table pairs HTML bodies with the exact text they
 * must give, and a second test feeds in 3000 damaged copies of one body and checks only properties
 * that must hold for whatever comes out.
 */
#include "app/komposition/klartext.hpp"

#include <gtest/gtest.h>

#include <random>

#include "platform/testdata/beschaedigen.hpp"
#include "platform/utf8.hpp"

namespace kelvo::app {
namespace {

// In the quote case the prefix grows with depth, so "alt" two levels down becomes "> > alt", while
// an empty line inside the quote is a bare ">" with no blank after it.
TEST(MailtextAusHtml, AbsaetzeZeilenUndZitate) {
    const struct {
        const char* name;
        std::string html;
        std::string text;
    } faelle[] = {
        {"zwei_absaetze",
         "<p>Hallo Jonas,</p><p>der Vertrag passt so.</p><p>Schöne Grüße,<br>Anna</p>",
         "Hallo Jonas,\n\nder Vertrag passt so.\n\nSchöne Grüße,\nAnna"},
        {"zeilen_als_div", "<div>eins</div><div><br></div><div>zwei</div><div>drei</div>",
         "eins\n\nzwei\ndrei"},
        {"leerraum_wie_im_browser", "  <p>  viel \n\t Raum  </p>\n<p>x&nbsp;&nbsp;y</p>  ",
         "viel Raum\n\nx  y"},
        {"liste", "<ul><li>Brot</li><li>Milch</li></ul><p>Danke</p>", "Brot\nMilch\n\nDanke"},
        {"antwort_mit_zitat",
         "<p>Passt.</p><p>Am 1. März schrieb Jonas:</p><blockquote><p>Hallo,</p><p>passt "
         "es?<br>Gruß</p>"
         "<blockquote>alt</blockquote></blockquote>",
         "Passt.\n\nAm 1. März schrieb Jonas:\n\n> Hallo,\n>\n> passt es?\n> Gruß\n>\n> > alt"},
        {"unsichtbares",
         "<head><title>T</title><style>p{}</style></head><script>x<y</script><!-- a > b "
         "-->sichtbar",
         "sichtbar"},
        {"entitaeten", "&lt;b&gt; &amp;lt; &#228;&#xF6; &#0; &bogus; a &amp b",
         "<b> &lt; äö \xEF\xBF\xBD &bogus; a &amp b"},
        {"offenes_zeichen", "a < b", "a < b"},
        {"gross_und_attribute", "<P CLASS=x>eins<BR/>zwei</P><DIV style='a'>drei</DIV>",
         "eins\nzwei\n\ndrei"},
        {"leer", "", ""},
        {"nur_umbrueche", "<br><br><p></p>", ""},
    };
    // EXPECT, not ASSERT: one failing row does not hide the rows after it, and the name tells
    // which row it was.
    for (const auto& f : faelle) EXPECT_EQ(mailtext_aus_html(f.html), f.text) << f.name;
}

// Whatever the body holds (a reply quotes mail from outside): valid UTF-8
// in, valid UTF-8 out, no line with blanks at its end, no crash.
TEST(MailtextAusHtml, BeliebigeEingaben) {
    const std::string gut =
        "<p>Hallo &amp; <b>du</b></p><blockquote><div>ä<br>&#x1F600;</div></blockquote><!-- c -->";
    const std::string zeichen = "<>/&#;xpbrdivblockquote \n\xc3\xa4!-";
    // The fixed seed gives the same number sequence on every run, so a failure can be repeated.
    std::mt19937 zufall(30);
    for (int runde = 0; runde < 3000; ++runde) {
        const std::string t = platform::test::beschaedigen(gut, zufall, zeichen, 4);
        const std::string aus = mailtext_aus_html(t);
        // Damage may split a multi-byte character; such input still has to pass the blank check
        // below.
        if (platform::utf8_gueltig(t)) {
            EXPECT_TRUE(platform::utf8_gueltig(aus)) << t;
        }
        EXPECT_EQ(aus.find(" \n"), std::string::npos) << t;
    }
}

}  // namespace
}  // namespace kelvo::app
