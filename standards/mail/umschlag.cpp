#include "standards/mail/umschlag.hpp"

#include <optional>
#include <vector>

#include "core/utf8.hpp"
#include "platform/text.hpp"
#include "platform/utf8.hpp"
#include "standards/mail/mime.hpp"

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

    // Lines end at LF with or without CR before it, as the reader takes them;
    // the header ends at the first empty one. A bare LF must not hide a Bcc
    // line inside the line before it.
    std::vector<std::string_view> zeilen;
    std::optional<std::size_t> ende;
    for (std::size_t pos = 0; pos < roh.size();) {
        const auto lf = roh.find('\n', pos);
        if (lf == std::string_view::npos) break;
        std::string_view zeile = roh.substr(pos, lf - pos);
        if (zeile.ends_with('\r')) zeile.remove_suffix(1);
        pos = lf + 1;
        if (zeile.empty()) {
            ende = pos;
            break;
        }
        zeilen.push_back(zeile);
    }
    if (!ende) return fehler("MIME-Kopf ist nicht abgeschlossen.");
    if (!platform::utf8_gueltig(roh.substr(0, *ende))) return fehler("MIME-Kopf unlesbar.");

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
    bytes.append(roh.substr(*ende));
    return Versandumschlag{std::move(*umschlag), std::move(bytes)};
}

}  // namespace kelvo::mail
