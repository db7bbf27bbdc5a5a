// Reading, writing and deleting single entries: a change only under the stored ETag, a new
// entry only where none exists, and after every write a strong ETag or a failure.
#pragma once

#include <optional>
#include <string_view>

#include "core/backend.hpp"
#include "core/url.hpp"
#include "standards/dav/anfrage.hpp"
#include "standards/dav/kennung.hpp"

namespace kelvo::dav {

// Not empty, and one character long or not beginning with "W/".
[[nodiscard]] bool ist_starke_etag(std::string_view etag);

// Protocol: the server gave no strong ETag, so the entry cannot be changed safely.
[[nodiscard]] core::BackendError keine_starke_etag();

// `annehmen`: the form asked for (Accept), where the server offers more than one.
[[nodiscard]] core::BackendResult<DavAntwort> dav_ressource_holen(
    const DavZugang& zugang, const core::Url& adresse,
    std::optional<std::string> annehmen = std::nullopt);

// PUT with If-Match of the previous id's ETag, or If-None-Match: * for a new entry; the new id
// keeps the previous id's rid.
[[nodiscard]] core::BackendResult<Kennung> dav_eintrag_schreiben(const core::Url& adresse,
                                                                 const DavZugang& zugang,
                                                                 std::string inhalt,
                                                                 std::string inhaltstyp,
                                                                 const Kennung* vorher);

// DELETE with If-Match of the id's ETag; "text/calendar" or "text/vcard". The caller has checked
// the address against the access's collections, so a 404 means the entry is already gone:
// success.
[[nodiscard]] core::BackendResult<void> dav_eintrag_loeschen(const DavZugang& zugang,
                                                             const core::Url& adresse,
                                                             const Kennung& kennung,
                                                             std::string inhaltstyp);

}  // namespace kelvo::dav
