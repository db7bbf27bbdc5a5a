// An SMTP server's reply lines as libcurl hands them on, for both kinds of
// TLS; and addresses checked before they reach the wire.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/netz/smtp_client.hpp"

using namespace kelvo::platform;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const auto art : {SmtpSicherheit::tls, SmtpSicherheit::starttls}) {
        SmtpAntworten antworten(art);
        antworten.nachricht_groesse(size * 1000);
        std::string_view rest = text;
        while (!rest.empty()) {
            const auto lf = rest.find('\n');
            const auto zeile = rest.substr(0, lf == std::string_view::npos ? rest.size() : lf + 1);
            rest.remove_prefix(zeile.size());
            // Halfway the message counts as handed over, as after DATA's 354.
            if (rest.size() < text.size() / 2) antworten.nachricht_uebergeben();
            if (!antworten.zeile(zeile)) break;
        }
        (void)antworten.nicht_angenommen();
        (void)antworten.abweisung();
        (void)antworten.abweisung_text();
        (void)antworten.groessengrenze();
        (void)antworten.zu_gross();
    }
    if (auto adresse = smtp_adresse_pruefen(text.substr(0, text.find('\n')))) {
        (void)SmtpUmschlag::neu(*adresse, {*adresse});
    }
    return 0;
}
