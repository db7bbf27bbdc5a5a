#pragma once

// The office editor's commands: sessions from templates, attachments and
// local files, their state, attaching, filing and discarding the result.

#include "shell/dispatch.hpp"

namespace kelvo::shell {

void bearbeitungsbefehle_eintragen(Befehlstabelle& t);

}  // namespace kelvo::shell
