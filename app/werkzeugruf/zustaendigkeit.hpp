#pragma once

// Who serves a core tool call, by its name alone: the synchronous core executor over the local
// store, the asynchronous executor that waits on the account's provider, or the shell; and the
// classifications the callers consult around it. Each card says it (app/werkzeuge/); a name
// without a card is served synchronously, one under "planning." by the shell.

#include <string_view>

#include "app/werkzeuge/werkzeugkarte.hpp"

namespace kelvo::app::werkzeugruf {

[[nodiscard]] Zustaendigkeit werkzeug_zustaendigkeit(std::string_view name);
// The 36 English-named administration tools (the table's rows 8 to 44 but `mail.revise_draft`).
[[nodiscard]] bool ist_verwaltungswerkzeug(std::string_view name);
// The 14 administration tools that work through the provider.
[[nodiscard]] bool verwaltungswerkzeug_ist_asynchron(std::string_view name);
// Administration tools other than the three fetching ones.
[[nodiscard]] bool verwaltungswerkzeug_ohne_abruf(std::string_view name);
// The 25 tools that change data at the account's provider.
[[nodiscard]] bool werkzeug_aendert_konto(std::string_view name);

}  // namespace kelvo::app::werkzeugruf
