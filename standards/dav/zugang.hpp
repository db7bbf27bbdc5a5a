// One CalDAV or CardDAV access: the configured address, the login and its own HTTP client.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/backend.hpp"
#include "platform/netz/http_client.hpp"
#include "standards/dav/dav_server.hpp"

namespace kelvo::dav {

enum class DavArt { adressbuch, kalender };

struct DavZugang {
    std::string url;  // as entered
    std::string benutzer;
    std::string passwort;         // never empty
    platform::HttpKlient client;  // no redirects, 60 s per request, 15 s to connect
    DavArt art = DavArt::kalender;
};

// No server: no access. Auth "Für DAV fehlt das Kennwort." for an empty password; Network with
// the client's text when the client cannot be made.
[[nodiscard]] core::BackendResult<std::optional<DavZugang>> dav_zugang_bauen(
    const std::optional<DavServer>& server, std::string_view passwort, DavArt art);

}  // namespace kelvo::dav
