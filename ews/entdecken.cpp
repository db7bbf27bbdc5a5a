/*
 * Reduces the given address to its host, posts a request for the main address to that host's
 * Autodiscover path and passes a 200 answer to the delegate reader. Every check returns early with
 * its text, so nothing is sent for an unusable address.
 */
#include "ews/entdecken.hpp"

#include <fmt/format.h>

#include "core/docs.hpp"

namespace kelvo::ews {

std::string ews_autodiscover_body(std::string_view hauptadresse) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><Autodiscover "
           "xmlns=\"http://schemas.microsoft.com/exchange/autodiscover/outlook/requestschema/"
           "2006\">"
           "<Request><EMailAddress>" +
           core::xml_maskieren(hauptadresse) +
           "</EMailAddress><AcceptableResponseSchema>http://schemas.microsoft.com/exchange/"
           "autodiscover/outlook/responseschema/2006a</AcceptableResponseSchema></Request>"
           "</Autodiscover>";
}

std::expected<std::vector<Vertretungspostfach>, std::string> ews_autodiscover(
    std::string_view serveradresse, std::string_view hauptadresse, std::string_view benutzer,
    std::string_view kennwort) {
    // The comparison is case-sensitive, and it comes first because the request carries the
    // password.
    if (!serveradresse.starts_with("https://"))
        return std::unexpected("Keine https-Adresse: " + std::string(serveradresse));
    std::string_view host = serveradresse.substr(8);
    // Without a slash, find gives npos and the whole rest stays; a port is kept as part of the
    // host.
    host = host.substr(0, host.find('/'));
    if (host.empty()) return std::unexpected(std::string("Es fehlt der Servername."));
    const EwsTransport t("https://" + std::string(host) + "/autodiscover/autodiscover.xml",
                         std::string(benutzer), std::string(kennwort), ews_http_klient());
    auto r = t.ews_transport_senden(ews_autodiscover_body(hauptadresse));
    if (!r) return std::unexpected(ews_transportfehler_text(r.error()));
    if (r->status != 200)
        return std::unexpected(fmt::format("Autodiscover antwortet mit {}.", r->status));
    // An unreadable body ends as an empty list, not as a failure.
    return alternative_postfaecher_lesen(r->text);
}

}  // namespace kelvo::ews
