#include "app/mail/mailzeile.hpp"

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <vector>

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

// vorschau_kuerzen into `zusammen`. Only the first `max` characters and whether more follow
// decide the result, so the walk stops one character after them.
void vorschau_bilden(std::string& zusammen, std::string_view text, std::size_t max) {
    zusammen.clear();
    std::size_t pos = 0;
    std::size_t zeichen = 0;
    bool luecke = false;
    // ASCII that is no white space: most of a preview is, taken a run at a time.
    const auto schlicht = [](char b) {
        const auto u = static_cast<unsigned char>(b);
        return u < 0x80 && u != ' ' && (u < 0x09 || u > 0x0d);
    };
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
            ++zeichen;
        }
        luecke = false;
        ++zeichen;
        // The characters after it count as the loop would count them, one by one.
        if (c < 0x80)
            while (pos < text.size() && zeichen <= max && schlicht(text[pos])) {
                ++pos;
                ++zeichen;
            }
        zusammen.append(text.substr(anfang, pos - anfang));
    }
    if (zeichen <= max) return;
    std::string_view anfang = core::utf8::zeichen_anfang(zusammen, max);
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
    std::size_t pos = 0;
    int woerter = 0;
    while (pos < label.size() && woerter < 2) {
        // Skip the white space before the word.
        std::size_t vor = pos;
        if (platform::ist_leerraum(core::utf8::naechstes(label, vor))) {
            pos = vor;
            continue;
        }
        ++woerter;
        bool genommen = false;
        while (pos < label.size()) {
            std::size_t nach = pos;
            const char32_t c = core::utf8::naechstes(label, nach);
            if (platform::ist_leerraum(c)) break;
            pos = nach;
            if (!genommen && core::ist_wortzeichen(c)) {
                aus += gross(c);
                genommen = true;
            }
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
