#include "standards/mail/umschlag.hpp"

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
    const auto fehler = [](const char* text) { return std::unexpected(core::BackendError::other(text)); };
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

    const auto ende = roh.find("\r\n\r\n");
    if (ende == std::string_view::npos) return fehler("MIME-Kopf ist nicht abgeschlossen.");
    const std::string_view kopf = roh.substr(0, ende);
    if (!platform::utf8_gueltig(kopf)) return fehler("MIME-Kopf unlesbar.");

    std::string bytes;
    bytes.reserve(roh.size());
    bool ueberspringen = false;
    std::size_t pos = 0;
    while (pos <= kopf.size()) {
        const auto crlf = kopf.find("\r\n", pos);
        const std::string_view zeile = kopf.substr(pos, crlf == std::string_view::npos ? std::string_view::npos : crlf - pos);
        pos = crlf == std::string_view::npos ? kopf.size() + 1 : crlf + 2;
        if (!zeile.empty() && (zeile.front() == ' ' || zeile.front() == '\t')) {
            if (!ueberspringen) bytes.append(zeile).append("\r\n");
            continue;
        }
        ueberspringen = ist_bcc(zeile);
        if (!ueberspringen) bytes.append(zeile).append("\r\n");
    }
    bytes.append("\r\n");
    bytes.append(roh.substr(ende + 4));
    return Versandumschlag{std::move(*umschlag), std::move(bytes)};
}

}  // namespace kelvo::mail
