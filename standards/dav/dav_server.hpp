// The settings of one CalDAV or CardDAV server of an account.
#pragma once

#include <string>

#include "core/json.hpp"

namespace kelvo::dav {

struct DavServer {
    std::string url;       // the service, principal, home or collection address entered
    std::string benutzer;  // user name for HTTP authentication

    friend bool operator==(const DavServer&, const DavServer&) = default;

    // Stored in the account settings as {"url", "benutzer"}; both keys required.
    static constexpr auto json_fields() {
        return core::json::record("DavServer", core::json::field("url", &DavServer::url),
                                  core::json::field("benutzer", &DavServer::benutzer));
    }
};

}  // namespace kelvo::dav
