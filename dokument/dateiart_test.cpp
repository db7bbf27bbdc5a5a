/*
 * Checks the sorting of files with tables of inputs and expected answers, first by name, then by
 * content for images, videos and PDFs, and last for macro parts inside a package. The content
 * cases sit at the edges: a signature exactly complete, one byte short, or the right container
 * with the wrong type inside.
 */
#include "dokument/dateiart.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kelvo::dokument {
namespace {

// Turns a literal into the bytes the content checks take; values above 0x7F keep their bit
// pattern.
std::vector<std::uint8_t> b(std::string_view s) { return {s.begin(), s.end()}; }

TEST(Dateiart, NachEndung) {
    const struct {
        std::string name;
        std::optional<Dateiart> art;
        // The answer of `datei_ist_anzeigbar`, narrower than `art`: templates and presentations
        // have a kind but are false here.
        bool von_platte;
    } faelle[] = {
        {"x.docx", Dateiart::text, true},
        {"x.DOCX", Dateiart::text, true},
        {"x.dotx", Dateiart::text, false},
        {"x.dotm", Dateiart::text, false},
        {"x.docm", Dateiart::text, true},
        {"x.xlsm", Dateiart::mappe, true},
        {"x.pptx", Dateiart::praesentation, false},
        {"x.PPTM", Dateiart::praesentation, false},
        {"a.eml", Dateiart::email, true},
        {"a.txt", Dateiart::klartext, true},
        {"b.JPEG", Dateiart::bild, true},
        {"b.webp", Dateiart::bild, true},
        {".pdf", Dateiart::pdf, true},
        {"xpdf", std::nullopt, false},
        {"v.mov", Dateiart::video, true},
        {"v.ogv", Dateiart::video, true},
        {"notiz.md", std::nullopt, false},
        {"x.zip", std::nullopt, false},
        {"docx", std::nullopt, false},
        {"", std::nullopt, false},
    };
    for (const auto& f : faelle) {
        EXPECT_EQ(dateiart_aus_endung(f.name), f.art) << f.name;
        EXPECT_EQ(dokument_zeigbar(f.name), f.art.has_value()) << f.name;
        EXPECT_EQ(datei_ist_anzeigbar(f.name), f.von_platte) << f.name;
    }
}

TEST(Dateiart, BilderNachInhalt) {
    // The RIFF cases give their length of 12 explicitly, because a string built from the bare
    // literal would end at the first NUL and lose the form type.
    const struct {
        std::string bytes;
        std::optional<std::string> art;
    } faelle[] = {
        {"\x89PNG\r\n\x1A\nrest", "image/png"},
        {"\xFF\xD8\xFF", "image/jpeg"},
        {"GIF87a", "image/gif"},
        {"GIF89a!", "image/gif"},
        {"GIF8xa", std::nullopt},
        {"BM", "image/bmp"},
        {"B", std::nullopt},
        {std::string("RIFF\0\0\0\0WEBP", 12), "image/webp"},
        {std::string("RIFF\0\0\0\0WAVE", 12), std::nullopt},
        {"\x89PNG\r\n\x1A", std::nullopt},
    };
    for (const auto& f : faelle) EXPECT_EQ(bildart_aus_inhalt(b(f.bytes)), f.art) << f.bytes;
}

TEST(Dateiart, VideosNachInhalt) {
    // The literals are split before "ftyp" because a hex escape takes in as many hex digits as
    // follow: "\x18f" would be read as one escape and swallow the "f". The cases of 8 and 10 bytes
    // have "ftyp" but no complete brand.
    const struct {
        std::string bytes;
        std::optional<std::string> art;
    } faelle[] = {
        {std::string("\0\0\0\x18"
                     "ftypisom",
                     12),
         "video/mp4"},
        {std::string("\0\0\0\x14"
                     "ftypqt  ",
                     12),
         std::nullopt},
        {std::string("\0\0\0\x14"
                     "ftyp",
                     8),
         std::nullopt},
        {"\x1A\x45\xDF\xA3", "video/webm"},
        {"OggS", "video/ogg"},
        {std::string("OggS\0", 5), "video/ogg"},
        {"Ogg", std::nullopt},
        {"\x1A\x45\xDF", std::nullopt},
        {std::string("\0\0\0\x18"
                     "ftypis",
                     10),
         std::nullopt},
        {"Hallo Welt", std::nullopt},
    };
    for (const auto& f : faelle) EXPECT_EQ(videoart_aus_inhalt(b(f.bytes)), f.art);
}

TEST(Dateiart, PdfMarkeInnerhalbDerErstenKilobytes) {
    // Puts the marker at a chosen offset in 2000 blanks. At 1019 it fills bytes 1019 to 1023 and
    // just fits the first 1024; at 1020 its last byte falls outside.
    const auto mit_marke_bei = [](std::size_t versatz) {
        std::string s(2000, ' ');
        s.replace(versatz, 5, "%PDF-");
        return b(s);
    };
    EXPECT_TRUE(ist_pdf_inhalt(b("%PDF-")));
    EXPECT_TRUE(ist_pdf_inhalt(mit_marke_bei(0)));
    EXPECT_TRUE(ist_pdf_inhalt(mit_marke_bei(1019)));
    EXPECT_FALSE(ist_pdf_inhalt(mit_marke_bei(1020)));
    EXPECT_FALSE(ist_pdf_inhalt(b("%PDF")));
}

TEST(Dateiart, Makroteile) {
    EXPECT_TRUE(ist_makroteil("xl/vbaProject.bin"));
    EXPECT_TRUE(ist_makroteil("word/VBAPROJECT.BIN"));
    EXPECT_TRUE(ist_makroteil("xl/MACROSHEETS/sheet1.xml"));
    // A part with "vba" in its name is not enough; it takes "vbaproject.bin" at the end or
    // "macros" somewhere.
    EXPECT_FALSE(ist_makroteil("word/vbaData.xml"));
}

}  // namespace
}  // namespace kelvo::dokument
