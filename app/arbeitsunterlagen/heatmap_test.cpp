/*
 * Tests the heatmap from a single cell up to the finished PNG. The cell reader and the line
 * breaker are tried alone, then heatmap_svg for its checks and its drawn text, and at the end the
 * PNG bytes for their size. karte builds the tables these drawings start from, and png_masse reads
 * a picture's size from its header. One test runs rsvg-convert, which has to be installed.
 */
#include "app/arbeitsunterlagen/heatmap.hpp"

#include <gtest/gtest.h>

#include "app/arbeitsunterlagen/testdata/zuruecklesen.hpp"

namespace kelvo::app {
namespace {

// The value columns are named Q1 to Qn. Without rows there is one row Nord with the cells 0 to
// n-1, so karte(3) holds Nord, 0, 1, 2. Given rows are taken as they are; the caller matches their
// length to wertspalten.
Unterlage karte(std::size_t wertspalten, std::vector<std::vector<std::string>> zeilen = {}) {
    Tabelle t{"Umsatz", {"Region"}, std::move(zeilen)};
    for (std::size_t i = 0; i < wertspalten; ++i) t.spalten.push_back("Q" + std::to_string(i + 1));
    if (t.zeilen.empty()) {
        std::vector<std::string> z{"Nord"};
        for (std::size_t i = 0; i < wertspalten; ++i) z.push_back(std::to_string(i));
        t.zeilen.push_back(z);
    }
    return {"Heatmap", {}, {t}};
}

std::string png_masse(const std::string& png) {
    // Width and height stand big-endian in the IHDR chunk.
    const auto zahl = [&](std::size_t at) {
        std::uint32_t w = 0;
        // The cast keeps bytes from 0x80 up from being sign-extended where char is signed, which
        // would set all higher bits. The bytes 00 00 03 C0 give 3 * 256 + 192 = 960.
        for (int i = 0; i < 4; ++i) w = (w << 8) | static_cast<unsigned char>(png[at + i]);
        return std::to_string(w);
    };
    // The width starts at byte 16, after 8 bytes of signature and 4 each for the chunk's length
    // and type; the height follows at 20. The size is tested first, so zahl stays inside the
    // string.
    return png.size() > 24 && png.starts_with("\x89PNG") ? zahl(16) + "x" + zahl(20) : "kein PNG";
}

TEST(Heatmap, ZellenLesen) {
    const std::string fehler = "Heatmap-Zellen brauchen Zahlen oder leere Werte; ungültig: ";
    // Next to a decimal comma the point groups thousands, so 1.234,5 is 1234.5, while 1.234 alone
    // is 1.234. Dashes and blank cells succeed with no value. The message quotes the cell without
    // its outer blanks, and 1e999 is refused because it doesn't fit a double.
    const struct {
        const char* zelle;
        std::optional<double> wert;
        std::string meldung;  // empty: read
    } faelle[] = {
        {"12 %", 12.0, ""},
        {"1.234,5", 1234.5, ""},
        {"1.234", 1.234, ""},
        {" -3e2 ", -300.0, ""},
        {"+7", 7.0, ""},
        {"1\u00A0000", 1000.0, ""},
        {"-", std::nullopt, ""},
        {"–", std::nullopt, ""},
        {"—", std::nullopt, ""},
        {"   ", std::nullopt, ""},
        {"", std::nullopt, ""},
        {"%12", std::nullopt, fehler + "%12"},
        {"1,2,3", std::nullopt, fehler + "1,2,3"},
        {" inf ", std::nullopt, fehler + "inf"},
        {"nan", std::nullopt, fehler + "nan"},
        {"1e999", std::nullopt, fehler + "1e999"},
        {"0x10", std::nullopt, fehler + "0x10"},
    };
    for (const auto& f : faelle) {
        auto r = heatmap_zelle_lesen(f.zelle);
        if (f.meldung.empty()) {
            ASSERT_TRUE(r) << f.zelle;
            EXPECT_EQ(*r, f.wert) << f.zelle;
        } else {
            EXPECT_EQ(test::fehler_von(r), f.meldung);
        }
    }
}

TEST(Heatmap, Umbrechen) {
    using V = std::vector<std::string>;
    // The buffer's trailing space counts, plus one for the next word.
    EXPECT_EQ(text_umbrechen("eins zwei drei", 9), (V{"eins ", "zwei ", "drei"}));
    // With 9 the second word doesn't fit: 5 characters in the buffer, 4 for zwei and 1 more make
    // 10. With 10 it just does.
    EXPECT_EQ(text_umbrechen("eins zwei drei", 10), (V{"eins zwei ", "drei"}));
    EXPECT_EQ(text_umbrechen("abcdefghijkl", 5), (V{"abcde", "fghij", "kl"}));
    EXPECT_EQ(text_umbrechen("a\n\nb\r\n", 10), (V{"a", "", "b"}));
    EXPECT_EQ(text_umbrechen("", 10), V{});
    // Characters count, not bytes: the first line has 4 characters in 7 bytes.
    EXPECT_EQ(text_umbrechen("äöü äöü", 4), (V{"äöü ", "äöü"}));
}

TEST(Heatmap, PruefungenInIhrerReihenfolge) {
    const std::string eine =
        "Eine PNG-Heatmap braucht genau eine Tabelle: erste Spalte Zeilenbeschriftung, weitere "
        "Spalten vergleichbare Zahlen.";
    const std::string groesse =
        "Eine PNG-Heatmap unterstützt 1–16 Wertspalten und 1–40 Zeilen. Die erste Spalte enthält "
        "die Zeilenbeschriftungen.";
    const std::string kuerzen =
        "Bitte Heatmap-Spalten auf 26 und Zeilenbeschriftungen auf 60 Zeichen kürzen.";
    auto zwei = karte(2);
    zwei.tabellen.push_back(zwei.tabellen[0]);
    auto keine = karte(2);
    keine.tabellen.clear();
    auto zu_viele_zeilen = karte(1, std::vector<std::vector<std::string>>(41, {"r", "1"}));
    auto kopf_lang = karte(2);
    kopf_lang.tabellen[0].spalten[0] = std::string(27, 'k');
    auto label_60 = karte(1, {{std::string(60, 'l'), "1"}});
    auto label_61 = karte(1, {{std::string(61, 'l'), "1"}});
    auto leer = karte(2, {{"a", "", "-"}, {"b", " ", "—"}});
    auto hoch = karte(1);
    hoch.abschnitte.push_back({"Begleit", std::string(30'000, 'w')});
    // The failing sizes lie one past their limit: 17 value columns, 41 rows, a heading of 27
    // characters, a label of 61. 16 columns and a label of 60 still draw.
    const struct {
        Unterlage u;
        std::string erwartet;  // empty: drawn
    } faelle[] = {
        {zwei, eine},
        {keine, eine},
        {karte(0, {{"a"}}), groesse},
        {karte(16), ""},
        {karte(17), groesse},
        {zu_viele_zeilen, groesse},
        {kopf_lang, kuerzen},
        {label_60, ""},
        {label_61, kuerzen},
        {karte(1, {{"a", "inf"}}),
         "Heatmap-Zellen brauchen Zahlen oder leere Werte; ungültig: inf"},
        {leer, "Für die Heatmap fehlt mindestens ein Zahlenwert."},
        {hoch,
         "Die Heatmap mit Beschriftungen ist zu hoch. Bitte Zeilen oder Begleittext aufteilen."},
    };
    for (const auto& f : faelle) {
        auto r = heatmap_svg(f.u);
        if (f.erwartet.empty())
            EXPECT_TRUE(r) << r.error();
        else
            EXPECT_EQ(test::fehler_von(r), f.erwartet);
    }
    // Through the work-paper entry, two tables give the one-table message too.
    EXPECT_EQ(test::fehler_von(arbeitsunterlage_erstellen(zwei, "png")), eine);
}

TEST(Heatmap, BreiteFarbenUndTexteDerZeichnung) {
    // The widths agree with 320 plus 120 per value column up to eight and 104 from nine on, but at
    // least 960: 320 + 5 * 120 = 920 becomes 960, and 320 + 9 * 104 = 1256 is narrower than eight
    // columns.
    const struct {
        std::size_t spalten;
        const char* breite;
    } breiten[] = {{5, R"(width="960")"},
                   {8, R"(width="1280")"},
                   {9, R"(width="1256")"},
                   {16, R"(width="1984")"}};
    for (const auto& b : breiten) {
        auto svg = heatmap_svg(karte(b.spalten));
        ASSERT_TRUE(svg);
        EXPECT_NE(svg->find(b.breite), std::string::npos) << b.spalten;
    }
    // With one distinct value the span is zero and can't be divided by. The expected fill lies
    // halfway between the scale's end colours; for red (0xe8 + 0x12) / 2 = 0x7d.
    auto gleich = heatmap_svg(karte(2, {{"a", "4", "4"}, {"b", "4", ""}}));
    ASSERT_TRUE(gleich);
    EXPECT_NE(gleich->find(R"(width="118" height="50" fill="#7da1b9")"), std::string::npos);
    EXPECT_NE(gleich->find(R"(font-size="16" fill="#102a3a" text-anchor="middle">4</text>)"),
              std::string::npos);
    EXPECT_NE(gleich->find(R"(fill="#eef1f4")"), std::string::npos);
    EXPECT_NE(gleich->find(">–</text>"), std::string::npos);
    // The scale spans both rows, from -1 to 7. A cell keeps its input text, so the blanks around 7
    // stay, while the legend prints the number read.
    auto skala = heatmap_svg(karte(2, {{"a", "0.00012345678", "2,5"}, {"b", "  7 ", "-1"}}));
    ASSERT_TRUE(skala);
    for (const char* teil : {">0.000</text>", ">  7 </text>", "fill=\"#e8f6f7\"",
                             "fill=\"#124c7a\"", ">Minimum: -1</text>", ">Maximum: 7</text>",
                             R"(<rect x="598" y=")", ">Leere Zellen: keine Daten</text>"})
        EXPECT_NE(skala->find(teil), std::string::npos) << teil;
    auto dunkel = heatmap_svg(karte(1, {{"a", "0"}, {"b", "10"}}));
    ASSERT_TRUE(dunkel);
    EXPECT_NE(dunkel->find(R"(fill="#ffffff" text-anchor="middle">10</text>)"), std::string::npos);
}

TEST(Heatmap, PngHatDieMasseDerZeichnung) {
    auto png = heatmap_erstellen(karte(5, {{"Nord", "12 %", "1.234,5", "", "3", "4"}}));
    ASSERT_TRUE(png) << png.error();
    EXPECT_EQ(png_masse(*png), "960x380");
    auto breit = arbeitsunterlage_erstellen(karte(16), "png");
    ASSERT_TRUE(breit) << breit.error();
    EXPECT_EQ(png_masse(*breit).substr(0, 5), "1984x");
}

// The same SVG text through rsvg-convert gives a picture of the same size.
TEST(Heatmap, RsvgConvertZeichnetDieselbeGroesse) {
    platform::test::Testordner ordner;
    // The ampersand has to be escaped in the SVG, or rsvg-convert can't parse it.
    const auto u = karte(3, {{"Nord", "1", "2", "3"}, {"Süd & Ost", "4", "5", "6"}});
    auto svg = heatmap_svg(u);
    ASSERT_TRUE(svg);
    platform::test::datei_schreiben(ordner / "k.svg", *svg);
    auto r = test::befehl_ausfuehren(ordner, "rsvg-convert -o '" + (ordner / "k.png").string() +
                                                 "' '" + (ordner / "k.svg").string() + "'");
    ASSERT_EQ(r.status, 0) << r.ausgabe;
    auto eigen = heatmap_erstellen(u);
    ASSERT_TRUE(eigen);
    EXPECT_EQ(png_masse(platform::test::dateiinhalt(ordner / "k.png")), png_masse(*eigen));
}

}  // namespace
}  // namespace kelvo::app
