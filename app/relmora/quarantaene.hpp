#pragma once

// The nine quarantine tools ("quarantaene.*") of the relay: connect the mailbox (portal sign-in
// or a mailbox-bound key), read the held mail page by page and release, allow, report or block
// a held message. Every tool runs under the relay link lock; an action names the connection
// number of the list it comes from and is refused before any request when that connection has
// since been replaced.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/relmora/zugang.hpp"

namespace kelvo::app {

// What a quarantine tool does; each tool's card names its own.
enum class Quarantaeneaktion : std::uint8_t {
    Keine,
    Status,
    Anmelden,
    Verbinden,
    Trennen,
    Liste,
    Freigeben,
    Erlauben,
    Spam,
    Blockieren,
};

// The refusal of a sign-in, a new connection or a disconnection from anywhere but the user's
// settings (a plugin page, an MCP client).
inline constexpr std::string_view kRelmoraNurEinstellungen =
    "Die Verbindung zu Relmora richtet nur der Nutzer in den Einstellungen ein.";

[[nodiscard]] Relmoraergebnis quarantaene_werkzeug_ausfuehren(Relmorabetrieb& r,
                                                              Quarantaeneaktion was,
                                                              const nlohmann::json& argumente);
// The settings' own road to the connection (status, sign-in, a mailbox key, disconnecting):
// only from the main window, never from a frame or another window.
[[nodiscard]] Relmoraergebnis relmora_verbindung_einstellen(Relmorabetrieb& r,
                                                            std::string_view fenster,
                                                            Quarantaeneaktion was,
                                                            const nlohmann::json& argumente);
[[nodiscard]] std::expected<std::string, std::string> quarantaene_listenpfad(
    std::uint64_t seite, const std::optional<std::string>& adresse);
[[nodiscard]] std::expected<void, std::string> postfachauswahl_pruefen(
    const nlohmann::json& antwort, const std::optional<std::string>& gefragt);

}  // namespace kelvo::app
