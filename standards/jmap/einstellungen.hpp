#pragma once

// The records of a JMAP account: its settings (stored as the account setting
// "jmap_einstellungen", read back for the connection form) and its secrets
// (kept in the credential store only), and the check of the settings.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/backend.hpp"
#include "core/json.hpp"
#include "standards/dav/dav_server.hpp"

namespace kelvo::jmap {

// "kennwort": Basic sign-in with `benutzer` and the secret; "token": the
// secret is a Bearer token.
enum class JmapAnmeldung : std::uint8_t { kennwort, token };
constexpr std::array<std::string_view, 2> json_names(JmapAnmeldung) {
    return {"kennwort", "token"};
}

struct JmapEinstellungen {
    std::string url{};  // the session resource
    std::string benutzer{};
    JmapAnmeldung anmeldung = JmapAnmeldung::kennwort;
    std::string account_id{};                     // empty: the session's primary mail account
    std::vector<std::string> erlaubte_origins{};  // further origins the session may name
    std::optional<dav::DavServer> carddav{};
    std::optional<dav::DavServer> caldav{};
    std::string name{};  // the sender's display name in From; empty: the address alone

    friend bool operator==(const JmapEinstellungen&, const JmapEinstellungen&) = default;
    static constexpr auto json_fields() {
        using E = JmapEinstellungen;
        namespace j = core::json;
        return j::record("JmapEinstellungen", j::field("url", &E::url),
                         j::field("benutzer", &E::benutzer), j::field("anmeldung", &E::anmeldung),
                         j::field("account_id", &E::account_id, j::defaulted),
                         j::field("erlaubte_origins", &E::erlaubte_origins, j::defaulted),
                         j::field("carddav", &E::carddav), j::field("caldav", &E::caldav),
                         j::field("name", &E::name, j::defaulted));
    }
};

struct JmapGeheimnisse {
    std::string zugang;  // password or access token
    std::string carddav;
    std::string caldav;

    friend bool operator==(const JmapGeheimnisse&, const JmapGeheimnisse&) = default;
    static constexpr auto json_fields() {
        using G = JmapGeheimnisse;
        namespace j = core::json;
        return j::record("JmapGeheimnisse", j::field("zugang", &G::zugang),
                         j::field("carddav", &G::carddav, j::defaulted),
                         j::field("caldav", &G::caldav, j::defaulted));
    }
};

// The checks every writer of the settings relies on, first failure wins (all Other): the
// address, the user name for password sign-in, the further origins (bare HTTPS origins), the
// DAV servers.
[[nodiscard]] core::BackendResult<void> jmap_einstellungen_pruefen(
    const JmapEinstellungen& einstellungen);

}  // namespace kelvo::jmap
