#include "app/mail/mailzeile.hpp"

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <bit>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/json.hpp"
#include "core/text.hpp"
#include "core/utf8.hpp"
#include "platform/text.hpp"

namespace kelvo::app {

namespace {

// The upper-case form of one character (ß becomes SS).
std::string gross(char32_t c) {
    if (c < 0x80)
        return std::string(1,
                           c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : static_cast<char>(c));
    std::string ein;
    core::utf8::anhaengen(ein, c);
    UErrorCode status = U_ZERO_ERROR;
    UChar utf16[4];
    int32_t laenge16 = 0;
    u_strFromUTF8(utf16, 4, &laenge16, ein.data(), static_cast<int32_t>(ein.size()), &status);
    if (U_FAILURE(status)) return ein;
    UChar hoch[16];
    status = U_ZERO_ERROR;
    const int32_t laenge_hoch = u_strToUpper(hoch, 16, utf16, laenge16, "", &status);
    if (U_FAILURE(status)) return ein;
    char aus[64];
    int32_t laenge8 = 0;
    status = U_ZERO_ERROR;
    u_strToUTF8(aus, sizeof aus, &laenge8, hoch, laenge_hoch, &status);
    if (U_FAILURE(status)) return ein;
    return std::string(aus, static_cast<std::size_t>(laenge8));
}

}  // namespace

AnlassDto anlass_dto_bauen(const core::Anlass& anlass) {
    AnlassDto dto;
    if (const auto* t = std::get_if<core::anlass::Termin>(&anlass)) {
        dto.art = "termin";
        dto.start = t->start;
        dto.ende = t->ende;
        dto.ort = t->ort;
        if (t->einladung) {
            dto.einladung = std::string(store::einladungsart_text(t->einladung->art));
            dto.zusage = std::string(store::zusage_text(t->einladung->zusage));
            const bool anfrage = t->einladung->art == core::Einladungsart::anfrage ||
                                 t->einladung->art == core::Einladungsart::aktualisierung;
            dto.beantwortbar = anfrage && t->einladung->zusage != core::Zusage::organisator;
        }
        return dto;
    }
    const auto& a = std::get<core::anlass::Aufgabe>(anlass);
    dto.art = "aufgabe";
    dto.start = a.faellig;
    return dto;
}

namespace {

// ASCII that is no white space.
bool schlicht(char b) {
    const auto u = static_cast<unsigned char>(b);
    return u < 0x80 && u != ' ' && (u < 0x09 || u > 0x0d);
}

// A well-formed two-byte character from U+00C0 on (none of them is white space): most
// letters of a German text beyond ASCII.
bool zweibyte_buchstabe(std::string_view text, std::size_t pos) {
    if (pos + 1 >= text.size()) return false;
    const auto b0 = static_cast<unsigned char>(text[pos]);
    const auto b1 = static_cast<unsigned char>(text[pos + 1]);
    return b0 >= 0xC3 && b0 <= 0xDF && (b1 & 0xC0) == 0x80;
}

// The bytes of a character that starts a word and needs no decoding: 1 for schlicht ASCII,
// 2 for zweibyte_buchstabe, else 0.
std::size_t wortzeichen_laenge(std::string_view text, std::size_t pos) {
    if (schlicht(text[pos])) return 1;
    return zweibyte_buchstabe(text, pos) ? 2 : 0;
}

// The bytes from `pos` (at most 16) that are visible ASCII or a blank before one, and end with
// no blank: characters of words and the single blanks between them, one byte each. 0 where
// fewer than 17 bytes are left (the blank's neighbour is read too) or without SSE2.
std::size_t ascii_lauf([[maybe_unused]] std::string_view text, [[maybe_unused]] std::size_t pos) {
#if defined(__SSE2__)
    if (pos + 17 > text.size()) return 0;
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + pos));
    const __m128i danach = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + pos + 1));
    // As signed bytes, those from 0x80 are negative: one comparison finds visible ASCII.
    const __m128i sichtbar = _mm_cmpgt_epi8(x, _mm_set1_epi8(0x20));
    const __m128i blank = _mm_and_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8(' ')),
                                        _mm_cmpgt_epi8(danach, _mm_set1_epi8(0x20)));
    const auto gut = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(sichtbar, blank)));
    std::size_t k = gut == 0xFFFF ? 16 : static_cast<std::size_t>(std::countr_one(gut));
    // A blank is only ever last where all 16 are taken: its word's character is the next byte.
    if (k == 16 && text[pos + 15] == ' ') --k;
    return k;
#else
    return 0;
#endif
}

// vorschau_kuerzen into `zusammen`. Only the first `max` characters and whether more follow
// decide the result, so the walk stops one character after them; where the first `max` end in
// `zusammen` is noted on the way.
void vorschau_bilden(std::string& zusammen, std::string_view text, std::size_t max) {
    zusammen.clear();
    std::size_t pos = 0;
    std::size_t zeichen = 0;
    std::size_t max_ende = 0;  // the bytes of the first `max` characters of `zusammen`
    bool luecke = false;
    while (pos < text.size() && zeichen <= max) {
        const std::size_t anfang = pos;
        char32_t c = static_cast<unsigned char>(text[pos]);
        if (c < 0x80)
            ++pos;
        else
            c = core::utf8::naechstes(text, pos);
        if (platform::ist_leerraum(c)) {
            luecke = !zusammen.empty();
            continue;
        }
        if (luecke) {
            zusammen.push_back(' ');
            if (++zeichen == max) max_ende = zusammen.size();
        }
        luecke = false;
        // The bytes `zusammen` will hold once the run from `anfang` up to `bis` is appended.
        const auto bis_hier = [&](std::size_t bis) { return zusammen.size() + (bis - anfang); };
        if (++zeichen == max) max_ende = bis_hier(pos);
        // What follows goes in as one piece while the loop above would take it as it stands:
        // characters of a word, and a single blank before the next word's first character
        // (the blank the loop would put there itself). Counted as the loop counts.
        while (pos < text.size() && zeichen <= max) {
            if (auto k = ascii_lauf(text, pos)) {
                // Each character taken while at most `max` are; a blank with the one after it.
                k = std::min(k, max + 1 - zeichen);
                if (text[pos + k - 1] == ' ') ++k;
                // One byte each: the `max`th is as many bytes on as characters.
                if (zeichen < max && zeichen + k >= max) max_ende = bis_hier(pos + (max - zeichen));
                pos += k;
                zeichen += k;
                continue;
            }
            if (const auto n = wortzeichen_laenge(text, pos)) {
                pos += n;
                if (++zeichen == max) max_ende = bis_hier(pos);
                continue;
            }
            if (text[pos] != ' ' || pos + 1 >= text.size()) break;
            const auto n = wortzeichen_laenge(text, pos + 1);
            if (n == 0) break;
            if (zeichen + 1 == max) max_ende = bis_hier(pos + 1);
            if (zeichen + 2 == max) max_ende = bis_hier(pos + 1 + n);
            pos += 1 + n;
            zeichen += 2;
        }
        zusammen.append(text.substr(anfang, pos - anfang));
    }
    if (zeichen <= max) return;
    std::string_view anfang(zusammen.data(), max_ende);
    const auto blank = anfang.rfind(' ');
    if (blank != std::string_view::npos && blank > max / 2) anfang = anfang.substr(0, blank);
    zusammen.resize(anfang.size());
    zusammen += " …";
}

}  // namespace

std::string vorschau_kuerzen(std::string_view text, std::size_t max) {
    std::string zusammen;
    vorschau_bilden(zusammen, text, max);
    return zusammen;
}

std::string initialen_bilden(std::string_view label) {
    std::string aus;
    // An ASCII byte is its character; only the others are decoded.
    const auto zeichen = [&](std::size_t& pos) -> char32_t {
        const auto b = static_cast<unsigned char>(label[pos]);
        if (b < 0x80) {
            ++pos;
            return b;
        }
        return core::utf8::naechstes(label, pos);
    };
    std::size_t pos = 0;
    int woerter = 0;
    while (pos < label.size() && woerter < 2) {
        std::size_t nach = pos;
        char32_t c = zeichen(nach);
        // Skip the white space before the word.
        if (platform::ist_leerraum(c)) {
            pos = nach;
            continue;
        }
        ++woerter;
        bool genommen = false;
        // `c` is the word's character that ends at `nach`; the word ends before white space.
        for (;;) {
            pos = nach;
            if (!genommen && core::ist_wortzeichen(c)) {
                if (c < 0x80)
                    aus += static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
                else
                    aus += gross(c);
                genommen = true;
            }
            if (pos >= label.size()) break;
            c = zeichen(nach);
            if (platform::ist_leerraum(c)) break;
        }
    }
    return aus.empty() ? std::string("?") : aus;
}

MailZeileDto mailzeile_bauen(store::MessageRow row) {
    MailZeileDto z;
    z.fromLabel = row.from_name ? *row.from_name : row.from_email;
    z.initials = initialen_bilden(z.fromLabel);
    z.preview = vorschau_kuerzen(row.body_text.value_or(std::string()), 90);
    z.id = std::move(row.id);
    z.folder = std::move(row.folder);
    z.thread = std::move(row.thread);
    z.fromEmail = std::move(row.from_email);
    z.an = std::move(row.empfaenger);
    z.subject = std::move(row.subject);
    z.receivedAt = row.received_at;
    z.isRead = row.is_read;
    z.isFlagged = row.is_flagged;
    z.hasAttachments = row.has_attachments;
    z.antwort = std::string(store::antwort_text(row.antwort));
    if (row.anlass) z.anlass = anlass_dto_bauen(*row.anlass);
    z.kategorien = std::move(row.kategorien);
    return z;
}

void mailzeile_schreiben(std::string& aus, const store::Listenansicht& zeile,
                         std::string_view text) {
    // One preview buffer for the rows of a thread: no allocation a row.
    thread_local std::string vorschau;
    vorschau_bilden(vorschau, text, 90);
    const std::string_view label = zeile.from_name ? *zeile.from_name : zeile.from_email;
    core::json::detail::Writer w(aus);
    const auto text_feld = [&](std::string_view kopf, std::string_view wert) {
        w.raw(kopf);
        w.string(wert);
    };
    text_feld("{\"id\":", zeile.id);
    text_feld(",\"folder\":", zeile.folder);
    text_feld(",\"thread\":", zeile.thread);
    text_feld(",\"fromLabel\":", label);
    text_feld(",\"fromEmail\":", zeile.from_email);
    text_feld(",\"initials\":", initialen_bilden(label));
    text_feld(",\"an\":", zeile.empfaenger);
    text_feld(",\"subject\":", zeile.subject);
    text_feld(",\"preview\":", vorschau);
    w.raw(",\"receivedAt\":");
    w.integer(zeile.received_at);
    w.raw(zeile.is_read ? ",\"isRead\":true" : ",\"isRead\":false");
    w.raw(zeile.is_flagged ? ",\"isFlagged\":true" : ",\"isFlagged\":false");
    w.raw(zeile.has_attachments ? ",\"hasAttachments\":true" : ",\"hasAttachments\":false");
    text_feld(",\"antwort\":", zeile.antwort);
    w.raw(",\"anlass\":");
    if (zeile.anlass)
        core::json::detail::write(w, anlass_dto_bauen(*zeile.anlass));
    else
        w.null();
    w.raw(",\"kategorien\":");
    core::json::detail::write(w, zeile.kategorien);
    w.raw('}');
}

}  // namespace kelvo::app
