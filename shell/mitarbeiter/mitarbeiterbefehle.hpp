#pragma once

// The co-worker's commands of the conversation, approval and settings
// group: thin adapters that check the calling window, read the arguments
// and run one blocking body of mitarbeiter/ on the task pool.

#include "shell/dispatch.hpp"

namespace kelvo::shell {

inline constexpr std::string_view kNurMitarbeiterfenster =
    "Der Mitarbeiter ist nur in Kelvo oder im eigenen Kel-Fenster bedienbar.";

void mitarbeiterbefehle_eintragen(Befehlstabelle& tabelle);

}  // namespace kelvo::shell
