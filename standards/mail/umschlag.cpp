#include "standards/mail/umschlag.hpp"

#include <vector>

#include "core/utf8.hpp"
#include "platform/text.hpp"
#include "platform/utf8.hpp"
#include "standards/mail/mime.hpp"
#include "standards/mail/mime_teile.hpp"

namespace kelvo::mail {

namespace {

bool ist_bcc(std::string_view zeile) {
    const auto doppelpunkt = zeile.find(':');
    if (doppelpunkt == std::string_view::npos) return false;
    // The reader allows blanks before the colon; so must the filter.
    std::string_view feld = zeile.substr(0, doppelpunkt);
    while (!feld.empty() && (feld.back() == ' ' || feld.back() == '\t')) feld.remove_suffix(1);
    const std::string name = platform::klein_ascii(feld);
    return name == "bcc" || name == "resent-bcc";
}

}  // namespace

core::BackendResult<Versandumschlag> versandumschlag_aus_mime(std::string_view roh) {
    const auto fehler = [](const char* text) {
        return std::unexpected(core::BackendError::other(text));
    };
    auto k = kopfadressen_aus_mime(roh);
    if (!k) return std::unexpected(k.error());
    if (k->von.empty()) return fehler("Absender fehlt.");
    std::vector<std::string> empfaenger;
    for (const auto* liste : {&k->an, &k->kopie, &k->blind}) {
        for (const auto& a : *liste) {
            auto geprueft = platform::smtp_adresse_pruefen(a.email);
            if (!geprueft) return fehler("Ungültige Empfängeradresse.");
            empfaenger.push_back(std::move(*geprueft));
        }
    }
    auto absender = platform::smtp_adresse_pruefen(k->von.front().email);
    if (!absender) return fehler("Ungültiger Absender.");
    auto umschlag = platform::SmtpUmschlag::neu(std::move(*absender), std::move(empfaenger));
    if (!umschlag) return fehler("Empfänger fehlt.");

    // The header ends where the reader ends it; its lines end at LF with or without CR before
    // it, as the reader takes them. A bare LF must not hide a Bcc line inside the line before
    // it, and a line the reader takes as body text must reach the recipients as body.
    const auto ende = mimeteile::kopfende(roh);
    if (!ende) return fehler("MIME-Kopf ist nicht abgeschlossen.");
    const std::string_view kopf = roh.substr(0, ende->kopf);
    if (!platform::utf8_gueltig(kopf)) return fehler("MIME-Kopf unlesbar.");
    std::vector<std::string_view> zeilen;
    for (std::size_t pos = 0; pos < kopf.size();) {
        const auto lf = kopf.find('\n', pos);
        std::string_view zeile = kopf.substr(pos, lf - pos);
        if (zeile.ends_with('\r')) zeile.remove_suffix(1);
        zeilen.push_back(zeile);
        pos = lf + 1;
    }

    std::string bytes;
    bytes.reserve(roh.size() + zeilen.size());
    bool ueberspringen = false;
    for (std::size_t i = 0; i < zeilen.size(); ++i) {
        const auto zeile = zeilen[i];
        const bool eingerueckt = zeile.front() == ' ' || zeile.front() == '\t';
        // The reader takes a first line indented by mistake as the field it reads as.
        if (i == 0 && eingerueckt) {
            ueberspringen = ist_bcc(core::utf8::trimmen_anfang(zeile));
        } else if (!eingerueckt) {
            ueberspringen = ist_bcc(zeile);
        }
        if (!ueberspringen) bytes.append(zeile).append("\r\n");
    }
    bytes.append("\r\n");
    bytes.append(roh.substr(ende->koerper));
    return Versandumschlag{std::move(*umschlag), std::move(bytes)};
}

}  // namespace kelvo::mail
