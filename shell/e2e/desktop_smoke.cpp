// Desktop smoke: the embedded interface in a WebKitGTK window under the
// interface's content-security policy reaches the core. The page must call
// `fassung` and `status` at start and `sync_stand` from its one-second poll;
// the handler answers them as the core would. Run under `xvfb-run -a`.

#include <glib.h>

#include <cstdio>
#include <set>
#include <string>

#include "app/laufzeit/sichten_status.hpp"
#include "core/json.hpp"
#include "platform/fenster/fenster.hpp"
#include "platform/fenster/fenster_schleife.hpp"
#include "shell/bruecke.hpp"
#include "shell/fenstersymbol.hpp"
#include "shell/ui_assets.hpp"

int main() {
    using namespace kelvo;
    std::set<std::string> gesehen;
    bool fertig = false;
    bool abgelaufen = false;

    platform::HostKonfig konfig;
    konfig.aufrufe = [&](platform::Aufruf& a) {
        gesehen.insert(a.befehl);
        if (a.befehl == "fassung") {
            a.antwort.erfolg(R"("0.4.15")");
        } else if (a.befehl == "status") {
            // The core's own record, so the answer keeps every field the core sends.
            app::StatusDto status;
            status.storage = "Platte";
            status.vectorStart = "neu";
            a.antwort.erfolg(core::json::to_json(status));
        } else if (a.befehl == "sync_stand") {
            a.antwort.erfolg("0");
            if (gesehen.contains("fassung") && gesehen.contains("status") && !fertig) {
                fertig = true;
                platform::ui_schleife_beenden();
            }
        } else {
            return false;
        }
        return true;
    };
    konfig.assets = shell::ui_assets();
    konfig.csp = std::string(shell::kInhaltsrichtlinie);
    konfig.hauptfenster = shell::hauptfenster();
    konfig.fenstersymbol = shell::fenstersymbol();
    konfig.fluechtig = true;
    auto host = platform::fensterhost_starten(std::move(konfig), platform::Modus::desktop);
    if (!host) {
        std::printf("Fenster liess sich nicht öffnen: %s\n0 passed, 1 failed\n",
                    host.error().c_str());
        return 1;
    }
    const guint wecker = g_timeout_add_seconds(
        60,
        [](gpointer daten) {
            *static_cast<bool*>(daten) = true;
            platform::ui_schleife_beenden();
            return G_SOURCE_REMOVE;
        },
        &abgelaufen);
    platform::ui_schleife_laufen();
    if (!abgelaufen) g_source_remove(wecker);
    host->reset();

    std::string liste;
    for (const auto& b : gesehen) liste += " " + b;
    if (!fertig) {
        std::printf("Die Oberfläche erreichte den Kern nicht; gerufen:%s\n0 passed, 1 failed\n",
                    liste.c_str());
        return 1;
    }
    std::printf("Gerufen:%s\n1 passed, 0 failed\n", liste.c_str());
    return 0;
}
