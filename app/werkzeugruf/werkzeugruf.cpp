#include "app/werkzeugruf/werkzeugruf.hpp"

#include <string>

#include "app/mail/mailstil.hpp"
#include "app/werkzeuge/mailwerkzeuge/mailwerkzeuge.hpp"
#include "app/werkzeugruf/familien.hpp"
#include "app/werkzeugruf/werkzeugtabelle.hpp"
#include "core/json.hpp"

namespace kelvo::app::werkzeugruf {

Werkzeugantwort zeit_eintrag(Betrieb&, const Aufrufer&, store::Store&, std::string_view,
                             const nlohmann::json& argumente, std::int64_t) {
    return zeit_umrechnen(argumente);
}

Werkzeugantwort empfaengerstil_eintrag(Betrieb&, const Aufrufer&, store::Store& store,
                                       std::string_view, const nlohmann::json& argumente,
                                       std::int64_t) {
    auto stil = mailstil_ermitteln(store, argumente);
    if (!stil) return meldung(std::move(stil.error()));
    return core::json::to_value(*stil);
}

Werkzeugantwort verwaltung_eintrag(Betrieb&, const Aufrufer&, store::Store& store,
                                   std::string_view name, const nlohmann::json& argumente,
                                   std::int64_t jetzt_ms) {
    return verwaltungswerkzeug_ausfuehren(store, name, argumente, jetzt_ms);
}

Werkzeugantwort huellen_eintrag(Betrieb&, const Aufrufer&, store::Store&, std::string_view name,
                                const nlohmann::json&, std::int64_t) {
    return std::unexpected(Werkzeugfehler::huellenwerkzeug(std::string(name)));
}

Werkzeugergebnis<nlohmann::json> werkzeugruf_ausfuehren(Betrieb& b, const Aufrufer& aufrufer,
                                                        store::Store& store, std::string_view name,
                                                        const nlohmann::json& argumente,
                                                        std::int64_t jetzt_ms) {
    const auto* karte = kern_werkzeugdefinition_finden(name);
    if (karte && karte->ausfuehrung)
        return karte->ausfuehrung(b, aufrufer, store, name, argumente, jetzt_ms);
    return meldung("„" + std::string(name) + "\" wird hier nicht bedient — siehe `weg()`.");
}

}  // namespace kelvo::app::werkzeugruf
