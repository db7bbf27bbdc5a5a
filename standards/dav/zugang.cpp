/*
 * Turns a configured server, a password and a kind into a ready access with its own HTTP client,
 * or into an error.
 */
#include "standards/dav/zugang.hpp"

namespace kelvo::dav {

core::BackendResult<std::optional<DavZugang>> dav_zugang_bauen(
    const std::optional<DavServer>& server, std::string_view passwort, DavArt art) {
    // This is success without an access, and it precedes the password check, so an unconfigured
    // server needs no password.
    if (!server) return std::optional<DavZugang>{};
    if (passwort.empty())
        return std::unexpected(core::BackendError::auth("Für DAV fehlt das Kennwort."));
    platform::HttpOptionen optionen;
    optionen.verbindungs_zeitlimit = std::chrono::seconds(15);
    optionen.gesamt_zeitlimit = std::chrono::seconds(60);
    optionen.weiterleitungen_folgen = false;
    // 16 MiB, or 16'777'216 bytes.
    optionen.max_antwort_bytes = 16u * 1024 * 1024;
    auto client = platform::HttpKlient::neu(optionen);
    if (!client) return std::unexpected(core::BackendError::network(client.error().text()));
    return std::optional<DavZugang>(
        DavZugang{server->url, server->benutzer, std::string(passwort), std::move(*client), art});
}

}  // namespace kelvo::dav
