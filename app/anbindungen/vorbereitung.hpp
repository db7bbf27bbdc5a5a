#pragma once

// A connection tool call is prepared long before it goes out: its arguments are checked and
// stamped with the fingerprint of the connection they were prepared for, so that a call is
// carried out only against that state. Here also the two interpreters of a tool's
// configuration: the REST body template and the source mapping of an answer.

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/anbindungen/datensaetze.hpp"

namespace kelvo::app {

inline constexpr std::string_view kStandschluessel = "_kelvoAnbindungStand";

[[nodiscard]] std::expected<void, std::string> anbindung_argumente_vorbereiten(
    const Verbindung& verbindung, const Werkzeug& werkzeug, nlohmann::json& argumente);
// SHA-256 of the connection's compact form, 64 lower-case hexadecimal digits.
[[nodiscard]] std::string anbindung_stand_berechnen(const Verbindung& verbindung);
[[nodiscard]] std::expected<nlohmann::json, std::string> anfragevorlage_fuellen(
    const nlohmann::json& vorlage, const nlohmann::json& argumente);
[[nodiscard]] std::vector<nlohmann::json> quellen_auslesen(const nlohmann::json& inhalt,
                                                           const std::optional<Quellen>& quellen);
[[nodiscard]] std::optional<nlohmann::json> quelle_abbilden(const nlohmann::json& element,
                                                            const Quellen& quellen);
// RFC 6901: the value a JSON Pointer names, or none; "" names the whole value.
[[nodiscard]] const nlohmann::json* json_zeiger_finden(const nlohmann::json& wert,
                                                       std::string_view zeiger);

}  // namespace kelvo::app
