#pragma once

// The Autodiscover request of the discovery of shared mailboxes: one POST
// to the main account's server asking for the mailboxes the user may open,
// signed in as the main account, read for its delegate entries.

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "ews/backend.hpp"

namespace kelvo::ews {

// The request body for the main address.
[[nodiscard]] std::string ews_autodiscover_body(std::string_view hauptadresse);

// The delegate mailboxes the server offers, or the German failure text
// ("Keine https-Adresse: …", "Es fehlt der Servername.", the transport's
// text, "Autodiscover antwortet mit …").
[[nodiscard]] std::expected<std::vector<Vertretungspostfach>, std::string> ews_autodiscover(
    std::string_view serveradresse, std::string_view hauptadresse, std::string_view benutzer,
    std::string_view kennwort);

}  // namespace kelvo::ews
