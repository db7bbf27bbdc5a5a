#pragma once

// The co-worker's commands of the conversation, approval and settings
// group: thin adapters that check the calling window, read the arguments
// and run one blocking body of mitarbeiter/ on the task pool.

#include "mitarbeiter/desktop/oberflaechenauftraege.hpp"
#include "mitarbeiter/werkzeuge/verteilerkontext.hpp"
#include "shell/app_state.hpp"
#include "shell/dispatch.hpp"

namespace kelvo::shell {

inline constexpr std::string_view kNurMitarbeiterfenster =
    "Der Mitarbeiter ist nur in Kelvo oder im eigenen Kel-Fenster bedienbar.";

void mitarbeiterbefehle_eintragen(Befehlstabelle& tabelle);

// The office editor as start-up found it, as the desktop requests read it.
[[nodiscard]] mitarbeiter::Editorlage desktop_editorlage(const app::Editorpaket& editor);
// The router's delegate for the desktop requests over the application state.
[[nodiscard]] mitarbeiter::Werkzeugdelegaten::Aufruf desktop_delegat(AppState& state);

}  // namespace kelvo::shell
