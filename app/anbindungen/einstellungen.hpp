#pragma once

// The use cases of the settings page's connection commands: list, save (with the key), remove,
// discover and probe. Saving and removing hold one process-wide lock from loading to the last
// write; a holder that ended abnormally leaves it unusable. Nothing is kept between calls.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/anbindungen/datensaetze.hpp"
#include "app/anbindungen/transport.hpp"
#include "platform/schluesselbund.hpp"

namespace kelvo::app {

// The services the commands work on.
struct Anbindungsumgebung {
    platform::Schluesselbund& bund;
    std::filesystem::path datenordner;
    Transportgrenzen grenzen{};
};

// {"verbindungen":[{"hatSchluessel":…,"verbindung":{…}}, …]}
[[nodiscard]] std::expected<nlohmann::json, std::string> anbindungen_stand(
    const Anbindungsumgebung& u);
// Asked with the connections before and after a save; its error refuses the save.
using Anbindungspruefung =
    std::function<std::expected<void, std::string>(const Konfiguration&, const Konfiguration&)>;
// `jetzt_ms` is the revision of a connection saved for the first time (0 when the clock
// stands before 1970).
[[nodiscard]] std::expected<void, std::string> anbindung_speichern(
    const Anbindungsumgebung& u, Verbindung verbindung,
    const std::optional<std::string>& schluessel, bool schluessel_loeschen, std::int64_t jetzt_ms,
    const Anbindungspruefung& pruefen = {});
[[nodiscard]] std::expected<void, std::string> anbindung_entfernen(const Anbindungsumgebung& u,
                                                                   std::string_view kennung);
// {"werkzeuge":[…]}; nothing is saved.
[[nodiscard]] std::expected<nlohmann::json, std::string> anbindung_entdecken(
    const Anbindungsumgebung& u, std::string_view kennung);
// One run of a saved reading tool with test arguments.
[[nodiscard]] std::expected<nlohmann::json, std::string> anbindung_pruefen(
    const Anbindungsumgebung& u, std::string_view kennung, std::string_view werkzeug,
    nlohmann::json argumente);

}  // namespace kelvo::app
