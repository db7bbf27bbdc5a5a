#pragma once

// Stored sign-ins: a sign-in record kept in the credential store under a key,
// written as a small JSON text that is cut into numbered pieces when it is
// too long for one entry. Two generations alternate, so a rewrite that stops
// half-way leaves the previous sign-in readable; the older formats
// (`tarvex/1`, plain JSON) and the older service name "TARVEX" are still read.
//
// Entries of key K under service S: K holds the head "tarvex/2 <g> <n>\n"
// followed by piece 0, K#g#i piece i of generation g (a or b). Every load,
// store and removal holds one process-wide lock from start to end.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "auth/anmeldefehler.hpp"
#include "platform/schluesselbund.hpp"

namespace kelvo::auth {

// The service under which the stored sign-ins live.
inline constexpr std::string_view kAnmeldeDienst = "Fenra Kelvo";
// The service name of older versions, still read and moved on first load.
inline constexpr std::string_view kAlterAnmeldeDienst = "TARVEX";

// The login store: one secret per (service, user name).
using Anmeldespeicher = platform::Schluesselbund;

// A sign-in. Only `refresh_token` is stored; the key is `name`.
struct Anmeldung {
    std::string name{};
    std::string access_token{};
    std::string refresh_token{};
    std::int64_t ablauf_ms = 0;

    friend bool operator==(const Anmeldung&, const Anmeldung&) = default;
};

// The handle of the stored sign-ins.
struct Anmeldeablage {
    std::string dienst{kAnmeldeDienst};
    std::shared_ptr<Anmeldespeicher> speicher;
};

// The credential store's three operations with its failures as sign-in errors.
[[nodiscard]] std::expected<std::optional<std::string>, Anmeldefehler> anmeldespeicher_lesen(
    Anmeldespeicher& speicher, std::string_view dienst, std::string_view benutzer);
[[nodiscard]] std::expected<void, Anmeldefehler> anmeldespeicher_schreiben(
    Anmeldespeicher& speicher, std::string_view dienst, std::string_view benutzer,
    std::string_view geheimnis);
[[nodiscard]] std::expected<void, Anmeldefehler> anmeldespeicher_entfernen(
    Anmeldespeicher& speicher, std::string_view dienst, std::string_view benutzer);

// The sign-in stored under the key, with `name` = key, no access token and
// expiry 0; none when nothing is stored. May move a sign-in from "TARVEX".
[[nodiscard]] std::expected<std::optional<Anmeldung>, Anmeldefehler> abgelegte_anmeldung_laden(
    const Anmeldeablage& ablage, std::string_view schluessel);

// Stores the record's refresh token under its `name`, replacing what was there.
[[nodiscard]] std::expected<void, Anmeldefehler> anmeldung_ablegen(const Anmeldeablage& ablage,
                                                                   const Anmeldung& anmeldung);

// Removes every entry the key can have (also under "TARVEX" for our own
// service); the last failure met, after trying them all.
[[nodiscard]] std::expected<void, Anmeldefehler> abgelegte_anmeldung_entfernen(
    const Anmeldeablage& ablage, std::string_view schluessel);

}  // namespace kelvo::auth
