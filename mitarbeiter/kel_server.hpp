#pragma once

// The co-worker's link to a Kel-Server: the stored link record `Connection` (the meta row
// "kelServer" of mitarbeiter.db) and the access built for it, kept in a process-wide cache so
// that one OAuth access token serves many requests. Failures are texts, ready to be shown.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "auth/kel_server.hpp"
#include "core/json.hpp"
#include "mitarbeiter/speicher.hpp"

namespace kelvo::mitarbeiter {

inline constexpr std::string_view kKelVerbindungUnlesbar =
    "Die gespeicherte Kel-Server-Verbindung ist unlesbar. Bitte in den Einstellungen neu "
    "verbinden.";

// The stored link; `method` "oauth" signs in with OAuth, anything else uses the access key.
struct Connection {
    std::string server;
    bool connected = false;
    std::string userId;
    std::string name;
    std::string role;
    std::string version;
    std::string method;

    static constexpr auto json_fields() {
        namespace j = core::json;
        return j::record("Connection", j::field("server", &Connection::server),
                         j::field("connected", &Connection::connected),
                         j::field("userId", &Connection::userId, j::defaulted),
                         j::field("name", &Connection::name, j::defaulted),
                         j::field("role", &Connection::role, j::defaulted),
                         j::field("version", &Connection::version, j::defaulted),
                         j::field("method", &Connection::method, j::defaulted));
    }
    friend bool operator==(const Connection&, const Connection&) = default;
};

// Writes the whole record (all seven keys, compact) as the meta row "kelServer".
[[nodiscard]] Ergebnis<void> kel_server_verbindung_speichern(MitarbeiterDb& db,
                                                             const Connection& link);
// None while no link is stored.
[[nodiscard]] Ergebnis<std::optional<Connection>> kel_server_verbindung_lesen(MitarbeiterDb& db);

// The text for a link whose secret is not stored.
[[nodiscard]] std::string kel_server_zugang_fehlt_text(const Connection& link);

// The access for the stored link: the cached one when it names the same server byte for
// byte, else one built from the login store (and cached); none when nothing is stored for the
// link's method. The `connected` flag is the caller's business.
[[nodiscard]] Ergebnis<std::optional<auth::KelServerZugang>> kel_server_zugang_laden(
    const Connection& link, const std::shared_ptr<auth::Anmeldespeicher>& speicher);

// Empties the cached access (disconnecting, a link that is gone).
void kel_server_zugang_vergessen();

}  // namespace kelvo::mitarbeiter
