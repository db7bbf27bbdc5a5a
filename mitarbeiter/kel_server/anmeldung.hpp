#pragma once

// Signing the co-worker in at a Kel-Server in the browser (OAuth with PKCE and a loopback
// redirect, one sign-in at a time per process, cancellable while it waits for the browser), and
// disconnecting the link with or without forgetting its access.

#include <chrono>
#include <filesystem>
#include <memory>
#include <string_view>

#include <nlohmann/json.hpp>

#include "auth/kel_server.hpp"
#include "mitarbeiter/speicher/speicher.hpp"

namespace kelvo::mitarbeiter {

inline constexpr std::string_view kAnmeldungLaeuftBereits =
    "Es läuft bereits eine Anmeldung im Browser. Bitte dort abschließen oder hier abbrechen.";
inline constexpr std::string_view kWiderrufOhneAntwort =
    "Der Kel-Server antwortet nicht. Die Anmeldung konnte dort nicht widerrufen werden und bleibt "
    "deshalb gespeichert. Bitte später erneut entfernen.";

// The browser sign-in: answers the status record of the new "oauth" link. `zeitlimit` bounds the
// wait for the browser's redirect.
[[nodiscard]] Ergebnis<nlohmann::ordered_json> kel_server_anmelden(
    const std::filesystem::path& datenordner,
    const std::shared_ptr<auth::Anmeldespeicher>& speicher, std::string_view server,
    std::chrono::nanoseconds zeitlimit = std::chrono::seconds(300));

// Makes a waiting sign-in give up; without one it changes nothing that matters.
void kel_server_anmeldung_abbrechen();

// Switches the link off (keeping the record); with `vergessen` the browser sign-in of the server
// is revoked first and the access key removed. Answers the status record.
[[nodiscard]] Ergebnis<nlohmann::ordered_json> kel_server_trennen(
    const std::filesystem::path& datenordner,
    const std::shared_ptr<auth::Anmeldespeicher>& speicher, bool vergessen);

}  // namespace kelvo::mitarbeiter
