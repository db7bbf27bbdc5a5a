#pragma once

// Steps the calendar and contact operations share (internal to the adapter).

#include <string>
#include <string_view>

#include "core/backend.hpp"
#include "core/url.hpp"
#include "platform/zufall.hpp"
#include "standards/dav/eintrag.hpp"
#include "standards/dav/kennung.hpp"

namespace kelvo::mail::dav_schritte {

inline core::BackendError geaendert() {
    return core::BackendError::other(
        "Dieser Eintrag wurde inzwischen an anderer Stelle geändert. Bitte neu synchronisieren und "
        "die Änderung erneut prüfen.");
}

// A new resource inside a collection: a random UUID and the type's file ending.
inline core::BackendResult<core::Url> neue_adresse(const core::Url& sammlung, std::string_view endung) {
    auto uuid = platform::uuid_v4();
    if (!uuid) return std::unexpected(core::BackendError::other(uuid.error().text()));
    auto url = core::Url::lesen(*uuid + std::string(endung), sammlung);
    if (!url) return std::unexpected(core::BackendError::other("Ungültige DAV-Adresse."));
    return std::move(*url);
}

// The stored text, when the server still holds the version the id was made from.
inline core::BackendResult<std::string> unveraendert_holen(const dav::DavZugang& zugang,
                                                          const core::Url& adresse,
                                                          const dav::Kennung& kennung) {
    auto antwort = dav::dav_ressource_holen(zugang, adresse);
    if (!antwort) return std::unexpected(antwort.error());
    if (!antwort->etag || *antwort->etag != kennung.etag) return std::unexpected(geaendert());
    return std::move(antwort->text);
}

}  // namespace kelvo::mail::dav_schritte
