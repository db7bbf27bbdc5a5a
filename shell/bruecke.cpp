/*
 * Assembles the configuration with which the window host starts, and sets how large the arguments
 * of each command may be. host_konfig fills in the dispatcher's handlers, the assets, the policy
 * and the main window; pluginschemata_eintragen then extends such a configuration. That order
 * matters, because host_konfig assigns the base policy that the plugin schemes are appended to.
 */
#include "shell/bruecke.hpp"

#include "app/plugins/pluginseiten.hpp"

#include "shell/fenstersymbol.hpp"
#include "shell/ui_assets.hpp"

namespace kelvo::shell {

platform::FensterAngaben hauptfenster() {
    return platform::FensterAngaben{
        .label = "main",
        .seite = "index.html",
        .titel = "Fenra Kelvo",
        .breite = 1440,
        .hoehe = 900,
        .min_breite = 1100,
        .min_hoehe = 700,
    };
}

std::size_t argumentgrenze(std::string_view befehl) {
    // Base64 makes four characters of every three bytes, rounded up: 26,214,400 bytes become
    // 34,952,536 characters, plus the general limit.
    if (befehl == "senden" || befehl == "entwurf_speichern") return kVersandArgumentGrenze;
    // The page sends a viewed file of up to 12 MiB as numbers: four characters
    // per byte and room for the name.
    if (befehl == "datei_ansehen") return kDateiAnsehenGrenze;
    if (befehl == "diktat_hier") return kDiktatGrenze;
    return platform::kArgumentGrenze;
}

// Each handler holds a copy of the shared_ptr, which keeps the plugin data alive as long as the
// host can still be asked for a page. Appending works only while frame-src is the last directive
// of the policy and has no closing semicolon.
void pluginschemata_eintragen(platform::HostKonfig& konfig,
                              std::shared_ptr<const app::PluginsBeimStart> beim_start) {
    for (const auto& [schema, plugin] : beim_start->nach_schema) {
        konfig.schemata.emplace_back(schema,
                                     [beim_start, schema](const platform::SchemaAnfrage& a) {
                                         return app::plugin_seite_liefern(*beim_start, schema, a);
                                     });
        // The policy ends with its frame sources.
        konfig.csp += " " + schema + ":";
    }
}

platform::HostKonfig host_konfig(Dispatcher& dispatcher) {
    platform::HostKonfig konfig;
    konfig.aufrufe = dispatcher.handler();
    konfig.vorab = dispatcher.vorab_handler();
    konfig.argumentgrenze = &argumentgrenze;
    konfig.argumente_lesen = &argumente_vorlesen;
    konfig.assets = ui_assets();
    konfig.csp = std::string(kInhaltsrichtlinie);
    konfig.hauptfenster = hauptfenster();
    konfig.fenstersymbol = fenstersymbol();
    konfig.port = platform::port_aus_umgebung();
    return konfig;
}

}  // namespace kelvo::shell
