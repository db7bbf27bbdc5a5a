#include "shell/bruecke.hpp"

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

platform::HostKonfig host_konfig(Dispatcher& dispatcher) {
    platform::HostKonfig konfig;
    konfig.aufrufe = dispatcher.handler();
    konfig.argumente_lesen = &argumente_vorlesen;
    // The page sends a viewed file of up to 12 MiB as numbers: four characters
    // per byte and room for the name; every other command keeps the default.
    konfig.argumentgrenze = [](std::string_view befehl) {
        return befehl == "datei_ansehen" ? kDateiAnsehenGrenze : platform::kArgumentGrenze;
    };
    konfig.assets = ui_assets();
    konfig.csp = std::string(kInhaltsrichtlinie);
    konfig.hauptfenster = hauptfenster();
    konfig.fenstersymbol = fenstersymbol();
    konfig.port = platform::port_aus_umgebung();
    return konfig;
}

}  // namespace kelvo::shell
