/*
 * Sends the GET, PUT and DELETE requests for one entry and turns a successful write into the
 * entry's new id. A write takes the ETag from the PUT answer or, when that has none, from a GET of
 * the same address; both pass the same strength test before an id is built. Request errors go to
 * the caller as they are, except a NotFound on delete.
 */
#include "standards/dav/eintrag.hpp"

namespace kelvo::dav {
core::BackendError keine_starke_etag() {
    return core::BackendError::protocol(
        "DAV liefert keine starke Versionskennung (ETag); der Eintrag kann nicht sicher geändert "
        "werden.");
}

bool ist_starke_etag(std::string_view etag) {
    return !etag.empty() && (etag.size() == 1 || !etag.starts_with("W/"));
}

core::BackendResult<DavAntwort> dav_ressource_holen(const DavZugang& zugang,
                                                    const core::Url& adresse,
                                                    std::optional<std::string> annehmen) {
    // Depth and ETag stay unset and the create-only flag is false, so the read carries no
    // condition.
    return dav_anfrage_ausfuehren(DavAnfrage{adresse,
                                             zugang,
                                             "GET",
                                             {},
                                             "application/xml",
                                             std::nullopt,
                                             std::nullopt,
                                             false,
                                             std::move(annehmen)});
}

core::BackendResult<Kennung> dav_eintrag_schreiben(const core::Url& adresse,
                                                   const DavZugang& zugang, std::string inhalt,
                                                   std::string inhaltstyp, const Kennung* vorher) {
    DavAnfrage a{adresse,
                 zugang,
                 "PUT",
                 std::move(inhalt),
                 std::move(inhaltstyp),
                 std::nullopt,
                 std::nullopt,
                 vorher == nullptr};
    // Exactly one condition is set: the create-only flag above without a previous id, or this ETag
    // with one.
    if (vorher != nullptr) a.if_match = vorher->etag;
    auto antwort = dav_anfrage_ausfuehren(a);
    if (!antwort) return std::unexpected(antwort.error());
    std::optional<std::string> etag = std::move(antwort->etag);
    // Without an ETag the new id could not guard the next change. A failure from here on does not
    // undo the PUT: the server has already accepted the entry, but the caller gets no id.
    if (!etag) {
        auto gelesen = dav_ressource_holen(zugang, adresse);
        if (!gelesen) return std::unexpected(gelesen.error());
        etag = std::move(gelesen->etag);
        if (!etag) return std::unexpected(keine_starke_etag());
    }
    if (!ist_starke_etag(*etag)) return std::unexpected(keine_starke_etag());
    return Kennung{adresse.text(), std::move(*etag), vorher ? vorher->rid : std::nullopt};
}

core::BackendResult<void> dav_eintrag_loeschen(const DavZugang& zugang, const core::Url& adresse,
                                               const Kennung& kennung, std::string inhaltstyp) {
    auto antwort = dav_anfrage_ausfuehren(DavAnfrage{
        adresse, zugang, "DELETE", {}, std::move(inhaltstyp), std::nullopt, kennung.etag, false});
    // Has to stand before the general error return, which would report the missing entry as a
    // failure.
    if (!antwort && antwort.error().kind == core::BackendError::Kind::NotFound) return {};
    if (!antwort) return std::unexpected(antwort.error());
    return {};
}

}  // namespace kelvo::dav
