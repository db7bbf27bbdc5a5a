/*
 * Finds the installed dictation plugin, derives its three file paths and hands them with the
 * recording to hoeren::diktieren. Nothing is cached: diktat_lage and diktat_hier list the plugins
 * anew on each call, so their answers follow installs and removals.
 */
#include "app/diktat/diktat.hpp"

namespace kelvo::app {

std::optional<InstalliertesPlugin> diktatmodell_suchen(const std::vector<PluginLadung>& ladungen) {
    for (const auto& l : ladungen) {
        const auto* p = std::get_if<InstalliertesPlugin>(&l);
        // The order matters: p is null for a load error, and manifest.modell may be empty even
        // when the kind is modell.
        if (p && p->manifest.art == PluginArt::modell && p->manifest.modell &&
            p->manifest.modell->zweck == "diktat")
            return *p;
    }
    return std::nullopt;
}

std::optional<InstalliertesPlugin> diktatmodell_plugin_finden() {
    return diktatmodell_suchen(plugins_auflisten());
}

hoeren::Diktatdateien diktatdateien(const InstalliertesPlugin& p) {
    // Requires manifest.modell to be set, which holds for each result of diktatmodell_suchen.
    const auto& m = *p.manifest.modell;
    return {p.ordner / m.gewichte, p.ordner / m.wortschatz, p.ordner / m.aufbau};
}

DiktatLageDto diktat_lage() {
    const auto p = diktatmodell_plugin_finden();
    return p ? DiktatLageDto{true, p->manifest.name} : DiktatLageDto{false, ""};
}

std::expected<std::string, std::string> diktat_hier(std::span<const std::uint8_t> aufnahme,
                                                    hoeren::NetzBauer bauen) {
    const auto p = diktatmodell_plugin_finden();
    if (!p)
        return std::unexpected(
            hoeren::diktatfehler_text({hoeren::DiktatFehler::Art::KeinModell, {}}));
    // Nothing thrown may end the task without an answer.
    try {
        return hoeren::diktieren(aufnahme, diktatdateien(*p), bauen);
    } catch (const std::exception& e) {
        // Must come before the catch-all, which has no what() to report.
        return std::unexpected(std::string("Das Diktat brach ab: ") + e.what());
    } catch (...) {
        return std::unexpected(std::string("Das Diktat brach ab: unbekannter Fehler"));
    }
}

}  // namespace kelvo::app
