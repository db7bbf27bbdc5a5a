/*
 * Parses, resolves and compares addresses for the DAV client and writes them out as XML. Failures
 * come back as error values carrying a message, and nothing here contacts a server.
 */
#include "standards/dav/adressen.hpp"

#include "core/docs.hpp"
#include "standards/dav/zugang.hpp"

namespace kelvo::dav {

core::BackendResult<core::Url> dav_adresse_lesen(std::string_view text) {
    auto url = core::Url::lesen(text);
    if (!url) return std::unexpected(core::BackendError::other("Ungültige DAV-Adresse."));
    return std::move(*url);
}

core::BackendResult<core::Url> dav_verweis_aufloesen(const DavZugang& zugang,
                                                     const core::Url& basis,
                                                     std::string_view verweis) {
    auto ziel = core::Url::lesen(verweis, basis);
    if (!ziel) return std::unexpected(core::BackendError::protocol("Ungültiger DAV-Verweis."));
    // The configured address is kept as text and parsed on each call, so a malformed one fails
    // here even though the reference itself resolved.
    const auto eigen = dav_adresse_lesen(zugang.url);
    if (!eigen) return std::unexpected(eigen.error());
    // An origin is scheme, host and port: against an https address, a written-out port 443 still
    // matches, while http or port 8443 is refused.
    if (!ziel->gleicher_ursprung(*eigen) || !ziel->benutzer().empty() ||
        !ziel->passwort().empty() || ziel->fragment()) {
        return std::unexpected(core::BackendError::other(
            "Der DAV-Dienst verweist auf einen anderen Server. Bitte dessen HTTPS-Adresse "
            "ausdrücklich in den Kontoeinstellungen eintragen."));
    }
    return std::move(*ziel);
}

// Compares the two addresses alone; the access is not consulted. Equal paths are refused because
// that would be the collection itself.
core::BackendResult<void> dav_gleicher_ursprung(const DavZugang&, const core::Url& eintrag,
                                                const core::Url& sammlung) {
    if (!eintrag.gleicher_ursprung(sammlung) || !eintrag.pfad().starts_with(sammlung.pfad()) ||
        eintrag.pfad() == sammlung.pfad()) {
        return std::unexpected(
            core::BackendError::other("Die DAV-Ressource gehört nicht zur ausgewählten Sammlung."));
    }
    return {};
}

std::string dav_verweise_als_xml(const std::vector<core::Url>& adressen) {
    std::string aus;
    for (const auto& a : adressen) {
        aus += "<d:href>";
        // A query with several parameters contains "&", which has to be escaped or the XML would
        // not be well-formed. Apostrophes are allowed as they are in element text.
        core::xml_anhaengen(aus, a.text(), {.apostroph = false});
        aus += "</d:href>";
    }
    return aus;
}

}  // namespace kelvo::dav
