// The one executor of every WebDAV request: Basic authorization (only where it is protected),
// redirects followed by hand for reading methods on the configured server only, fixed error
// texts per status, and answers of at most 16 MiB.
#pragma once

#include <optional>
#include <string>

#include "core/backend.hpp"
#include "core/url.hpp"
#include "standards/dav/zugang.hpp"

namespace kelvo::dav {

struct DavAnfrage {
    core::Url adresse;
    const DavZugang& zugang;
    std::string methode;     // GET, PUT, DELETE, PROPFIND, REPORT
    std::string inhalt;      // empty: no body
    std::string inhaltstyp;  // always sent
    std::optional<std::string> tiefe;
    std::optional<std::string> if_match;
    bool nur_neu = false;                      // If-None-Match: *
    std::optional<std::string> annehmen = {};  // Accept
};

struct DavAntwort {
    std::string text;                 // UTF-8
    std::optional<std::string> etag;  // raw header, weak prefix and quotes kept
};

inline constexpr std::size_t kDavAntwortGrenze = 16u * 1024 * 1024;

[[nodiscard]] core::BackendResult<DavAntwort> dav_anfrage_ausfuehren(const DavAnfrage& anfrage);

// Other: the entry changed elsewhere since its id was made (a 409 or 412, or another ETag).
[[nodiscard]] core::BackendError dav_geaendert();

}  // namespace kelvo::dav
