#include "core/docs.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kelvo::core {
namespace {

TEST(Docs, HtmlZuText) {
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

TEST(Docs, HtmlTextMaskieren) {
    // Quotes stay: the result is element content, never an attribute value.
    EXPECT_EQ(html_text_maskieren("a < b && \"c\" > 'd' &amp;"),
              "a &lt; b &amp;&amp; \"c\" &gt; 'd' &amp;amp;");
    EXPECT_EQ(html_text_maskieren(""), "");
    std::string aus = "<div>";
    html_text_anhaengen(aus, "Gr\u00fc\u00dfe <3");
    EXPECT_EQ(aus, "<div>Gr\u00fc\u00dfe &lt;3");
    // Round trip through the one-line text reader.
    EXPECT_EQ(html_to_text(html_text_maskieren("Fish & Chips <3")), "Fish & Chips <3");
}

TEST(Docs, EmpfaengeradresseUngueltig) {
    const struct {
        const char* name;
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

    const std::vector<std::string> texte{"Max <m@x.de>", "  ", "<>", "b@y.de", "Max <m@x.de>"};
    EXPECT_EQ(adressliste_aus_texten(texte),
              (std::vector<std::string>{"m@x.de", "b@y.de", "m@x.de"}));
}

TEST(Docs, TextKuerzen) {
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
    Anschrift leer{Anschriftsart::privat, " ", "\t", "\u00a0", "", "  "};
    EXPECT_TRUE(leer.ist_leer());
    EXPECT_FALSE(anschrift_wenn_befuellt(leer).has_value());

    Anschrift nur_land;
    nur_land.land = "DE";
    EXPECT_FALSE(nur_land.ist_leer());
    EXPECT_EQ(anschrift_wenn_befuellt(nur_land), nur_land);
}

}  // namespace
}  // namespace kelvo::core
