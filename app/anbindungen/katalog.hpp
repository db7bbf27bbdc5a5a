#pragma once

// The co-worker's side of the connections: the catalogue entries of every switched-on tool of a
// switched-on connection, the one lookup by qualified name (former names included), the
// co-worker's call, the state of the connection behind a memory's reference, and the status of
// every connection for the model's context. All but the call and the reference state are pure
// functions of a loaded configuration; none contacts a connection.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/anbindungen/datensaetze.hpp"
#include "app/anbindungen/transport.hpp"
#include "platform/schluesselbund.hpp"

namespace kelvo::app {

inline constexpr std::string_view kNichtEingerichtet =
    "Diese Unternehmensfunktion ist nicht eingerichtet oder wurde deaktiviert.";

// A memory's reference to a tool of an external system.
struct Fachreferenz {
    std::string anbindung;  // the connection's `kennung`
    std::string werkzeug;   // the tool's `kennung` (or a former one)
};

struct Anbindungstreffer {
    const Verbindung* verbindung = nullptr;
    const Werkzeug* werkzeug = nullptr;
};

[[nodiscard]] std::string_view anbindung_art_text(Art art);

// Catalogue entries {"beschreibung","name","schema"}.
[[nodiscard]] std::vector<nlohmann::json> anbindung_werkzeugdefinitionen(const Verbindung& v);
[[nodiscard]] std::vector<nlohmann::json> anbindungen_werkzeugdefinitionen_sammeln(
    const Konfiguration& k);
[[nodiscard]] std::expected<Anbindungstreffer, std::string> anbindung_werkzeug_finden(
    const Konfiguration& k, std::string_view name);

// The co-worker's call: loads the configuration afresh, finds the tool, reads its key when the
// connection names a key header and calls it with the stamped arguments.
[[nodiscard]] std::expected<nlohmann::json, std::string> anbindung_aufruf_ausfuehren(
    platform::Schluesselbund& bund, const std::filesystem::path& datenordner, std::string_view name,
    const nlohmann::json& argumente, const Transportgrenzen& grenzen = {});
[[nodiscard]] std::expected<std::string, std::string> referenz_anbindungsstand(
    const std::filesystem::path& datenordner, const Fachreferenz& referenz);

// Status for the model ("connectionAvailability") and for `anbindungen.liste`.
[[nodiscard]] std::vector<std::string> anbindung_aktive_werkzeugnamen(const Verbindung& v);
[[nodiscard]] nlohmann::json anbindung_werkzeugstatus(const Verbindung& v, const Werkzeug& w);
[[nodiscard]] nlohmann::json anbindung_stand_eintrag(const Verbindung& v);
[[nodiscard]] nlohmann::json anbindungen_stand_kontext(const Konfiguration& k);
[[nodiscard]] nlohmann::json anbindungen_stand_mit_werkzeugen(const Konfiguration& k);

}  // namespace kelvo::app
