/*
 * Reads the faces of a font file held in memory and turns each into a Schriftschnitt with names,
 * style flags and scaled metrics. schriftdatei_lesen asks how many faces there are and calls
 * schnitt_lesen for each index. That function opens the face with FreeType, then fetches raw
 * tables and decodes them with the big-endian helpers and the functions for OS/2 values, names and
 * code pages. A face that cannot be used is left out, and the file as a whole fails only when no
 * face remains.
 */
#include "app/schriftkatalog/schriftdatei.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SFNT_NAMES_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H

#include <algorithm>
#include <cmath>
#include <memory>

namespace kelvo::app {

namespace {

// Font tables are big-endian. No length is checked here, so every caller must first make sure that
// the bytes read exist.
std::uint16_t u16(std::string_view b, std::size_t o) {
    return static_cast<std::uint16_t>((static_cast<std::uint8_t>(b[o]) << 8) |
                                      static_cast<std::uint8_t>(b[o + 1]));
}
std::int16_t s16(std::string_view b, std::size_t o) { return static_cast<std::int16_t>(u16(b, o)); }
std::uint32_t u32(std::string_view b, std::size_t o) {
    return (static_cast<std::uint32_t>(u16(b, o)) << 16) | u16(b, o + 2);
}

// Writes one to four bytes depending on the size of the code point: U+00E4 becomes C3 A4.
// Surrogates are sorted out by utf16be before they get here.
void utf8_anfuegen(std::string& aus, char32_t c) {
    if (c < 0x80) {
        aus += static_cast<char>(c);
    } else if (c < 0x800) {
        aus += static_cast<char>(0xC0 | (c >> 6));
        aus += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        aus += static_cast<char>(0xE0 | (c >> 12));
        aus += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        aus += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        aus += static_cast<char>(0xF0 | (c >> 18));
        aus += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        aus += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        aus += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// UTF-16 big-endian; a trailing odd byte is dropped, a lone surrogate refused.
std::optional<std::string> utf16be(std::string_view b) {
    std::string aus;
    aus.reserve(b.size());
    const std::size_t n = b.size() / 2 * 2;
    for (std::size_t i = 0; i < n; i += 2) {
        char32_t c = u16(b, i);
        // A low half met here has no high half before it, because a proper pair is consumed in one
        // step below.
        if (c >= 0xDC00 && c <= 0xDFFF) return std::nullopt;
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 2 >= n) return std::nullopt;
            const char32_t t = u16(b, i + 2);
            if (t < 0xDC00 || t > 0xDFFF) return std::nullopt;
            // Each half supplies ten bits above 0x10000: D83D DE00 gives 0x10000 + 0xF400 + 0x200
            // = 0x1F600. The extra step of two then skips the second half.
            c = 0x10000 + ((c - 0xD800) << 10) + (t - 0xDC00);
            i += 2;
        }
        utf8_anfuegen(aus, c);
    }
    return aus;
}

// Owns one FreeType library. lib stays null when starting it fails, and users must check for that.
// Copying is ruled out because two owners would release the same library twice.
struct FtBibliothek {
    FT_Library lib = nullptr;
    FtBibliothek() {
        if (FT_Init_FreeType(&lib) != 0) lib = nullptr;
    }
    ~FtBibliothek() {
        if (lib != nullptr) FT_Done_FreeType(lib);
    }
    FtBibliothek(const FtBibliothek&) = delete;
    FtBibliothek& operator=(const FtBibliothek&) = delete;
};

struct FaceLoeser {
    void operator()(FT_Face f) const { FT_Done_Face(f); }
};
using Face = std::unique_ptr<std::remove_pointer_t<FT_Face>, FaceLoeser>;

// The raw bytes of a table, or nothing when the face has none.
std::optional<std::string> tabelle(FT_Face f, FT_ULong tag) {
    FT_ULong laenge = 0;
    // With a length of zero FreeType only reports the size of the table; the second call fills the
    // buffer. A table that exists but is empty gives an empty string, not nothing.
    if (FT_Load_Sfnt_Table(f, tag, 0, nullptr, &laenge) != 0) return std::nullopt;
    std::string b(laenge, '\0');
    if (laenge > 0 &&
        FT_Load_Sfnt_Table(f, tag, 0, reinterpret_cast<FT_Byte*>(b.data()), &laenge) != 0)
        return std::nullopt;
    return b;
}

std::vector<Namenssatz> namenssaetze(FT_Face f) {
    std::vector<Namenssatz> namen;
    const FT_UInt n = FT_Get_Sfnt_Name_Count(f);
    namen.reserve(n);
    for (FT_UInt i = 0; i < n; ++i) {
        FT_SfntName s{};
        if (FT_Get_Sfnt_Name(f, i, &s) != 0) continue;
        // The name bytes belong to the face and have no closing zero, so they are copied by length
        // and outlive the face.
        namen.push_back({s.platform_id, s.encoding_id, s.language_id, s.name_id,
                         std::string(reinterpret_cast<const char*>(s.string), s.string_len)});
    }
    return namen;
}

// FreeType does not copy the memory it is given, so bytes must stay alive while the face is open.
// The result holds its own data and can be kept after that.
std::optional<Schriftschnitt> schnitt_lesen(FT_Library lib, std::string_view bytes,
                                            std::uint32_t index, std::uint64_t dateinummer) {
    FT_Face roh = nullptr;
    if (FT_New_Memory_Face(lib, reinterpret_cast<const FT_Byte*>(bytes.data()),
                           static_cast<FT_Long>(bytes.size()), static_cast<FT_Long>(index),
                           &roh) != 0)
        return std::nullopt;
    // From here on the face is closed on every way out, including the early returns.
    const Face f(roh);
    if (!FT_IS_SFNT(f.get())) return std::nullopt;
    const auto kopf = tabelle(f.get(), TTAG_head);
    if (!kopf || kopf->size() < 20) return std::nullopt;
    const std::uint16_t einheiten = u16(*kopf, 18);
    // This is the range OpenType allows for units per em. It also keeps zero away from the
    // division in schrift_skalieren.
    if (einheiten < 16 || einheiten > 16384) return std::nullopt;

    const auto os2_roh = tabelle(f.get(), TTAG_OS2);
    const Os2Werte os2 = os2_roh ? os2_werte(*os2_roh) : Os2Werte{};
    // Os2Werte does not tell whether a field was read or kept its default, so the length is kept
    // for the test of the selection flags, which end at byte 64.
    const std::size_t os2_laenge = os2_roh ? os2_roh->size() : 0;
    const auto namen = namenssaetze(f.get());

    std::optional<std::string> familie;
    // Bit 8 says that the ordinary family name (1) already separates families by weight, width and
    // slope alone. Without the bit, name 21, made for that purpose, is tried first and name 1 is
    // the fallback.
    if (os2_laenge >= 64 && (os2.auswahl & (1u << 8)) != 0) {
        familie = schriftname_waehlen(namen, 1);
    } else {
        familie = schriftname_waehlen(namen, 21);
        if (!familie) familie = schriftname_waehlen(namen, 1);
    }
    // A face without a usable family name could not be grouped in the catalogue and is left out.
    if (!familie) return std::nullopt;

    Schriftschnitt s;
    s.familie = std::move(*familie);
    if (auto anderer = anderer_name_waehlen(namen, s.familie)) s.andere_namen.push_back(*anderer);
    s.dateinummer = dateinummer;
    s.schnittnummer = index;

    bool post_kursiv = false;
    if (const auto post = tabelle(f.get(), TTAG_post)) {
        // Offset 4 holds the italic angle and offset 12 the fixed pitch flag; any value but zero
        // counts as yes. Each is read only if the table is long enough.
        if (post->size() >= 8) post_kursiv = u32(*post, 4) != 0;
        if (post->size() >= 16) s.festbreite = u32(*post, 12) != 0;
    }
    s.fett = (os2.auswahl & (1u << 5)) != 0;
    // One of three signs is enough: the italic bit, a slanted angle in post, or the oblique bit 9,
    // which has a meaning only from OS/2 version 4 on.
    s.kursiv = (os2.auswahl & 1u) != 0 || post_kursiv ||
               (os2_roh && os2.version >= 4 && (os2.auswahl & (1u << 9)) != 0);

    std::vector<std::pair<std::uint16_t, std::uint16_t>> kodierungen;
    for (FT_Int i = 0; i < f->num_charmaps; ++i)
        kodierungen.emplace_back(f->charmaps[i]->platform_id, f->charmaps[i]->encoding_id);

    s.panose = os2.panose;
    s.unicode_bereiche = os2.unicode_bereiche;
    s.codepage_bereiche = os2.codepage_bereiche;
    // Added to the bits from OS/2, so a font whose table is too old to have code page fields still
    // reports what its character maps show.
    s.codepage_bereiche[0] |= cmap_codepages(kodierungen);
    s.gewicht = os2.gewicht;
    s.breite = os2.breite;
    s.familienklasse = os2.familienklasse;
    FT_ULong cff = 0;
    // Only the presence of a CFF table is asked for, without loading it: 2 when there is one,
    // otherwise 1.
    s.format =
        FT_Load_Sfnt_Table(f.get(), FT_MAKE_TAG('C', 'F', 'F', ' '), 0, nullptr, &cff) == 0 ? 2 : 1;
    s.mittlere_breite = schrift_skalieren(os2.mittlere_breite, einheiten);
    s.oberlaenge = schrift_skalieren(os2.oberlaenge, einheiten);
    s.unterlaenge = schrift_skalieren(os2.unterlaenge, einheiten);
    s.zeilenabstand = schrift_skalieren(os2.zeilenabstand, einheiten);
    s.x_hoehe = schrift_skalieren(os2.x_hoehe, einheiten);
    s.versalhoehe = schrift_skalieren(os2.versalhoehe, einheiten);
    s.einbettung = os2.einbettung;
    return s;
}

}  // namespace

// Each field is read only when the table reaches its last byte, so a cut or older table leaves the
// remaining fields at their defaults. The offsets are those of the OS/2 table.
Os2Werte os2_werte(std::string_view t) {
    Os2Werte w;
    const std::size_t n = t.size();
    if (n >= 2) w.version = u16(t, 0);
    if (n >= 4) w.mittlere_breite = s16(t, 2);
    if (n >= 6) w.gewicht = u16(t, 4);
    if (n >= 8) w.breite = u16(t, 6);
    if (n >= 10) w.einbettung = u16(t, 8);
    if (n >= 32) w.familienklasse = s16(t, 30);
    if (n >= 42)
        for (std::size_t i = 0; i < 10; ++i) w.panose[i] = static_cast<std::uint8_t>(t[32 + i]);
    // The four words start at byte 42; the last one needs 46 + 12 = 58 bytes.
    for (std::size_t i = 0; i < 4; ++i)
        if (n >= 46 + 4 * i) w.unicode_bereiche[i] = u32(t, 42 + 4 * i);
    if (n >= 64) w.auswahl = u16(t, 62);
    if (n >= 70) w.oberlaenge = s16(t, 68);
    if (n >= 72) w.unterlaenge = s16(t, 70);
    if (n >= 74) w.zeilenabstand = s16(t, 72);
    // Version 0 has no code page fields, and the x-height and cap height came with version 2. The
    // version is tested as well as the length, so extra bytes in an older table are not taken for
    // these values.
    if (w.version != 0 && n >= 82) w.codepage_bereiche[0] = u32(t, 78);
    if (w.version != 0 && n >= 86) w.codepage_bereiche[1] = u32(t, 82);
    if (w.version >= 2 && n >= 88) w.x_hoehe = s16(t, 86);
    if (w.version >= 2 && n >= 90) w.versalhoehe = s16(t, 88);
    return w;
}

// Converts to 1000 units per em and cuts towards zero: at 2048 units, 1901 becomes 928 and -483
// becomes -235. The clamp has to come before the cast, because converting a double outside the
// int16 range is undefined: 32767 at 16 units would be over two million.
std::int16_t schrift_skalieren(std::int16_t wert, std::uint16_t einheiten) {
    const double faktor = 1000.0 / static_cast<double>(einheiten);
    const double v = std::clamp(static_cast<double>(wert) * faktor, -32768.0, 32767.0);
    return static_cast<std::int16_t>(std::trunc(v));
}

// Decodes Unicode platform names and the Windows symbol and BMP encodings, all read as UTF-16.
// Anything else, such as Macintosh names, gives nothing.
std::optional<std::string> namenssatz_text(const Namenssatz& n) {
    if (n.plattform == 0 || (n.plattform == 3 && (n.kodierung == 0 || n.kodierung == 1)))
        return utf16be(n.roh);
    return std::nullopt;
}

std::optional<std::string> schriftname_waehlen(std::span<const Namenssatz> namen,
                                               std::uint16_t kennung) {
    std::optional<std::string> windows;
    std::optional<std::string> unicode;
    for (const auto& n : namen) {
        if (n.kennung != kennung || n.roh.empty()) continue;
        if (n.plattform == 3) {
            auto text = namenssatz_text(n);
            if (!text) continue;
            // The first readable Windows name is kept until an English one replaces it. The low
            // ten bits are the primary language, so 0x409 and 0x809 both give 9, while German
            // 0x407 gives 7.
            if (!windows || (n.sprache & 0x3FF) == 9) windows = std::move(text);
        } else if (n.plattform == 0 || n.plattform == 2) {
            unicode = namenssatz_text(n);
        }
    }
    auto& wahl = windows ? windows : unicode;
    // A raw name of one byte is not empty, but decodes to an empty text, so the decoded result has
    // to be tested too.
    if (!wahl || wahl->empty()) return std::nullopt;
    return std::move(wahl);
}

std::optional<std::string> anderer_name_waehlen(std::span<const Namenssatz> namen,
                                                std::string_view familie) {
    for (const auto& n : namen) {
        if (n.kennung != 1 || (n.plattform != 0 && n.plattform != 3)) continue;
        auto text = namenssatz_text(n);
        if (!text || text->empty()) continue;
        // Skips names that contain the family or are contained in it: beside "DejaVu Sans",
        // "DejaVu Sans Condensed" adds nothing. What remains is a really different name, for
        // example one in another script.
        if (text->find(familie) != std::string::npos || familie.find(*text) != std::string::npos)
            continue;
        return text;
    }
    return std::nullopt;
}

std::uint32_t cmap_codepages(std::span<const std::pair<std::uint16_t, std::uint16_t>> kodierungen) {
    // Indexed by the Windows encoding number: 0 is symbol, 2 to 6 are the East Asian encodings.
    // Unicode (1) names no code page and adds no bit. The test for less than 7 keeps larger
    // numbers from reading past the array.
    static constexpr std::array<std::uint32_t, 7> kBits = {1u << 31, 0,        1u << 17, 1u << 18,
                                                           1u << 20, 1u << 19, 1u << 21};
    std::uint32_t bits = 0;
    for (const auto& [plattform, kodierung] : kodierungen)
        if (plattform == 3 && kodierung < 7) bits |= kBits[kodierung];
    return bits;
}

std::uint32_t schriftdatei_schnittzahl(std::string_view bytes) {
    if (bytes.size() < 12 || !bytes.starts_with("ttcf")) return 1;
    const std::uint64_t platz = (bytes.size() - 12) / 4;
    // The count in a collection's header is not taken on its word: it is limited by the 4-byte
    // offsets that fit behind the 12-byte header, and by 256. A 20-byte file claiming 1000 faces
    // gives 2. A claimed count of zero stays zero, and the file is then reported as unreadable.
    return static_cast<std::uint32_t>(std::min<std::uint64_t>({u32(bytes, 8), platz, 256}));
}

std::expected<std::vector<Schriftschnitt>, std::string> schriftdatei_lesen(
    std::string_view bytes, std::uint64_t dateinummer) {
    std::vector<Schriftschnitt> schnitte;
    // A FreeType library must not be used by several threads at once without a lock, so each
    // thread starts its own on first use and keeps it for later files.
    thread_local FtBibliothek ft;
    if (ft.lib != nullptr) {
        const std::uint32_t zahl = schriftdatei_schnittzahl(bytes);
        // A face that fails is skipped while the others keep their index in the file as face
        // number, so the numbers in the result may have gaps.
        for (std::uint32_t i = 0; i < zahl; ++i) {
            if (auto s = schnitt_lesen(ft.lib, bytes, i, dateinummer))
                schnitte.push_back(std::move(*s));
        }
    }
    if (schnitte.empty()) return std::unexpected(std::string(kKeineLesbareSchrift));
    return schnitte;
}

}  // namespace kelvo::app
