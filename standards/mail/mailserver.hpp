#pragma once

// One IMAP or SMTP server of a standard account, and the account's passwords.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/json.hpp"

namespace kelvo::mail {

// "tls": TLS from the first byte; "starttls": a plain connection upgraded
// with STARTTLS. There is no unencrypted value.
enum class Sicherheit : std::uint8_t { tls, starttls };
constexpr std::array<std::string_view, 2> json_names(Sicherheit) { return {"tls", "starttls"}; }

struct Mailserver {
    std::string host;
    std::uint16_t port = 0;
    Sicherheit sicherheit = Sicherheit::tls;
    std::string benutzer;

    friend bool operator==(const Mailserver&, const Mailserver&) = default;
    static constexpr auto json_fields() {
        using M = Mailserver;
        return core::json::record("Mailserver", core::json::field("host", &M::host),
                                  core::json::field("port", &M::port),
                                  core::json::field("sicherheit", &M::sicherheit),
                                  core::json::field("benutzer", &M::benutzer));
    }
};

// The passwords; kept in the credential store, never in tarvex.db.
struct Geheimnisse {
    std::string imap;
    std::string smtp;
    std::string carddav;
    std::string caldav;

    friend bool operator==(const Geheimnisse&, const Geheimnisse&) = default;
    static constexpr auto json_fields() {
        using G = Geheimnisse;
        return core::json::record("Geheimnisse", core::json::field("imap", &G::imap),
                                  core::json::field("smtp", &G::smtp),
                                  core::json::field("carddav", &G::carddav, core::json::defaulted),
                                  core::json::field("caldav", &G::caldav, core::json::defaulted));
    }
};

}  // namespace kelvo::mail
