#pragma once

// What the chat and the settings page read of the Kel-Server link: the chat's `kelServer`
// member for one conversation, the status record, and connecting with an access key (which
// answers the status record too).

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "auth/kel_server.hpp"
#include "mitarbeiter/kel_server/kel_server.hpp"
#include "mitarbeiter/speicher/speicher.hpp"

namespace kelvo::mitarbeiter {

// The chat's member: null without a stored link, the short shapes for an unreadable or a
// disconnected one, else the full object with the conversation's oldest open run.
[[nodiscard]] Ergebnis<nlohmann::ordered_json> kel_gespraech_laeufe_stand(std::int64_t gespraech,
                                                                          MitarbeiterDb& db);

// The status record: three keys without a link, twelve with one.
[[nodiscard]] nlohmann::ordered_json kel_status_bauen(const std::optional<Connection>& link,
                                                      bool gespeichert, std::int64_t loeschungen);
// The status of the stored link.
[[nodiscard]] Ergebnis<nlohmann::ordered_json> kel_server_status_lesen(
    const std::filesystem::path& datenordner,
    const std::shared_ptr<auth::Anmeldespeicher>& speicher);

// What connect and sign-in show for a failed /health or /me.
[[nodiscard]] std::string kel_verbindungsfehler_text(const auth::KelServerFehler& fehler);

// Connects with the entered address and key (none: the stored browser sign-in of that address,
// else the key stored for it). Stores nothing unless /health and /me both answer.
[[nodiscard]] Ergebnis<nlohmann::ordered_json> kel_server_verbinden(
    const std::filesystem::path& datenordner,
    const std::shared_ptr<auth::Anmeldespeicher>& speicher, std::string_view server,
    const std::optional<std::string>& schluessel);

// Takes a tested access over: the key (when entered) into the login store, the link into
// mitarbeiter.db, the live state reset to it; answers the status record.
[[nodiscard]] Ergebnis<nlohmann::ordered_json> kel_server_verbindung_uebernehmen(
    const std::filesystem::path& datenordner,
    const std::shared_ptr<auth::Anmeldespeicher>& speicher, const auth::KelServerZugang& zugang,
    const Connection& link, const std::optional<std::string>& schluessel);

}  // namespace kelvo::mitarbeiter
