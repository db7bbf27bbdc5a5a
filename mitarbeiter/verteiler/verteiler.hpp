#pragma once

// The one entry of every co-worker tool call: job processing hands the tool
// name and arguments with the job's context, and the router decides by the
// name alone who does the work — a handler of its own (journal, skills,
// token usage, attachments, the duplicate guard for new tasks, removals),
// a module of a later subsystem, or the core executors. It neither checks
// approvals nor the schema (job processing did both) and keeps no state.
//
// Locks: the core is only ever tried once; held or broken, a tool that needs
// it answers core busy and nothing is done. Class-0 tools, the duplicate
// guard and topics work on the runtime's reader. The core executor
// (`werkzeugruf_ausfuehren`) raises the change stamp after a writing tool, the
// same rule as for MCP clients and plugin pages.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "mitarbeiter/werkzeuge/verteilerkontext.hpp"
#include "mitarbeiter/werkzeuge/werkzeugausgang.hpp"
#include "store/store.hpp"

namespace kelvo::mitarbeiter {

[[nodiscard]] Werkzeugausgang werkzeugruf_verteilen(Verteilerkontext& k, std::string_view name,
                                                    const nlohmann::json& argumente);

// `konto` when it is a non-empty string (untrimmed), else the store's main account (a store
// error counts as none).
[[nodiscard]] std::optional<std::string> aufgabenkonto_bestimmen(const nlohmann::json& argumente,
                                                                 store::Store& store);

}  // namespace kelvo::mitarbeiter
