// The DAV part of an adapter, discovery of its calendars or address books from the address the
// user entered (root, principal, home set or collection), the choice of one collection and the
// check that an entry belongs to the access.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/backend.hpp"
#include "core/url.hpp"
#include "standards/dav/dav_server.hpp"
#include "standards/dav/zugang.hpp"

namespace kelvo::dav {

struct DavTeil {
    std::string konto;
    std::optional<DavZugang> carddav;
    std::optional<DavZugang> caldav;
};

struct DavSammlung {
    core::Url url;  // path ends in "/"; the printed form is the collection's id
    std::string name;
};

// The CardDAV access first, then the CalDAV access; no request.
[[nodiscard]] core::BackendResult<DavTeil> dav_teil_bauen(std::string konto,
                                                          const std::optional<DavServer>& carddav,
                                                          const std::optional<DavServer>& caldav,
                                                          std::string_view carddav_passwort,
                                                          std::string_view caldav_passwort);

// At most 12 PROPFINDs; the collections sorted by address.
[[nodiscard]] core::BackendResult<std::vector<DavSammlung>> dav_erkennung(const DavZugang& zugang);

// The collection with exactly that printed address; the first one for an empty id.
[[nodiscard]] core::BackendResult<DavSammlung> dav_sammlungen_laden(const DavZugang& zugang,
                                                                    std::string_view id);

// The entry's absolute address when it lies in one of the access's collections.
[[nodiscard]] core::BackendResult<core::Url> dav_eintrag_adresse_pruefen(const DavZugang& zugang,
                                                                         std::string_view href);

// NotFound "Termin" for none.
template <class T>
[[nodiscard]] core::BackendResult<const T*> termin_oder_nicht_gefunden(const T* termin) {
    if (termin == nullptr) return std::unexpected(core::BackendError::not_found("Termin"));
    return termin;
}

// The namespace declarations of every DAV request body.
inline constexpr std::string_view kDavNamensraeume =
    R"(xmlns:d="DAV:" xmlns:a="urn:ietf:params:xml:ns:carddav" xmlns:c="urn:ietf:params:xml:ns:caldav")";

}  // namespace kelvo::dav
