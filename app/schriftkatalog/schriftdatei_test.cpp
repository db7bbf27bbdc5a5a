/*
 * Builds OS/2 tables, name records and collection headers by hand to check single parsing steps,
 * then reads whole fonts and compares the faces with outside readings. The hand-made input rests
 * on helpers that write big-endian bytes, the order in which font files store numbers. For whole
 * files the expected values come from fontconfig's fc-query, run while the test runs, or from a
 * stored JSON file of fontTools readings. The last test feeds damaged bytes and requires the one
 * error text for them.
 */
#include "app/schriftkatalog/schriftdatei.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include <nlohmann/json.hpp>

#include "app/schriftkatalog/testdata/schriftumgebung.hpp"

namespace kelvo::app {
namespace {

// Writes the high byte of each unit first, as name records store it: u"A" becomes 00 41. A
// character outside the BMP arrives as two surrogate units and gives four bytes.
std::string utf16(std::u16string_view text) {
    std::string aus;
    for (char16_t c : text) {
        aus += static_cast<char>(c >> 8);
        aus += static_cast<char>(c & 0xFF);
    }
    return aus;
}

// A record of platform 3 with encoding 1, the Windows Unicode pair. The name ID defaults to 1
// because most cases ask for the family name.
Namenssatz win(std::uint16_t sprache, std::u16string_view text, std::uint16_t kennung = 1) {
    return {3, 1, sprache, kennung, utf16(text)};
}

// Overwrites two bytes in place and never grows the string, so t must already reach o + 2.
void be16(std::string& t, std::size_t o, std::uint16_t v) {
    t[o] = static_cast<char>(v >> 8);
    t[o + 1] = static_cast<char>(v & 0xFF);
}

// A file that cannot be opened gives an empty string rather than an error, so a missing font shows
// up in the expectations on the result.
std::string lesen(const std::filesystem::path& p) {
    std::ifstream ein(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(ein), std::istreambuf_iterator<char>()};
}

// Runs the command through the shell, which is why format and path stand in single quotes. Longer
// output is joined from pieces of at most 255 characters. If no process can be started, the result
// is empty and the comparison fails.
std::string fc_query(const std::filesystem::path& p, const char* format) {
    std::string befehl = "fc-query -f '" + std::string(format) + "' '" + p.string() + "'";
    std::FILE* f = ::popen(befehl.c_str(), "r");
    std::string aus;
    char puffer[256];
    while (f != nullptr && std::fgets(puffer, sizeof puffer, f) != nullptr) aus += puffer;
    if (f != nullptr) ::pclose(f);
    return aus;
}

TEST(Schriftdatei, MetrikenInTausendstelnMitKappungUndAbschneiden) {
    struct Fall {
        std::int16_t wert;
        std::uint16_t einheiten;
        std::int16_t erwartet;
    };
    // 1854 × 1000 / 2048 is 905.27 and gives 905. -434 gives -211.9, which must become -211, so
    // rounding or flooring would fail here. 1000 at 16 units is 62500 and is clamped to 32767. 1
    // at 16384 units is 0.06 and vanishes to 0.
    for (const Fall& f : {Fall{1854, 2048, 905}, Fall{-434, 2048, -211}, Fall{1000, 16, 32767},
                          Fall{-32768, 16, -32768}, Fall{700, 1000, 700}, Fall{1, 16384, 0}})
        EXPECT_EQ(schrift_skalieren(f.wert, f.einheiten), f.erwartet)
            << f.wert << "/" << f.einheiten;
}

TEST(Schriftdatei, Os2FelderNurSoweitDieTabelleReicht) {
    std::string t(96, '\0');
    be16(t, 0, 1);
    be16(t, 2, 1000);
    be16(t, 4, 700);
    be16(t, 6, 5);
    be16(t, 8, 8);
    be16(t, 30, 0x0801);
    t[32] = 2;
    // The 32-bit range word starts at offset 42, so writing at 44 sets its low half and the word
    // reads back as 0x1234. The writes at 80 and 84 do the same for the code-page words starting
    // at 78 and 82.
    be16(t, 44, 0x1234);
    be16(t, 62, 0x0120);
    be16(t, 68, 1854);
    be16(t, 80, 0x0001);
    be16(t, 84, 0x0002);
    be16(t, 86, 500);
    be16(t, 88, 700);

    // Forty bytes still hold the family class at 30 and 31. PANOSE runs from 32 to 41, so it is
    // cut in the middle and has to stay 0 as a whole, even though its first byte, a 2, is present.
    const auto kurz = os2_werte(t.substr(0, 40));
    EXPECT_EQ(kurz.gewicht, 700);
    EXPECT_EQ(kurz.breite, 5);
    EXPECT_EQ(kurz.einbettung, 8);
    EXPECT_EQ(kurz.familienklasse, 0x0801);
    EXPECT_EQ(kurz.panose[0], 0);
    EXPECT_EQ(kurz.unicode_bereiche[0], 0u);
    EXPECT_EQ(kurz.auswahl, 0);
    EXPECT_EQ(kurz.oberlaenge, 0);

    // The full 96 bytes contain 500 and 700 at offsets 86 and 88, yet version 1 must not report
    // them: a field needs both enough bytes and a high enough version.
    const auto v1 = os2_werte(t);
    EXPECT_EQ(v1.panose[0], 2);
    EXPECT_EQ(v1.unicode_bereiche[0], 0x1234u);
    EXPECT_EQ(v1.auswahl, 0x0120);
    EXPECT_EQ(v1.oberlaenge, 1854);
    EXPECT_EQ(v1.codepage_bereiche[0], 1u);
    EXPECT_EQ(v1.codepage_bereiche[1], 2u);
    EXPECT_EQ(v1.x_hoehe, 0) << "erst ab Fassung 2";
    EXPECT_EQ(v1.versalhoehe, 0);

    // Only the version changes from here on, so the differing results come from the version check
    // and not from the length.
    be16(t, 0, 0);
    EXPECT_EQ(os2_werte(t).codepage_bereiche[0], 0u) << "Fassung 0 hat keine Codeseiten";
    be16(t, 0, 2);
    EXPECT_EQ(os2_werte(t).x_hoehe, 500);
    EXPECT_EQ(os2_werte(t).versalhoehe, 700);
}

TEST(Schriftdatei, NamenswahlNachPlattformUndSprache) {
    struct Fall {
        const char* was;
        std::vector<Namenssatz> namen;
        std::optional<std::string> erwartet;
    };
    // The order of the records is part of each case. 0x0409 and 0x0809 both count as English
    // because they share the primary language in the low ten bits, 9. A platform 2 record yields
    // no text itself but still drops the Unicode candidate before it. Text that is empty, or that
    // holds a lone surrogate, does not become a name.
    const Fall faelle[] = {
        {"Deutsch dann Englisch", {win(0x0407, u"Deutsch"), win(0x0409, u"Englisch")}, "Englisch"},
        {"letzter englischer",
         {win(0x0409, u"Eins"), win(0x0809, u"Zwei"), win(0x0407, u"Drei")},
         "Zwei"},
        {"Deutsch und Französisch", {win(0x0407, u"Deutsch"), win(0x040C, u"Français")}, "Deutsch"},
        {"Windows vor Unicode",
         {{0, 3, 0, 1, utf16(u"Unicode")}, win(0x0407, u"Windows")},
         "Windows"},
        {"nur Unicode, der letzte", {{0, 3, 0, 1, utf16(u"A")}, {0, 4, 0, 1, utf16(u"B")}}, "B"},
        {"ISO löscht den Unicode-Kandidaten",
         {{0, 3, 0, 1, utf16(u"A")}, {2, 0, 0, 1, "B"}},
         std::nullopt},
        {"nur Macintosh", {{1, 0, 0, 1, "Mac"}}, std::nullopt},
        {"andere Namenskennung", {win(0x0409, u"Anders", 4)}, std::nullopt},
        {"leerer Satz übergangen", {{3, 1, 0x409, 1, ""}, win(0x0407, u"Da")}, "Da"},
        {"einsames Surrogat", {{3, 1, 0x409, 1, std::string("\xD8\x00\x00\x41", 4)}}, std::nullopt},
        {"Windows-Kodierung 10 zählt nicht", {{3, 10, 0x409, 1, utf16(u"X")}}, std::nullopt},
        {"ungerades Byte fällt weg", {{3, 1, 0x409, 1, utf16(u"Ab") + "x"}}, "Ab"},
        {"nur ein ungerades Byte", {{3, 1, 0x409, 1, "x"}}, std::nullopt},
        {"Paar außerhalb der BMP", {win(0x409, u"\U0001F600")}, "\xF0\x9F\x98\x80"},
    };
    for (const auto& f : faelle) EXPECT_EQ(schriftname_waehlen(f.namen, 1), f.erwartet) << f.was;
}

TEST(Schriftdatei, AndererNameWederTeilNochGanzesDerFamilie) {
    // The English Windows record makes "Foo" the family. "Foo Std" contains it and is passed over,
    // so the Japanese record is the first that qualifies.
    const std::vector<Namenssatz> namen = {
        win(0x0409, u"Foo"), {0, 3, 0, 1, utf16(u"Foo Std")}, win(0x0411, u"\u30D5\u30FC")};
    const auto familie = schriftname_waehlen(namen, 1);
    ASSERT_EQ(familie, "Foo");
    EXPECT_EQ(anderer_name_waehlen(namen, *familie), "\xE3\x83\x95\xE3\x83\xBC");
    // Containment counts in the other direction too: "Foo" and "Foo Std" are both parts of "Foo
    // Std Bold".
    EXPECT_EQ(anderer_name_waehlen(namen, "Foo Std Bold"), "\xE3\x83\x95\xE3\x83\xBC");
    EXPECT_EQ(anderer_name_waehlen(std::vector<Namenssatz>{win(0x409, u"Fo")}, "Foo"),
              std::nullopt);
}

TEST(Schriftdatei, CodeseitenAusDenWindowsTeiltabellen) {
    using K = std::vector<std::pair<std::uint16_t, std::uint16_t>>;
    EXPECT_EQ(cmap_codepages(K{{3, 2}}), 1u << 17);
    // Six subtables give five bits, since (3, 1) is plain Unicode and names no code page.
    // Encodings 4 and 5 map crosswise to bits 20 and 19, so the bit cannot be computed as encoding
    // plus a constant.
    EXPECT_EQ(cmap_codepages(K{{3, 0}, {3, 1}, {3, 3}, {3, 4}, {3, 5}, {3, 6}}),
              (1u << 31) | (1u << 18) | (1u << 20) | (1u << 19) | (1u << 21));
    // Platforms 0 and 1 add nothing, even with an encoding number that would count under platform
    // 3.
    EXPECT_EQ(cmap_codepages(K{{0, 3}, {1, 2}, {3, 7}, {3, 10}}), 0u);
}

TEST(Schriftdatei, SchnittzahlDerSammlungBegrenzt) {
    // Builds only the header: the tag, then the face count big-endian in bytes 8 to 11. The size
    // is chosen apart from the count so that the two can contradict each other.
    auto sammlung = [](std::uint32_t zahl, std::size_t groesse) {
        std::string b(groesse, '\0');
        b.replace(0, 4, "ttcf");
        for (int i = 0; i < 4; ++i) b[8 + i] = static_cast<char>(zahl >> (24 - 8 * i));
        return b;
    };
    // The count would need byte 11, but the data ends at byte 10, so the input is treated as a
    // single font. The explicit length is needed because the literal contains zero bytes.
    EXPECT_EQ(schriftdatei_schnittzahl(std::string("ttcf\0\0\0\0\0\0\x03", 11)), 1u);
    EXPECT_EQ(schriftdatei_schnittzahl(sammlung(3, 24)), 3u);
    // After the 12 header bytes, 24 bytes leave room for (24 - 12) / 4 = 3 offsets, whatever the
    // count claims.
    EXPECT_EQ(schriftdatei_schnittzahl(sammlung(0xFFFFFFFF, 24)), 3u) << "was der Kopf fasst";
    // Here the header really has room for 100000 offsets, so only the fixed limit of 256 can
    // apply.
    EXPECT_EQ(schriftdatei_schnittzahl(sammlung(100000, 12 + 4 * 100000)), 256u);
    EXPECT_EQ(schriftdatei_schnittzahl(sammlung(0, 64)), 0u);
    EXPECT_EQ(schriftdatei_schnittzahl("OTTO"), 1u);
}

TEST(Schriftdatei, DejavuWieFontconfigSieLiest) {
    for (const char* name :
         {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf", "DejaVuSans-Oblique.ttf",
          "DejaVuSerif-BoldItalic.ttf", "DejaVuSansMono.ttf", "DejaVuSansCondensed.ttf"}) {
        const auto pfad = test::kDejavu / name;
        const auto schnitte = schriftdatei_lesen(lesen(pfad), 4);
        ASSERT_TRUE(schnitte) << name;
        ASSERT_EQ(schnitte->size(), 1u) << name;
        const auto& s = schnitte->front();
        // fontconfig puts the typographic family first; ours is among its names.
        const auto familien = "," + fc_query(pfad, "%{family}") + ",";
        // Commas around both sides make the search match a whole family name, not a part of a
        // longer one.
        EXPECT_NE(familien.find("," + s.familie + ","), std::string::npos) << name << familien;
        const auto stil = fc_query(pfad, "%{style[0]}");
        EXPECT_EQ(s.fett, stil.find("Bold") != std::string::npos) << name;
        EXPECT_EQ(s.kursiv, stil.find("Oblique") != std::string::npos ||
                                stil.find("Italic") != std::string::npos)
            << name;
        // fontconfig reports fixed-width fonts with spacing 100. For other fonts the property is
        // missing or different.
        EXPECT_EQ(s.festbreite, fc_query(pfad, "%{spacing}") == "100") << name;
        EXPECT_EQ(s.gewicht, s.fett ? 700 : 400) << name;
        EXPECT_EQ(s.format, 1) << name;
        EXPECT_EQ(s.dateinummer, 4u);
        EXPECT_EQ(s.schnittnummer, 0u);
        EXPECT_GT(s.oberlaenge, 700) << name;
        EXPECT_LT(s.unterlaenge, -200) << name;
    }
}

// Edge fonts written with fontTools: OS/2 tables of 40 to 96 bytes in versions 1, 3 and 4, WWS
// names, names in three languages, a ShiftJIS cmap, a CFF face, a collection of three faces
// with one unreadable, an 11-byte collection. erwartet.json is fontTools' reading of the same
// fields (testdata/randschriften/erzeugen.py).
TEST(Schriftdatei, RandschriftenWieFonttoolsSieLiest) {
    const std::filesystem::path ordner = KELVO_RANDSCHRIFTEN;
    const auto erwartet = nlohmann::json::parse(lesen(ordner / "erwartet.json"));
    // Guards against a shortened JSON file, with which the loop would pass while checking less.
    ASSERT_EQ(erwartet.size(), 8u);
    for (const auto& [datei, schnitte] : erwartet.items()) {
        const auto r = schriftdatei_lesen(lesen(ordner / datei), 7);
        // A plain string in place of a face list is the expected error text for that file.
        if (schnitte.is_string()) {
            EXPECT_EQ(r.error(), schnitte.get<std::string>()) << datei;
            continue;
        }
        ASSERT_TRUE(r) << datei << ": " << r.error();
        ASSERT_EQ(r->size(), schnitte.size()) << datei;
        for (std::size_t i = 0; i < r->size(); ++i) {
            const auto& e = schnitte[i];
            // The defaulted comparison covers every field, so a field added to Schriftschnitt must
            // be filled here too, or it is compared with its initial value.
            Schriftschnitt s;
            s.familie = e["familie"];
            s.andere_namen = e["andere_namen"].get<std::vector<std::string>>();
            s.dateinummer = 7;
            // Taken from the JSON and not from i, because an unreadable face leaves a gap in the
            // numbering.
            s.schnittnummer = e["schnittnummer"];
            s.kursiv = e["kursiv"];
            s.fett = e["fett"];
            s.festbreite = e["festbreite"];
            s.panose = e["panose"].get<std::array<std::uint8_t, 10>>();
            s.unicode_bereiche = e["unicode_bereiche"].get<std::array<std::uint32_t, 4>>();
            s.codepage_bereiche = e["codepage_bereiche"].get<std::array<std::uint32_t, 2>>();
            s.gewicht = e["gewicht"];
            s.breite = e["breite"];
            s.familienklasse = e["familienklasse"];
            s.format = e["format"];
            s.mittlere_breite = e["mittlere_breite"];
            s.oberlaenge = e["oberlaenge"];
            s.unterlaenge = e["unterlaenge"];
            s.zeilenabstand = e["zeilenabstand"];
            s.x_hoehe = e["x_hoehe"];
            s.versalhoehe = e["versalhoehe"];
            s.einbettung = e["einbettung"];
            EXPECT_EQ((*r)[i], s) << datei << " Schnitt " << i << ": " << e.dump();
        }
    }
}

TEST(Schriftdatei, UnlesbaresGibtDenEinenText) {
    auto dejavu = lesen(test::kDejavu / "DejaVuSans.ttf");
    std::string kaputt = dejavu;
    // unitsPerEm is checked by us: find head and set it to 8.
    const auto head = kaputt.find("head");
    ASSERT_NE(head, std::string::npos);
    // A table directory entry holds tag, checksum and offset, four bytes each, so the offset
    // starts 8 bytes after the tag. The casts keep bytes from 0x80 up from being sign-extended.
    const auto versatz = (static_cast<std::uint8_t>(kaputt[head + 8]) << 24) |
                         (static_cast<std::uint8_t>(kaputt[head + 9]) << 16) |
                         (static_cast<std::uint8_t>(kaputt[head + 10]) << 8) |
                         static_cast<std::uint8_t>(kaputt[head + 11]);
    // unitsPerEm lies at offset 18 of head, and 8 is below the format's minimum of 16.
    be16(kaputt, versatz + 18, 8);
    for (const std::string& bytes :
         {std::string(), std::string(100, 'x'), std::string("ttcf\0\0\0\0\0\0\x03", 11),
          dejavu.substr(0, 200), kaputt}) {
        const auto r = schriftdatei_lesen(bytes, 0);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), kKeineLesbareSchrift);
    }
}

}  // namespace
}  // namespace kelvo::app
