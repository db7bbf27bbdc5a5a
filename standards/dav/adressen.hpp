// Address rules of the DAV client: every reference a server sends is resolved against the
// address it came from and followed only on the configured server.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/backend.hpp"
#include "core/url.hpp"

namespace kelvo::dav {

struct DavZugang;

// Other "Ungültige DAV-Adresse." for anything but an absolute http(s) URL.
[[nodiscard]] core::BackendResult<core::Url> dav_adresse_lesen(std::string_view text);

// The reference resolved against `basis`; it must stay on the origin of the access's configured
// address, without user info or fragment (the configured address decides, never the base).
[[nodiscard]] core::BackendResult<core::Url> dav_verweis_aufloesen(const DavZugang& zugang,
                                                                   const core::Url& basis,
                                                                   std::string_view verweis);

// The entry lies inside the collection: same origin, its path begins with the collection's
// path and differs from it.
[[nodiscard]] core::BackendResult<void> dav_gleicher_ursprung(const DavZugang& zugang,
                                                              const core::Url& eintrag,
                                                              const core::Url& sammlung);

// One <d:href> element per address.
[[nodiscard]] std::string dav_verweise_als_xml(const std::vector<core::Url>& adressen);

}  // namespace kelvo::dav
