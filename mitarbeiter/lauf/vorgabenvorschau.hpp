#pragma once

// The preview of a call that changes the co-worker's own standing orders,
// memory or settings: what is there now, what it becomes and where the text
// came from, so that a text a mail slipped in is seen before it steers Kel.

#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "mitarbeiter/speicher/speicher.hpp"
#include "mitarbeiter/umgebung/arbeitsumgebung.hpp"

namespace kelvo::mitarbeiter {

// Writes the source and the operation preview into the call's arguments; a
// refusal text when the entry to change is not in the conversation's reach.
[[nodiscard]] std::expected<void, std::string> vorgabenvorschau_vorbereiten(
    MitarbeiterDb& db, std::string_view werkzeug, nlohmann::json& argumente,
    const std::string& quelle);

// A setting beyond Kel's own orders asked for after outside text (`einstellung_braucht_quelle`):
// its card, or for the window's look one of its own, gets the source row.
void einstellungsvorschau_mit_quelle(std::string_view werkzeug, nlohmann::json& argumente,
                                     const std::string& quelle);

}  // namespace kelvo::mitarbeiter
