/*
 * Checks the HTML cleaning case by case and the loading and saving of the list against a test
 * store. Two helpers go around the code under test: one puts raw text under the meta key, the
 * other reads it back by SQL. That way unreadable or old values can be planted, and the written
 * text is seen without the cleaning that loading would add.
 */
#include "app/komposition/signaturen.hpp"

#include <gtest/gtest.h>

#include "core/testdata/datensaetze.hpp"
#include "store/test_speicher.hpp"

namespace kelvo::app {
namespace {

using store::test::speicher_mit_konten;

// Returns void because ASSERT_TRUE leaves the function with a plain return; on failure it ends
// this helper, not the calling test.
void ablegen(store::Store& s, std::string_view wert) {
    ASSERT_TRUE(store::store_set_meta(s, "signaturen", wert));
}

// Reads past `signaturen_laden`, which would clean the HTML again and hide a save that had not.
std::string gespeichert(store::Store& s) {
    return store::test::text(s, "SELECT value FROM meta WHERE key = 'signaturen'");
}

TEST(SignaturHtml, Bereinigen) {
    // Joined into several cases below, once as it is and once with a blank in front, so that only
    // the blank makes the difference.
    const std::string png = "data:image/png;base64,iVBORw0KGgo=";
    struct Fall {
        const char* name;
        std::string html;
        std::string erwartet;
    };
    // Some expectations come from the parser rather than the filter: a table gains its `tbody`,
    // the content of a textarea is text and comes out escaped, and a whole document read as a
    // fragment leaves its title as plain text. In the svg case the script goes with its content,
    // while the foreign link only loses its tag and keeps "t". The style cases with url,
    // expression or a comment lose the whole attribute; the one with `position` loses just that
    // declaration.
    const Fall faelle[] = {
        {"png_bild", "<img src=\"" + png + "\">", "<img src=\"" + png + "\">"},
        {"png_gross_geschrieben", "<img src=\"DATA:IMAGE/PNG;BASE64,iVBO\">",
         "<img src=\"DATA:IMAGE/PNG;BASE64,iVBO\">"},
        {"leerzeichen_davor", "<img src=\" " + png + "\">", "<img>"},
        {"svg_bild", "<img src=\"data:image/svg+xml;base64,PHN2Zy8+\">", "<img>"},
        {"data_in_link", "<a href=\"data:image/png;base64,iVBO\">x</a>", "<a>x</a>"},
        {"https_ohne_rel", "<a href=\"https://x.de/\" target=\"_blank\">x</a>",
         "<a href=\"https://x.de/\">x</a>"},
        {"relativ", "<a href=\"/pfad\">x</a>", "<a>x</a>"},
        {"ftp", "<a href=\"ftp://x.de\">x</a>", "<a>x</a>"},
        {"javascript_versteckt", "<a href=\"java\tscript:alert(1)\">x</a>", "<a>x</a>"},
        {"mailto_tel_cid",
         "<a href=\"mailto:a@b.de\">m</a><a href=\"tel:+49\">t</a><img src=\"cid:x\">",
         "<a href=\"mailto:a@b.de\">m</a><a href=\"tel:+49\">t</a><img src=\"cid:x\">"},
        {"stil_farbe", "<p style=\"color: red\">x</p>", "<p style=\"color: red\">x</p>"},
        {"stil_url", "<p style=\"background: URL(x)\">x</p>", "<p>x</p>"},
        {"stil_expression", "<p style=\"width: expression(1)\">x</p>", "<p>x</p>"},
        {"stil_kommentar", "<p style=\"color: red /* x */\">x</p>", "<p>x</p>"},
        {"stil_position", "<p style=\"color:#123456;position:absolute\">x</p>",
         "<p style=\"color: #123456\">x</p>"},
        {"script_und_style", "a<script>alert(1)</script><style>p{}</style>b", "ab"},
        {"center_ausgepackt", "<center>mitte</center>", "mitte"},
        {"kommentar", "a<!-- x -->b", "ab"},
        {"fremde_attribute", "<p onclick=\"x()\" class=\"k\" align=\"center\">x</p>",
         "<p align=\"center\">x</p>"},
        {"attribut_je_element", "<ol start=\"3\" cite=\"x\"><li>a</li></ol>",
         "<ol start=\"3\"><li>a</li></ol>"},
        {"markierungen", "<div data-kel-mail-signature=\"1\" data-x=\"2\">s</div>",
         "<div data-kel-mail-signature=\"1\">s</div>"},
        {"maskiert", "<p title='a\"b'>&lt;x&gt; &amp;</p>",
         "<p title=\"a&quot;b\">&lt;x&gt; &amp;</p>"},
        {"svg_skript", "<svg><script>alert(1)</script><a href=\"javascript:x\">t</a></svg>", "t"},
        {"tabelle", "<table cellpadding=\"0\"><tr><td headers=\"h\">x</td></tr></table>",
         "<table cellpadding=\"0\"><tbody><tr><td headers=\"h\">x</td></tr></tbody></table>"},
        {"dokument", "<html><head><title>T</title></head><body><p>x</p></body></html>",
         "T<p>x</p>"},
        {"textarea_roh", "<textarea><b>x</b></textarea>", "&lt;b&gt;x&lt;/b&gt;"},
    };
    for (const auto& f : faelle) EXPECT_EQ(signatur_html_bereinigen(f.html), f.erwartet) << f.name;
}

// Markup whose tree writes out as other markup (an element fostered out of
// a table into one that cannot hold it) is cleaned to a form that reads back
// as itself: loading a stored signature does not change it again.
TEST(SignaturHtml, BereinigtesBleibtBeimNaechstenLesenGleich) {
    // Each input nests something in a table that the parser moves or closes, so a single pass may
    // not yet give stable markup.
    for (const char* html :
         {"<li><table><li>", "<p><table><p>x", "<a href=\"https://x.de/\"><table><a>y",
          "<table cellpadding=\"0\"><tr><td>x<table><li>z</table></td></tr></table>"}) {
        // The test compares the cleaner with itself, not with a fixed text: what matters is that a
        // second cleaning changes nothing.
        const std::string einmal = signatur_html_bereinigen(html);
        EXPECT_EQ(signatur_html_bereinigen(einmal), einmal) << html;
    }
}

TEST(Signaturen, LadenUnlesbarGibtLeereListe) {
    auto s = speicher_mit_konten();
    // Nothing has been put under the key yet, so this covers the missing value.
    auto leer = signaturen_laden(s);
    ASSERT_TRUE(leer);
    EXPECT_TRUE(leer->empty());
    // One bad entry empties the whole list. The cases include broken JSON, a wrong outer type, a
    // key given twice and a missing `html`, both as object and as array. The last one shows that a
    // flag may be absent but not null.
    for (const std::string_view wert :
         {"null", "{}", "[{\"name\":\"a\",\"html\":\"b\"", "",
          "[{\"name\":\"a\",\"name\":\"b\",\"html\":\"\"}]", "[{\"name\":\"a\"}]", "[[\"a\"]]",
          "[{\"name\":\"a\",\"html\":\"b\",\"standard\":null}]"}) {
        ablegen(s, wert);
        auto l = signaturen_laden(s);
        ASSERT_TRUE(l) << wert;
        EXPECT_TRUE(l->empty()) << wert;
    }
}

// Stored lists written before the three flags were declared optional must load.
TEST(Signaturen, FehlendeFelderNehmenIhreVorgaben) {
    auto s = speicher_mit_konten();
    // The first entry has an unknown key, which is ignored, and a script, which loading removes.
    // The second is in array form: the values follow the key order, and the missing ones at the
    // end take their defaults.
    ablegen(s,
            R"( [{"name":"A","html":"<b>x</b><script>y</script>","neu":1},["B","b","k@x.de"]] )");
    auto l = signaturen_laden(s);
    ASSERT_TRUE(l);
    ASSERT_EQ(l->size(), 2u);
    EXPECT_EQ((*l)[0], (SignaturDto{"A", "<b>x</b>", std::nullopt, false, false}));
    EXPECT_EQ((*l)[1], (SignaturDto{"B", "b", "k@x.de", false, false}));
    ASSERT_TRUE(signaturen_speichern(s, *l));
    // Whatever form was read, saving writes objects with all five keys, and an absent `konto` as
    // null.
    EXPECT_EQ(
        gespeichert(s),
        R"([{"name":"A","html":"<b>x</b>","konto":null,"standard":false,"standardAntwort":false},)"
        R"({"name":"B","html":"b","konto":"k@x.de","standard":false,"standardAntwort":false}])");
}

TEST(Signaturen, SpeichernPrueftUndBereinigt) {
    auto s = speicher_mit_konten();
    ASSERT_TRUE(signaturen_speichern(s, {}));
    EXPECT_EQ(gespeichert(s), "[]");

    // Blanks around the name and a blank `konto` are stored as given; only the HTML changes.
    const SignaturDto gut{" Mit Leerzeichen ", "<p onclick=\"x\">Gruss</p>", "  ", true, false};
    ASSERT_TRUE(signaturen_speichern(s, {gut}));
    EXPECT_EQ(gespeichert(s), R"([{"name":" Mit Leerzeichen ","html":"<p>Gruss</p>","konto":"  ",)"
                              R"("standard":true,"standardAntwort":false}])");

    // Blank, no-break space, blank: a name of Unicode blanks counts as empty too.
    const SignaturDto leerer_name{" \u00a0 ", "x", std::nullopt, false, false};
    // One byte over the limit, next to one exactly on it.
    const SignaturDto zu_gross{"X", std::string(kSignaturGrenze + 1, 'a'), std::nullopt, false,
                               false};
    const SignaturDto genau{"G", std::string(kSignaturGrenze, 'a'), std::nullopt, false, false};
    struct Fall {
        const char* name;
        std::vector<SignaturDto> liste;
        std::string fehler;
    };
    // In the second case the oversized entry comes first and the name is still what is reported.
    // In the third, 1000001 / 1024 and 1000000 / 1024 both round down to 976, so the message shows
    // the same number twice; `genau` stands in front and must not be the one named.
    const Fall faelle[] = {
        {"leerer_name", {leerer_name}, "Ablage: Jede Signatur braucht einen Namen."},
        {"name_vor_groesse", {zu_gross, leerer_name}, "Ablage: Jede Signatur braucht einen Namen."},
        {"zu_gross",
         {genau, zu_gross},
         "Ablage: Die Signatur „X\" ist 976 KB gross — mehr als 976 KB geht nicht, denn sie "
         "haengt an jeder Mail. Meist steckt ein Bild darin, das zu gross ist."},
    };
    for (const auto& f : faelle) {
        auto r = signaturen_speichern(s, f.liste);
        ASSERT_FALSE(r) << f.name;
        EXPECT_EQ(r.error().kind, AppError::Kind::Ablage) << f.name;
        EXPECT_EQ(r.error().text(), f.fehler) << f.name;
    }
    // A failed save leaves the stored list as it was.
    EXPECT_EQ(signaturen_laden(s)->front().name, " Mit Leerzeichen ");
    // The limit itself is allowed.
    ASSERT_TRUE(signaturen_speichern(s, {genau}));
}

// The order matters beyond looks: entries in array form are read by position, so moving a field
// would put old values into the wrong members.
TEST(Signaturen, SchluesselUndReihenfolge) {
    EXPECT_EQ(core::test::schluessel<SignaturDto>(), "name,html,konto,standard,standardAntwort");
}

}  // namespace
}  // namespace kelvo::app
