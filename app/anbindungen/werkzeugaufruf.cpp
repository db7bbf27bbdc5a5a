/*
 * Forwards calls on the external connections to the code that carries them out, supplying the
 * credential store and the data folder, and passes a failure back as its text.
 */
#include "app/anbindungen/werkzeugaufruf.hpp"

#include "app/anbindungen/ablage.hpp"
#include "app/anbindungen/katalog.hpp"

namespace kelvo::app {

// The caller parameter stays unnamed, so who calls has no influence here.
std::expected<nlohmann::json, std::string> anbindung_werkzeug_ausfuehren(
    Betrieb& b, const Aufrufer&, std::string_view name, const nlohmann::json& argumente) {
    // Both the Microsoft part and its credential store can be absent; testing both keeps the
    // dereference below valid.
    if (!b.microsoft || !b.microsoft->anmeldespeicher)
        return std::unexpected(std::string("Der Anmeldespeicher ist nicht verfügbar."));
    return anbindung_aufruf_ausfuehren(*b.microsoft->anmeldespeicher, b.datenordner, name,
                                       argumente);
}

std::expected<nlohmann::json, std::string> anbindungen_liste(
    const std::filesystem::path& datenordner) {
    auto k = anbindungen_laden(datenordner);
    if (!k) return std::unexpected(std::move(k.error()));
    return anbindungen_stand_mit_werkzeugen(*k);
}

std::expected<std::vector<nlohmann::json>, std::string> anbindungen_werkzeugdefinitionen_laden(
    const std::filesystem::path& datenordner) {
    auto k = anbindungen_laden(datenordner);
    if (!k) return std::unexpected(std::move(k.error()));
    return anbindungen_werkzeugdefinitionen_sammeln(*k);
}

}  // namespace kelvo::app
