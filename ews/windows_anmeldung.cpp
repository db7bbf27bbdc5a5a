/*
 * Checks the address and the envelope size first, so a bad call fails before a request is built,
 * then posts the envelope through the given client. Refusals made here are marked as not sent; an
 * error from the client is translated by ews_http_fehler instead.
 */
#include "ews/windows_anmeldung.hpp"

#include <cstdint>

#include "core/url.hpp"
#include "core/utf8.hpp"

namespace kelvo::ews {

EwsTransportErgebnis<EwsAntwort> ews_windows_login_post(const platform::HttpKlient& http,
                                                        std::string_view endpunkt,
                                                        std::string_view umschlag) {
    using Art = EwsTransportFehler::Art;
    auto url = core::Url::pruefen(endpunkt);
    if (!url && url.error() == core::UrlFehler::KeineUrl)
        return std::unexpected(
            EwsTransportFehler{Art::NichtErreichbar, "Die Adresse ist keine URL.", true});
    // Other parse errors than KeineUrl end here too. The test of !url must stay first, because the
    // later ones read the parsed address.
    if (!url || url->schema() != "https" || !url->benutzer().empty() || !url->passwort().empty())
        return std::unexpected(EwsTransportFehler{
            Art::KeineAnmeldung,
            "Windows-Anmeldung erfordert HTTPS ohne Zugangsdaten in der Adresse.", true});
    if (url->host().empty())
        return std::unexpected(EwsTransportFehler{Art::NichtErreichbar, "Server fehlt.", true});
    if (umschlag.size() >= (std::uint64_t{1} << 32))
        return std::unexpected(EwsTransportFehler{Art::NichtErreichbar, "Anfrage zu groß.", true});

    platform::HttpAnfrage a;
    a.methode = "POST";
    // A fragment never goes to the server.
    a.url = url->text();
    if (auto p = a.url.find('#'); p != std::string::npos) a.url.resize(p);
    a.kopfzeilen = {{"Content-Type", "text/xml; charset=utf-8"}};
    a.body = std::string(umschlag);
    a.zeitlimit = kEwsGesamtfrist;
    a.max_antwort_bytes = kEwsAntwortGrenze;
    a.anmeldung = platform::HttpAnmeldung{platform::HttpAnmeldung::Art::Negotiate, {}, {}};
    auto r = http.senden(a);
    if (!r) return std::unexpected(ews_http_fehler(r.error()));
    // Any status counts as success. The body is repaired to valid UTF-8, so the XML reader never
    // meets broken bytes.
    return EwsAntwort{static_cast<std::uint16_t>(r->status), core::utf8::reparieren(r->body)};
}

}  // namespace kelvo::ews
