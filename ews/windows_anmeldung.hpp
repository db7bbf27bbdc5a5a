#pragma once

// Signing in without a stored password: one POST to the EWS endpoint that
// answers the server's Negotiate challenge with the user's Kerberos ticket
// (GSS-API through libcurl). Never NTLM, never a delegated ticket, https
// only, no redirect, and only to the endpoint's own host; every status,
// 401 included, is handed back for the caller to judge.

#include <string_view>

#include "ews/transport.hpp"
#include "platform/netz/http_client.hpp"

namespace kelvo::ews {

[[nodiscard]] EwsTransportErgebnis<EwsAntwort> ews_windows_login_post(
    const platform::HttpKlient& http, std::string_view endpunkt, std::string_view umschlag);

}  // namespace kelvo::ews
