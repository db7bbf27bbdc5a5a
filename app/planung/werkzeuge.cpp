#include "app/planung/werkzeuge.hpp"

#include <utility>

#include "app/planung/abonnements.hpp"
#include "app/planung/kalender.hpp"
#include "app/planung/kalenderfreigaben.hpp"
#include "app/planung/termine.hpp"
#include "app/planung/verschieben.hpp"
#include "auth/ms_konfiguration.hpp"

namespace kelvo::app {

namespace {

using Rumpf = Werkzeugergebnis (*)(const nlohmann::json&, const Planungsumgebung&);

Werkzeugergebnis kalender_auflisten(const nlohmann::json&, const Planungsumgebung& u) {
    return planning_kalender_auflisten(u.datenordner);
}

constexpr std::pair<std::string_view, Rumpf> kWerkzeuge[] = {
    {"planning.move_event", planning_move_event},
    {"planning.list_calendars", kalender_auflisten},
    {"planning.read_calendar_permissions", planning_freigaben_lesen},
    {"planning.set_calendar_permission", planning_freigabe_setzen},
    {"planning.read_cached_events", planning_termine_gespeichert_lesen},
    {"planning.read_events", planning_termine_live_lesen},
    {"planning.add_shared_calendar", planning_kalender_hinzufuegen},
    {"planning.remove_calendar", planning_kalender_entfernen},
};

}  // namespace

Planungsumgebung planungsumgebung(const Betrieb& betrieb) {
    return {betrieb.datenordner,
            {std::string(auth::kAnmeldeDienst),
             betrieb.microsoft ? betrieb.microsoft->anmeldespeicher : nullptr}};
}

Werkzeugergebnis planungswerkzeug_ausfuehren(std::string_view name, const nlohmann::json& argumente,
                                             const Planungsumgebung& umgebung) {
    for (const auto& [werkzeug, rumpf] : kWerkzeuge)
        if (werkzeug == name) {
            auto r = rumpf(argumente, umgebung);
            if (!r) return werkzeug_fehler(r.error());
            return r;
        }
    return werkzeug_fehler("Unbekanntes Planungswerkzeug.");
}

}  // namespace kelvo::app
