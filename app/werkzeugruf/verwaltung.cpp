#include "app/werkzeugruf/verwaltung.hpp"

#include <string>

namespace kelvo::app::werkzeugruf {

namespace {

Werkzeugergebnis<nlohmann::json> noch_nicht(std::string_view name) {
    return meldung("„" + std::string(name) + "\" ist in dieser Fassung noch nicht verfügbar.");
}

}  // namespace

Werkzeugergebnis<nlohmann::json> verwaltungswerkzeug_ausfuehren(store::Store&,
                                                                std::string_view name,
                                                                const nlohmann::json&,
                                                                std::int64_t) {
    return noch_nicht(name);
}

Werkzeugergebnis<nlohmann::json> mailverwaltung_async_ausfuehren(Kern&, std::string_view name,
                                                                 const nlohmann::json&,
                                                                 std::int64_t) {
    return noch_nicht(name);
}

}  // namespace kelvo::app::werkzeugruf
