/*
 * Pins the text helpers of core/docs.hpp with tables of inputs and exact results. The rows run in
 * a loop that adds the row's name or input to a failure message, so a broken case can be found
 * without counting rows. Many rows fix behaviour at the edges, such as stray brackets, cut-off
 * bytes and blank input, so a change there shows up even when ordinary mail still looks right.
 */
#include "core/docs.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kelvo::core {
namespace {

TEST(Docs, HtmlZuText) {
    // Two rows need tracing. In "script_mit_tags_darin" the "<" of "a<b" opens a tag that runs to
    // the ">" of "</b>", and the script ends at its own closing tag. In
    // "kommentar_endet_am_ersten_groesser" the tag is "<!-- c >", so " d -->B" remains as text.
    const struct {
        const char* name;
        std::string html;
        std::string text;
    } faelle[] = {
        {"absatz_und_umbruch", "<p>Hallo<br>Welt</p>", "Hallo Welt"},
        {"style_inhalt_faellt_weg", "<style>p { color: red }</style><div>Text</div>", "Text"},
        {"script_gross", "<SCRIPT>x()</SCRIPT>Ende", "Ende"},
        {"script_mit_tags_darin", "a<script>if (a<b) {}</b></script>b", "ab"},
        {"entitaeten", "Fish &amp; Chips &lt;3", "Fish & Chips <3"},
        {"nur_einmal_dekodiert", "&amp;lt;", "&lt;"},
        {"andere_entitaeten_bleiben", "&euro; &#8364; &AMP;", "&euro; &#8364; &AMP;"},
        {"anfuehrung_und_apostroph", "&quot;x&quot; &#39;y&#39;&nbsp;z", "\"x\" 'y' z"},
        {"loses_kleiner_zeichen", "a < b und c > d", "a d"},
        {"offenes_tag_am_ende", "Preis <b", "Preis <b"},
        {"loses_schliessendes_style", "</style>x<style>y</style>z", "xz"},
        {"kommentar_endet_am_ersten_groesser", "A<!-- c > d -->B", "A d -->B"},
        {"leerraum", "  eins\n\tzwei \r\n  drei\u00a0vier\u2003 ", "eins zwei drei vier"},
        {"leer", "", ""},
        {"nur_tags", "<html><body></body></html>", ""},
        {"pre_gilt_als_p", "a<pre>b</pre>c", "a b c"},
        {"andere_tags_ohne_spur", "a<span>b</span>c", "abc"},
        {"style_offen_bis_ende", "x<style>y", "x"},
        {"schliessendes_mit_leerraum", "<style>y< /style>z</style>w", "w"},
        {"umlaute_bleiben", "<b>Gr\u00fc\u00dfe</b>", "Gr\u00fc\u00dfe"},
    };
    for (const auto& f : faelle) EXPECT_EQ(html_to_text(f.html), f.text) << f.name;
}

// Input that already holds an entity is escaped again: "&amp;" becomes "&amp;amp;", because the
// escaping does not look for existing entities.
TEST(Docs, HtmlTextMaskieren) {
    // Quotes stay: the result is element content, never an attribute value.
    EXPECT_EQ(html_text_maskieren("a < b && \"c\" > 'd' &amp;"),
              "a &lt; b &amp;&amp; \"c\" &gt; 'd' &amp;amp;");
    EXPECT_EQ(html_text_maskieren(""), "");
    std::string aus = "<div>";
    html_text_anhaengen(aus, "Gr\u00fc\u00dfe <3");
    // The text already in the target stays as it was, its angle brackets included.
    EXPECT_EQ(aus, "<div>Gr\u00fc\u00dfe &lt;3");
    // Round trip through the one-line text reader.
    EXPECT_EQ(html_to_text(html_text_maskieren("Fish & Chips <3")), "Fish & Chips <3");
}

// Each way the code base escapes markup, byte for byte: HTML content, HTML
// as its own serialisation writes text and attributes (with &nbsp;), XML
// values in double quotes (DAV, signature attributes), and XML with every
// predefined entity (EWS).
TEST(Docs, MaskierenJeVerwendung) {
    using Maske = std::string (*)(std::string_view);
    // A function pointer carries no default arguments, so each lambda fixes its options and gives
    // the table one common signature.
    const Maske html = [](std::string_view t) { return html_text_maskieren(t); };
    const Maske html_text = [](std::string_view t) {
        return html_text_maskieren(t, {.nbsp = true});
    };
    const Maske html_attribut = [](std::string_view t) {
        return html_text_maskieren(t, {.attribut = true, .nbsp = true});
    };
    const Maske xml_doppelt = [](std::string_view t) {
        return xml_maskieren(t, {.apostroph = false});
    };
    const Maske xml = [](std::string_view t) { return xml_maskieren(t); };
    // Holds every character that at least one variant escapes, along with a finished entity, so
    // each row shows both what changes and what stays.
    const std::string alles = "a&b<c>d\"e'f\u00A0g&amp;";
    const struct {
        const char* name;
        Maske maske;
        std::string text;
        std::string erwartet;
    } faelle[] = {
        {"html_inhalt", html, alles, "a&amp;b&lt;c&gt;d\"e'f\u00A0g&amp;amp;"},
        {"html_text", html_text, alles, "a&amp;b&lt;c&gt;d\"e'f&nbsp;g&amp;amp;"},
        {"html_attribut", html_attribut, alles, "a&amp;b<c>d&quot;e'f&nbsp;g&amp;amp;"},
        {"xml_doppelt", xml_doppelt, alles, "a&amp;b&lt;c&gt;d&quot;e'f\u00A0g&amp;amp;"},
        {"xml", xml, alles, "a&amp;b&lt;c&gt;d&quot;e&apos;f\u00A0g&amp;amp;"},
        {"dav", xml_doppelt, "&<>\"'&amp;", "&amp;&lt;&gt;&quot;'&amp;amp;"},
        {"ews", xml, "\"'&<>\u00e4\x01", "&quot;&apos;&amp;&lt;&gt;\u00e4\x01"},
        // Only the whole two bytes of U+00A0 are an entity.
        {"nbsp_abgeschnitten", html_text, "x\xC2", "x\xC2"},
        {"nbsp_nur_zweites_byte", html_attribut, "\xC2\xA9\xA0", "\xC2\xA9\xA0"},
        {"nbsp_doppelt", html_text, "\u00A0\u00A0", "&nbsp;&nbsp;"},
        {"leer", xml, "", ""},
    };
    // The comparison is by bytes, so the rows with half a U+00A0 or a control character also prove
    // that such bytes pass unchanged.
    for (const auto& f : faelle) EXPECT_EQ(f.maske(f.text), f.erwartet) << f.name;
    std::string aus = "<a title=\"";
    // The opening quote was appended raw and stays markup, while the quotes of the value become
    // entities and cannot end the attribute. The apostrophe may stay plain, as the value stands in
    // double quotes.
    xml_anhaengen(aus, "\"x\"", {.apostroph = false});
    EXPECT_EQ(aus, "<a title=\"&quot;x&quot;");
}

TEST(Docs, EmpfaengeradresseUngueltig) {
    const struct {
        const char* name;
        // A std::string rather than a C string, so that the row "nullbyte" can carry its fourth
        // byte. Read as a C string it would end at "a@b" and count as valid.
        std::string adresse;
        bool ungueltig;
    } faelle[] = {
        {"einfach", "a@b", false},
        {"ohne_at", "ab", true},
        {"mit_leerzeichen", "a@b ", true},
        {"mit_tab", "a@\tb", true},
        {"mit_umlaut", "\u00e4@b", true},
        {"leer", "", true},
        {"del", "a@b\x7f", true},
        {"nullbyte", std::string("a@b\0", 4), true},
        // The coarse filter lets these through; the strict check comes later.
        {"zwei_at", "a@b@c", false},
        {"ohne_punkt", "a@localhost", false},
        {"spitzklammern", "<a@b>", false},
    };
    for (const auto& f : faelle)
        EXPECT_EQ(empfaengeradresse_ungueltig(f.adresse), f.ungueltig) << f.name;
}

TEST(Docs, AdresseAusSpitzklammern) {
    // The first "<" and the first ">" decide, even inside a quoted name: "\"A <x>\" <b@c>" gives
    // "x". With the brackets reversed or one missing, the whole text comes back.
    const struct {
        const char* text;
        const char* adresse;
    } faelle[] = {
        {"Max Muster <max@example.org>", "max@example.org"},
        {"  max@example.org  ", "max@example.org"},
        {"<  max@example.org >", "max@example.org"},
        {"\"A <x>\" <b@c>", "x"},
        {"<a> <b>", "a"},
        {"a > b < c", "a > b < c"},
        {"<>", ""},
        {" \t ", ""},
        {"Name <ohne ende", "Name <ohne ende"},
    };
    for (const auto& f : faelle) EXPECT_EQ(adresse_aus_spitzklammern(f.text), f.adresse) << f.text;

    // The blank text and "<>" both shrink to an empty address and drop out, while the repeated
    // address stays in its place at the end.
    const std::vector<std::string> texte{"Max <m@x.de>", "  ", "<>", "b@y.de", "Max <m@x.de>"};
    EXPECT_EQ(adressliste_aus_texten(texte),
              (std::vector<std::string>{"m@x.de", "b@y.de", "m@x.de"}));
}

TEST(Docs, TextKuerzen) {
    // Lengths are in characters: "Grüße" has five in seven bytes, so 5 leaves it whole, and an
    // emoji of four bytes counts as one. With 0 a non-empty text shrinks to the suffix alone, but
    // an empty one has nothing to cut and gets no suffix.
    const struct {
        const char* text;
        std::size_t n;
        const char* erwartet;
    } faelle[] = {
        {"Gr\u00fc\u00dfe", 3, "Gr\u00fc \u2026"},
        {"Gr\u00fc\u00dfe", 5, "Gr\u00fc\u00dfe"},
        {"Gr\u00fc\u00dfe", 0, " \u2026"},
        {"", 0, ""},
        {"\U0001F600\U0001F600", 1, "\U0001F600 \u2026"},
    };
    for (const auto& f : faelle)
        EXPECT_EQ(text_kuerzen(f.text, f.n), f.erwartet) << f.text << " " << f.n;
}

TEST(Docs, AnschriftWennBefuellt) {
    // The kind is set and still does not count as content. The blank texts include U+00A0, so the
    // test for blank goes beyond ASCII white space.
    Anschrift leer{Anschriftsart::privat, " ", "\t", "\u00a0", "", "  "};
    EXPECT_TRUE(leer.ist_leer());
    EXPECT_FALSE(anschrift_wenn_befuellt(leer).has_value());

    Anschrift nur_land;
    // One filled text is enough to keep the address.
    nur_land.land = "DE";
    EXPECT_FALSE(nur_land.ist_leer());
    // Comparing the optional with the value fails for an empty result too, so this checks both
    // that an address came back and that it is unchanged.
    EXPECT_EQ(anschrift_wenn_befuellt(nur_land), nur_land);
}

}  // namespace
}  // namespace kelvo::core
