#pragma once

// The co-worker's seams for the user's external connections, over a loaded configuration: the
// catalogue entries that job processing appends after the built-in tools (`Angebotslage`), and
// the delegate that tells whether a connection's tool only reads (`Anbindungslesend`).

#include <filesystem>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/anbindungen/datensaetze.hpp"
#include "mitarbeiter/speicher/speicher.hpp"
#include "mitarbeiter/werkzeuge/verteilerkontext.hpp"
#include "mitarbeiter/werkzeuge/werkzeugklassen.hpp"
#include "mitarbeiter/werkzeuge/werkzeugregister.hpp"

namespace kelvo::mitarbeiter {

[[nodiscard]] std::vector<Werkzeugdefinition> anbindungsdefinitionen(const app::Konfiguration& k);
// The connections whose tool descriptions the catalogue offers in the server's words: an MCP
// server's descriptions and schemas are written by whoever runs it, so a request offering one
// carries outside text. One label per active MCP connection with an active tool.
[[nodiscard]] std::vector<std::string> anbindungsbeschreibungen_von_aussen(
    const app::Konfiguration& k);
// True only for an active tool of an active connection whose `wirkung` is `lesen`; the
// delegate keeps its own copy of the configuration.
[[nodiscard]] Anbindungslesend anbindung_lesend_pruefer(app::Konfiguration k);

// The checks of job processing read anbindungen.json afresh on every call, so a change in the
// settings applies to the next tool call.
[[nodiscard]] Ergebnis<nlohmann::json> anbindung_argumente_pruefen(
    const std::filesystem::path& datenordner, std::string_view name,
    const nlohmann::json& argumente);
// A missing or broken configuration, an unknown or switched-off tool and every writing tool
// answer false: they take the approval road.
[[nodiscard]] bool anbindung_werkzeug_ist_lesend(const std::filesystem::path& datenordner,
                                                 std::string_view name);
// The router's three connection delegates: a tool call through the runtime's one entry,
// `anbindungen.liste` and the definitions that `agent.read_skill` sees, each over the
// configuration stored now.
void anbindungsdelegaten_setzen(Werkzeugdelegaten& d);
// {aktiv, art, kennung, name} per connection, in the list's order.
[[nodiscard]] nlohmann::json anbindungen_uebersicht(const std::vector<app::Verbindung>& liste);

}  // namespace kelvo::mitarbeiter
