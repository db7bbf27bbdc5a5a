/*
 * Turns the loaded configuration into the co-worker's catalogue entries and into a delegate that
 * tells by name which connection tools only read.
 */
#include "mitarbeiter/anbindungswerkzeuge.hpp"

#include <memory>

#include "app/anbindungen/katalog.hpp"

namespace kelvo::mitarbeiter {

std::vector<Werkzeugdefinition> anbindungsdefinitionen(const app::Konfiguration& k) {
    std::vector<Werkzeugdefinition> aus;
    for (auto& d : app::anbindungen_werkzeugdefinitionen_sammeln(k))
        aus.push_back({d["name"].get<std::string>(), d["beschreibung"].get<std::string>(),
                       std::move(d["schema"])});
    return aus;
}

Anbindungslesend anbindung_lesend_pruefer(app::Konfiguration k) {
    // Copies of the delegate share this one unchanging configuration.
    auto konfiguration = std::make_shared<const app::Konfiguration>(std::move(k));
    return [konfiguration](std::string_view name) {
        const auto t = app::anbindung_werkzeug_finden(*konfiguration, name);
        // A name the lookup does not find counts as not reading.
        return t && t->werkzeug->wirkung == app::Wirkung::lesen;
    };
}

}  // namespace kelvo::mitarbeiter
