#pragma once

// Reads the Microsoft sign-in settings (auth/ms_konfiguration.hpp) once at
// start from the environment and builds the shared, read-only context with
// its HTTP client and the credential store. Nothing here talks to the network.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "auth/ms_konfiguration.hpp"
#include "platform/netz/http_client.hpp"
#include "platform/schluesselbund.hpp"

namespace kelvo::app {

// The build's application id at the Microsoft identity platform. No public
// client is registered for this build, so it is empty: set
// TARVEX_MS_CLIENT_ID to the id of the organisation's own registration.
inline constexpr std::string_view kMsClientIdVorgabe = "";

// The variable when it is set, valid UTF-8 and not blank (used untrimmed),
// else the default.
[[nodiscard]] std::optional<std::string> umgebung_oder_vorgabe(
    const char* name, std::optional<std::string_view> vorgabe);

[[nodiscard]] auth::MsEinstellungen ms_login_config();
[[nodiscard]] auth::MsEinstellungen ms_freigabe_ziel_setzen(auth::MsEinstellungen e,
                                                            std::string_view ziel);
// Request time-out 30 s, connect time-out 10 s; a default client otherwise.
[[nodiscard]] platform::HttpKlient ms_anmeldung_http();

// The shared context of the start-up sequence.
[[nodiscard]] std::shared_ptr<const auth::MsAnmeldung> ms_anmeldung_bauen(
    std::shared_ptr<platform::Schluesselbund> anmeldespeicher);
// The same with settings the caller has read.
[[nodiscard]] std::shared_ptr<const auth::MsAnmeldung> ms_anmeldung_bauen(
    std::shared_ptr<platform::Schluesselbund> anmeldespeicher, auth::MsEinstellungen einstellungen);

}  // namespace kelvo::app
