#pragma once

// The frame of the desktop runs: the steps of a run on a thread of their own while the UI loop
// serves the windows, ended by the steps or by a generous deadline; the verdict in the lines
// CTest shows.

#include <glib.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>

#include "platform/fenster/fenster_schleife.hpp"

namespace kelvo::shell::test {

// Runs `schritte` beside the UI loop; their failure text, or "Zeitüberschreitung".
inline std::string neben_der_schleife(std::chrono::seconds frist,
                                      const std::function<std::string()>& schritte) {
    std::string fehler;
    std::thread faden([&] {
        fehler = schritte();
        platform::ui_schleife_beenden();
    });
    bool abgelaufen = false;
    const guint wecker = g_timeout_add_seconds(
        static_cast<guint>(frist.count()),
        [](gpointer daten) {
            *static_cast<bool*>(daten) = true;
            platform::ui_schleife_beenden();
            return G_SOURCE_REMOVE;
        },
        &abgelaufen);
    platform::ui_schleife_laufen();
    faden.join();
    if (!abgelaufen) g_source_remove(wecker);
    return abgelaufen ? std::string("Zeitüberschreitung") : fehler;
}

// The exit status, with the line of passed and failed runs.
inline int urteil(const std::string& fehler) {
    if (!fehler.empty()) {
        std::printf("%s\n0 passed, 1 failed\n", fehler.c_str());
        return 1;
    }
    std::printf("1 passed, 0 failed\n");
    return 0;
}

}  // namespace kelvo::shell::test
