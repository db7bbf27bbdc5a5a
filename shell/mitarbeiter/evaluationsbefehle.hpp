#pragma once

// The self-evaluation's commands of the settings page: the report, the
// settings and the two actions. Only from the main and the persona window;
// no tool of the co-worker or the MCP server reaches them.

#include "shell/dispatch.hpp"

namespace kelvo::shell {

void evaluationsbefehle_eintragen(Befehlstabelle& tabelle);

}  // namespace kelvo::shell
