/*
 * Turns the raw bytes of a file into UTF-8 text and names the encoding it settled on. The order of
 * the tests decides: file size, byte-order marks, a search for zero bytes, a UTF-8 check, and
 * Windows-1252 for what remains. The decoders pass code points one at a time to a Reiniger, which
 * filters and re-encodes them, and they stop as soon as it refuses one. The Reiniger then gives up
 * its text together with the warnings it gathered.
 */
#include "dokument/klartext/klartext.hpp"

#include <algorithm>
#include <span>
#include <string>

#include "core/utf8.hpp"
#include "platform/utf8.hpp"

namespace kelvo::dokument {

namespace {

constexpr char32_t kErsatz = U'\uFFFD';

// Windows-1252 for 80 to 9F; the five unassigned bytes give U+FFFD.
constexpr char32_t kCp1252[32] = {
    0x20AC, kErsatz, 0x201A,  0x0192, 0x201E,  0x2026,  0x2020, 0x2021,  0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152,  kErsatz, 0x017D, kErsatz, kErsatz, 0x2018, 0x2019,  0x201C, 0x201D, 0x2022,
    0x2013, 0x2014,  0x02DC,  0x2122, 0x0161,  0x203A,  0x0153, kErsatz, 0x017E, 0x0178};

// Cleans while it writes: the cut test comes first for every character.
class Reiniger {
  public:
    Reiniger(std::uint64_t grenze, std::size_t erwartet) : grenze_(grenze) {
        // Only a starting size: Windows-1252 bytes from 80 up grow to two or three bytes in UTF-8,
        // so the text may outgrow the input, though not the limit.
        out_.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(grenze, erwartet)));
    }
    // False once the text is cut: nothing more is taken.
    bool nehmen(char32_t c) {
        // Length of c in UTF-8, so that a character is taken whole or not at all: "abc€" at limit
        // 5 needs 3 + 3 = 6 bytes and ends as "abc".
        const std::size_t laenge = c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
        if (out_.size() + laenge > grenze_) {
            abgeschnitten_ = true;
            // The refusal does not block later calls. After "abc€" at limit 5 a following x would
            // still fit, so callers must stop at the first false.
            return false;
        }
        // Tab and line feed stay. A carriage return vanishes without a warning, so CR LF becomes
        // LF and "b\rc" becomes "bc".
        if (c == U'\t' || c == U'\n') {
            out_.push_back(static_cast<char>(c));
        } else if (c == U'\r') {
        } else if (c < 0x20 || c == 0x7F) {
            verworfen_ = true;
        } else if (c < 0x80) {
            out_.push_back(static_cast<char>(c));
        } else {
            core::utf8::anhaengen(out_, c);
        }
        return true;
    }
    // Callable only on an rvalue, because it moves the text out. Each kind of warning is counted
    // at most once, however many characters were dropped.
    Klartext fertig(std::string kodierung) && {
        Warnzaehler w;
        if (abgeschnitten_) w.zaehlen(Warnart::abgeschnitten);
        if (verworfen_) w.zaehlen(Warnart::unlesbar);
        return Klartext{std::move(out_), std::move(kodierung), warnungen_erstellen(w)};
    }

  private:
    std::uint64_t grenze_;
    std::string out_;
    bool abgeschnitten_ = false;
    bool verworfen_ = false;
};

// UTF-8 with one U+FFFD per maximal ill-formed subpart.
void utf8_dekodieren(std::span<const std::uint8_t> b, Reiniger& r) {
    std::size_t i = 0;
    while (i < b.size()) {
        const std::uint8_t c0 = b[i];
        if (c0 < 0x80) {
            if (!r.nehmen(c0)) return;
            ++i;
            continue;
        }
        std::size_t noetig = 0;
        // Range of the second byte alone; later ones take 80 to BF. E0 and F0 raise the lower
        // bound to shut out overlong forms, ED lowers the upper one to shut out surrogates, and F4
        // does so to end at U+10FFFF.
        std::uint8_t lo = 0x80, hi = 0xBF;
        char32_t wert = 0;
        if (c0 >= 0xC2 && c0 <= 0xDF) {
            noetig = 1;
            wert = c0 & 0x1F;
        } else if (c0 >= 0xE0 && c0 <= 0xEF) {
            noetig = 2;
            wert = c0 & 0x0F;
            if (c0 == 0xE0) lo = 0xA0;
            if (c0 == 0xED) hi = 0x9F;
        } else if (c0 >= 0xF0 && c0 <= 0xF4) {
            noetig = 3;
            wert = c0 & 0x07;
            if (c0 == 0xF0) lo = 0x90;
            if (c0 == 0xF4) hi = 0x8F;
        } else {
            if (!r.nehmen(kErsatz)) return;
            ++i;
            continue;
        }
        std::size_t k = 1;
        bool gut = true;
        for (; k <= noetig; ++k) {
            if (i + k >= b.size()) {
                gut = false;
                break;
            }
            const std::uint8_t c = b[i + k];
            const std::uint8_t l = k == 1 ? lo : 0x80, h = k == 1 ? hi : 0xBF;
            if (c < l || c > h) {
                gut = false;
                break;
            }
            wert = (wert << 6) | (c & 0x3F);
        }
        if (!r.nehmen(gut ? wert : kErsatz)) return;
        // After a fault, k counts the bytes that fitted, at least the lead byte. In E2 82 62 the
        // third byte fails at k = 2, so one U+FFFD stands for two bytes and 62 is read again as
        // "b".
        i += gut ? noetig + 1 : k;
    }
}

void utf16_dekodieren(std::span<const std::uint8_t> b, bool klein, Reiniger& r) {
    const auto einheit = [&](std::size_t j) -> char32_t {
        const std::uint8_t x = b[2 * j], y = b[2 * j + 1];
        return klein ? static_cast<char32_t>(x | (y << 8)) : static_cast<char32_t>((x << 8) | y);
    };
    // Whole units only: an odd last byte is left out.
    const std::size_t n = b.size() / 2;
    for (std::size_t j = 0; j < n; ++j) {
        const char32_t u = einheit(j);
        char32_t c = u;
        if (u >= 0xD800 && u <= 0xDBFF) {
            if (j + 1 < n) {
                const char32_t v = einheit(j + 1);
                if (v >= 0xDC00 && v <= 0xDFFF) {
                    // D83D DE00 gives 10000 + (3D << 10) + 200 = 1F600 in hexadecimal.
                    c = 0x10000 + ((u - 0xD800) << 10) + (v - 0xDC00);
                    ++j;
                } else {
                    // j stays put, so the unit after a lone high surrogate is still decoded by
                    // itself.
                    c = kErsatz;
                }
            } else {
                c = kErsatz;
            }
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            c = kErsatz;
        }
        if (!r.nehmen(c)) return;
    }
}

}  // namespace

Officeergebnis<Klartext> text_encoding_detect(std::vector<std::uint8_t> bytes,
                                              const Paketgrenzen& grenzen) {
    if (bytes.size() > grenzen.max_datei_bytes)
        return std::unexpected(datei_zu_gross(bytes.size(), grenzen.max_datei_bytes));
    const std::span<const std::uint8_t> b(bytes);
    Reiniger r(grenzen.max_text_bytes, bytes.size());
    if (b.size() >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) {
        utf8_dekodieren(b.subspan(3), r);
        return std::move(r).fertig("UTF-8");
    }
    // Must come before the search for zero bytes, since plain Latin letters in UTF-16 have a zero
    // in every unit.
    if (b.size() >= 2 && ((b[0] == 0xFF && b[1] == 0xFE) || (b[0] == 0xFE && b[1] == 0xFF))) {
        utf16_dekodieren(b.subspan(2), b[0] == 0xFF, r);
        return std::move(r).fertig("UTF-16");
    }
    // A zero byte past this head does not refuse the file; the Reiniger drops it and notes it as
    // unreadable.
    const auto kopf = std::min<std::size_t>(b.size(), 8192);
    if (std::find(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(kopf), 0) !=
        b.begin() + static_cast<std::ptrdiff_t>(kopf))
        return std::unexpected(
            Officefehler::ungueltig("sie enthält Null-Bytes und ist damit keine Textdatei"));
    const std::string_view text(reinterpret_cast<const char*>(b.data()), b.size());
    if (platform::utf8_gueltig(text)) {
        utf8_dekodieren(b, r);
        return std::move(r).fertig("UTF-8");
    }
    for (const std::uint8_t c : b) {
        // Outside 80 to 9F the byte is already the code point: FC is ü, while 80 looks up entry 0,
        // the euro sign.
        const char32_t z = c >= 0x80 && c <= 0x9F ? kCp1252[c - 0x80] : static_cast<char32_t>(c);
        if (!r.nehmen(z)) break;
    }
    return std::move(r).fertig("Windows-1252");
}

}  // namespace kelvo::dokument
