/*
 * Lists the planning calendars from the data folder, and builds the planning environment from a
 * Betrieb, with a null sign-in store when it has no Microsoft part.
 */
#include "app/planung/werkzeuge.hpp"

#include "app/planung/kalender.hpp"
#include "auth/ms_konfiguration.hpp"

namespace kelvo::app {

Werkzeugergebnis planning_kalender_liste(const nlohmann::json&, const Planungsumgebung& u) {
    return planning_kalender_auflisten(u.datenordner);
}

Planungsumgebung planungsumgebung(const Betrieb& betrieb) {
    return {betrieb.datenordner,
            {std::string(auth::kAnmeldeDienst),
             betrieb.microsoft ? betrieb.microsoft->anmeldespeicher : nullptr}};
}

}  // namespace kelvo::app
