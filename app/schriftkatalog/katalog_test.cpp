/*
 * Checks the catalogue from taking the script apart to the bytes of a selection record. Small
 * cases call the parser, the decoder and the record writer directly, while the larger ones put
 * real and broken font files into a test folder and run schriftkatalog_bauen. The finished script
 * is then read back through allfonts_abschnitt and auswahl_dekodieren, so building and parsing are
 * tested against each other. File names are chosen for their sort order, because that order
 * decides the numbers expected.
 */
#include "app/schriftkatalog/katalog.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "app/schriftkatalog/testdata/schriftumgebung.hpp"

namespace kelvo::app {
namespace {

namespace fs = std::filesystem;

// Reads four bytes at offset o, lowest first, as the counterpart of the writer's 32-bit fields.
// The caller must make sure that o + 4 bytes are there.
std::uint32_t le32(std::string_view b, std::size_t o) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(b[o + i])) << (8 * i);
    return v;
}

// value() throws when the section is missing, which fails the test at this point.
std::string auswahl_aus(const std::string& skript) {
    return auswahl_dekodieren(
        allfonts_abschnitt(skript, "window[\"g_fonts_selection_bin\"] = \"", "\"").value());
}

// The smallest script the builder accepts, with one info line and no __fonts_ranges section, so
// these tests also cover the ranges being optional. The files text needs its own quotes and line
// ends.
std::string skript_mit(std::string_view dateien, std::string_view auswahl) {
    return std::string("window[\"__fonts_files\"] = [\n") + std::string(dateien) +
           "];\nwindow[\"__fonts_infos\"] = [\n[\"Arial\",0,0,-1,-1,-1,-1,-1,-1]\n];\n"
           "window[\"g_fonts_selection_bin\"] = \"" +
           std::string(auswahl) + "\";";
}

TEST(Katalog, PaketskriptZerlegt) {
    const auto g = allfonts_zerlegen(test::kPaketskript);
    ASSERT_TRUE(g) << g.error();
    EXPECT_EQ(g->dateien, (std::vector<std::string>{"000", "001"}));
    EXPECT_EQ(g->familien, (std::vector<std::string>{"Arial", "Carlito", "DEJAVU SANS MONO"}));
    EXPECT_EQ(g->infozeilen[0], "\"Arial\",0,0,-1,-1,-1,-1,-1,-1");
    // The line breaks around the ranges belong to the section and are kept.
    EXPECT_EQ(g->bereiche, "\n0,1,2\n");
    EXPECT_EQ(g->auswahl, "AQAAAAQAAAA=");

    struct Fall {
        std::string skript;
        std::string_view text;
    };
    // Each script gets one stage further than the one before: no file section, then no info
    // section, then an info section whose single line has no brackets and so does not count.
    const Fall faelle[] = {
        {"", "In AllFonts.js fehlt __fonts_files."},
        {"window[\"__fonts_files\"] = [];", "In AllFonts.js fehlt __fonts_infos."},
        {"window[\"__fonts_files\"] = [];window[\"__fonts_infos\"] = [\n// nichts\n];",
         "__fonts_infos in AllFonts.js ist leer."},
    };
    for (const auto& f : faelle) {
        const auto r = allfonts_zerlegen(f.skript);
        ASSERT_FALSE(r) << f.skript;
        EXPECT_EQ(r.error(), f.text);
    }
}

TEST(Katalog, NachsichtigesBase64) {
    EXPECT_EQ(auswahl_dekodieren("AAAA"), std::string(3, '\0'));
    // Six characters carry 36 bits: four whole bytes, with the last four bits dropped.
    EXPECT_EQ(auswahl_dekodieren("AAAAAA=="), std::string(4, '\0'));
    // The newline, the space and the two signs at the end are skipped, and the remaining QUJD
    // decodes as one full group.
    EXPECT_EQ(auswahl_dekodieren("QU\nJD =?"), "ABC");
    EXPECT_EQ(auswahl_dekodieren("QUI"), "AB");
    // Q has the value 16, and 16 shifted left by two is 0x40.
    EXPECT_EQ(auswahl_dekodieren("Q"), std::string(1, static_cast<char>(0x40)));
}

TEST(Katalog, KennzeichenUndSchriftlisteGeprueft) {
    test::Schriftumgebung u;
    struct Fall {
        std::string kennzeichen;
        std::string skript;
        std::optional<std::string> fehler;
    };
    // Four zero bytes are a list with no records, the shortest one that passes the length check.
    const std::string gut = skript_mit("\"a\"\n", "AAAAAA==");
    // The mark is tested for capitals, a hyphen, emptiness and 17 characters, one more than
    // allowed. "AAAA" decodes to three bytes, one too few for the count. The last case has a good
    // mark, because the mark is checked before the script.
    const Fall faelle[] = {
        {"abc123", gut, std::nullopt},
        {"ABC", gut,
         "Ablage: „ABC“ taugt nicht als Kennzeichen eines Katalogs — erlaubt sind a–z und 0–9."},
        {"a-b", gut,
         "Ablage: „a-b“ taugt nicht als Kennzeichen eines Katalogs — erlaubt sind a–z und 0–9."},
        {"", gut,
         "Ablage: „“ taugt nicht als Kennzeichen eines Katalogs — erlaubt sind a–z und 0–9."},
        {std::string(17, 'a'), gut,
         "Ablage: „aaaaaaaaaaaaaaaaa“ taugt nicht als Kennzeichen eines Katalogs — erlaubt sind "
         "a–z und 0–9."},
        {"k1", skript_mit("\"a\"\n", "AAAA"),
         "Ablage: Die Schriftliste in AllFonts.js ist zu kurz für ihre Satzzahl."},
        {"k1", skript_mit("\"a\"\n", ""),
         "Ablage: Die Schriftliste in AllFonts.js ist zu kurz für ihre Satzzahl."},
        {"k1", "", "Ablage: In AllFonts.js fehlt __fonts_files."},
    };
    for (const auto& f : faelle) {
        const auto r =
            schriftkatalog_bauen(f.skript, u.paketordner / "fonts", {u.schriften}, f.kennzeichen);
        if (f.fehler) {
            ASSERT_FALSE(r) << f.kennzeichen;
            EXPECT_EQ(r.error().text(), *f.fehler);
        } else {
            EXPECT_TRUE(r) << r.error().text();
        }
    }
    // A machine face on a full count of 2^32 - 1 records.
    u.schrift("a.ttf", test::kDejavu / "DejaVuSans.ttf");
    // The one new record would raise the count to 2^32, which no longer fits into its four bytes.
    const auto voll = schriftkatalog_bauen(skript_mit("\"a\"\n", "/////w=="),
                                           u.paketordner / "fonts", {u.schriften}, "k1");
    ASSERT_FALSE(voll);
    EXPECT_EQ(voll.error().text(), "Ablage: Zu viele Schriften für eine Schriftliste.");
}

TEST(Katalog, ZweiDejavuDateienNebenDemPaket) {
    test::Schriftumgebung u;
    u.schrift("b-DejaVuSans.ttf", test::kDejavu / "DejaVuSans.ttf");
    // Added second but sorted first, so the bold file gets number 2 and the regular one number 3.
    // The capital ending checks that case does not matter.
    u.schrift("a-DejaVuSans-Bold.TTF", test::kDejavu / "DejaVuSans-Bold.ttf");
    // The package's own family wins; a file holding only it is passed over.
    u.schrift("c-mono.ttf", test::kDejavu / "DejaVuSansMono.ttf");
    // Large enough to be read, but without any font in it, so this is the one file that earns a
    // complaint.
    platform::test::datei_schreiben(u.schriften / "d-kaputt.ttf", std::string(200, 'x'));
    // One byte below the smallest size read, so it is left out without a complaint.
    platform::test::datei_schreiben(u.schriften / "e-klein.ttf", std::string(63, 'x'));
    platform::test::datei_schreiben(u.schriften / "f-text.txt", std::string(200, 'x'));
    // A folder with a font's ending must not be taken for a file.
    fs::create_directories(u.schriften / "g-ordner.ttf");

    // The folder twice: its files count once.
    const auto bau = schriftkatalog_bauen(test::kPaketskript, u.paketordner / "fonts",
                                          {u.schriften, u.schriften}, "kabc");
    ASSERT_TRUE(bau) << bau.error().text();
    EXPECT_EQ(bau->kennzeichen, "kabc");
    EXPECT_EQ(bau->neue_dateien, 2u);
    EXPECT_EQ(bau->neue_familien, 1u);
    EXPECT_EQ(bau->klagen, (std::vector<std::string>{(u.schriften / "d-kaputt.ttf").string() +
                                                     ": keine lesbare Schrift darin"}));
    ASSERT_EQ(bau->eintraege.size(), 4u);
    // Package entries keep their own names behind the mark and point into the package's font
    // folder; the machine files after them are named by number.
    EXPECT_EQ(bau->eintraege[0],
              (Eintrag{"kabc/000", (u.paketordner / "fonts" / "000").string(), true}));
    EXPECT_EQ(bau->eintraege[1].id, "kabc/001");
    EXPECT_EQ(bau->eintraege[2],
              (Eintrag{"kabc/002", (u.schriften / "a-DejaVuSans-Bold.TTF").string(), false}));
    EXPECT_EQ(bau->eintraege[3],
              (Eintrag{"kabc/003", (u.schriften / "b-DejaVuSans.ttf").string(), false}));

    // In the last info line the regular face is file 3 and the bold one file 2. The bold pair
    // stands third because the script puts italic second. The ranges come back with their own line
    // breaks, hence the empty line before them.
    const std::string anfang =
        "window[\"__all_fonts_js_version__\"] = 2;\n\nwindow[\"__fonts_files\"] = [\n"
        "\"kabc/000\",\n\"kabc/001\",\n\"kabc/002\",\n\"kabc/003\"\n];\n\n"
        "window[\"__fonts_infos\"] = [\n[\"Arial\",0,0,-1,-1,-1,-1,-1,-1],\n"
        "[\"Carlito\",1,0,-1,-1,-1,-1,-1,-1],\n[\"DEJAVU SANS MONO\",1,0,-1,-1,-1,-1,-1,-1],\n"
        "[\"DejaVu Sans\",3,0,-1,-1,2,0,-1,-1]\n];\n\n"
        "window[\"__fonts_ranges\"] = [\n\n0,1,2\n];\n\nwindow[\"g_fonts_selection_bin\"] = \"";
    EXPECT_EQ(bau->text.substr(0, anfang.size()), anfang);
    EXPECT_TRUE(bau->text.ends_with("\";\n"));

    const auto auswahl = auswahl_aus(bau->text);
    ASSERT_GT(auswahl.size(), 8u);
    EXPECT_EQ(le32(auswahl, 0), 3u) << "one package record and two new ones";
    EXPECT_EQ(le32(auswahl, 4), 4u) << "the package's record as it was";
    // The first new record: the bold face and its file's path.
    const std::size_t satz = 8;
    const std::string pfad = bau->eintraege[2].pfad;
    // The record starts with its own length, so the family's length is at offset 4 and its 11
    // characters begin at offset 8. The count of other names follows at 8 + 11 = 19.
    EXPECT_EQ(le32(auswahl, satz + 4), 11u);
    EXPECT_EQ(auswahl.substr(satz + 8, 11), "DejaVu Sans");
    const std::uint32_t andere = le32(auswahl, satz + 19);
    std::size_t o = satz + 23;
    // The number and length of other names depend on the font file, so they are stepped over one
    // by one to reach the path.
    for (std::uint32_t i = 0; i < andere; ++i) o += 4 + le32(auswahl, o);
    EXPECT_EQ(le32(auswahl, o), pfad.size());
    EXPECT_EQ(auswahl.substr(o + 4, pfad.size()), pfad);
    o += 4 + pfad.size();
    EXPECT_EQ(le32(auswahl, o), 0u) << "face number";
    EXPECT_EQ(le32(auswahl, o + 4), 0u) << "italic";
    EXPECT_EQ(le32(auswahl, o + 8), 1u) << "bold";
    EXPECT_EQ(le32(auswahl, o + 16), 10u) << "panose length";
    // From o on there are five 32-bit fields (20 bytes), then panose, the Unicode words, the code
    // page words and the eleven 16-bit values. Taking away satz gives the whole record, including
    // its length field.
    EXPECT_EQ(le32(auswahl, satz), o + 20 + 10 + 16 + 8 + 22 - satz) << "the record's length";
}

TEST(Katalog, NummernVierstelligAbTausendDateien) {
    test::Schriftumgebung u;
    std::string dateien;
    // The last name also ends in a comma, which the parser has to tolerate.
    for (int i = 0; i < 998; ++i) dateien += fmt::format("\"p{}\",\n", i);
    // Even numbers are copies of the sans font, odd ones of the serif font: three files of one
    // family and two of the other.
    for (int i = 0; i < 5; ++i)
        u.schrift(fmt::format("s{}.ttf", i),
                  test::kDejavu / (i % 2 ? "DejaVuSerif.ttf" : "DejaVuSans.ttf"));
    // 998 package files and 5 machine files make 1003, enough to switch the machine numbers to
    // four digits.
    const auto bau = schriftkatalog_bauen(skript_mit(dateien, "AAAAAA=="), u.paketordner / "fonts",
                                          {u.schriften}, "k9");
    ASSERT_TRUE(bau) << bau.error().text();
    ASSERT_EQ(bau->eintraege.size(), 1003u);
    // The width affects only numbered machine files; package names are not padded.
    EXPECT_EQ(bau->eintraege[997].id, "k9/p997");
    EXPECT_EQ(bau->eintraege[998].id, "k9/0998");
    EXPECT_EQ(bau->eintraege[1002].id, "k9/1002");
    // All five faces are in the selection list, although only the first of each family is named in
    // the info lines.
    EXPECT_EQ(le32(auswahl_aus(bau->text), 0), 5u);
    // Two regular faces of one family: the path sorting first holds the place.
    EXPECT_NE(bau->text.find("[\"DejaVu Sans\",998,0,"), std::string::npos);
    EXPECT_NE(bau->text.find("[\"DejaVu Serif\",999,0,"), std::string::npos);
}

TEST(Katalog, HoechstensZwanzigKlagen) {
    test::Schriftumgebung u;
    // 64 bytes is the smallest size that is read, so all 25 files reach the font reader and fail
    // there. The two-digit names make k00 sort first.
    for (int i = 0; i < 25; ++i)
        platform::test::datei_schreiben(u.schriften / fmt::format("k{:02}.otf", i),
                                        std::string(64, 'x'));
    const auto bau =
        schriftkatalog_bauen(test::kPaketskript, u.paketordner / "fonts", {u.schriften}, "k1");
    ASSERT_TRUE(bau) << bau.error().text();
    ASSERT_EQ(bau->klagen.size(), kSchriftklagenHoechstens);
    EXPECT_EQ(bau->klagen.front(),
              (u.schriften / "k00.otf").string() + ": keine lesbare Schrift darin");
    EXPECT_EQ(bau->neue_dateien, 0u);
    // With no new face the count stays at the package's one record.
    EXPECT_EQ(le32(auswahl_aus(bau->text), 0), 1u);
}

TEST(Katalog, FamilieMitAnfuehrungszeichenMaskiertNurImSkript) {
    Schriftschnitt s;
    s.familie = "A\"B\\C";
    s.andere_namen = {"xy"};
    const auto satz = auswahlsatz_schreiben(s, "/p");
    // The fixed 92 bytes, 5 for the family, 2 for the path, and 4 + 2 for the other name with its
    // length. The quote and the backslash count once each, since nothing is escaped in a record.
    EXPECT_EQ(satz.size(), 92u + 5 + 2 + 4 + 2);
    EXPECT_EQ(le32(satz, 0), satz.size());
    EXPECT_EQ(satz.substr(8, 5), "A\"B\\C");
}

}  // namespace
}  // namespace kelvo::app
