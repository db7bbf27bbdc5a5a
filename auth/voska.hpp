#pragma once

// The retired VOSKA sign-in: its token is handed back to the old service's
// server (OAuth token revocation) and its entry removed from the login
// store. The server is asked at five starts at most; after that the entry
// goes without it. The token never appears in a text or a log.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "auth/speicher.hpp"

namespace kelvo::auth {

inline constexpr std::string_view kVoskaDienst = "Fenra Kelvo VOSKA OAuth";
inline constexpr std::string_view kVoskaBenutzer = "desktop";
inline constexpr std::string_view kVoskaClientId = "gareh-npmpf-qfkddct";
// The retired service's server; "/oauth/revoke" is appended.
inline constexpr std::string_view kVoskaServer = "https://voska.fenra.de";

inline constexpr std::string_view kWiderrufNichtVorbereitet =
    "Die Verbindung zum Widerruf ließ sich nicht vorbereiten.";
inline constexpr std::string_view kVoskaNichtEntfernt =
    "Die alte VOSKA-Anmeldung ließ sich nicht entfernen.";

enum class VoskaAusgang {
    NichtsGespeichert,     // no entry: "nothing"
    Widerrufen,            // the server answered below 500: "revoked"
    Behalten,              // not reached, not the last attempt: the entry stays
    EntferntOhneWiderruf,  // not reached in the last attempt: "removed-unrevoked"
};

// The text recorded for an outcome that ends the clean-up (none for Behalten).
[[nodiscard]] std::optional<std::string_view> voska_ausgang_text(VoskaAusgang ausgang);

// One attempt against `basis` (an https address, or plain http on
// loopback: nothing else carries the token).
[[nodiscard]] std::expected<VoskaAusgang, std::string> voska_widerrufen(Anmeldespeicher& speicher,
                                                                        std::string_view basis,
                                                                        bool letzter_versuch);

// A decimal number with an optional sign that fits in 64 bits; none else
// (the co-worker reads its other stored counters and numbers the same way).
[[nodiscard]] std::optional<std::int64_t> versuche_lesen(std::optional<std::string_view> text);

}  // namespace kelvo::auth
