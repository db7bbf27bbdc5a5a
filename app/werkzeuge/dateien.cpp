/*
 * Resolves a tool name to its file kind through the card table, so no name is compared here.
 */
#include "app/werkzeuge/dateien.hpp"

#include "app/werkzeugruf/werkzeugtabelle.hpp"

namespace kelvo::app::werkzeugruf {

Dateiwerkzeug dateiwerkzeug_von(std::string_view name) {
    const auto* karte = kern_werkzeugdefinition_finden(name);
    return karte ? karte->datei : Dateiwerkzeug::Keins;
}

}  // namespace kelvo::app::werkzeugruf
