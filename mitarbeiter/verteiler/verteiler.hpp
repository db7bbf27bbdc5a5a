#pragma once

// The one entry of every co-worker tool call: job processing hands the tool
// name and arguments with the job's context, and the router reads the road
// from the tool's card (`verteilerweg`) and takes it in one switch — a handler
// of its own (journal, skills, token usage, attachments, the duplicate guard
// for new tasks, removals), a module of a later subsystem, or the core
// executors. It neither checks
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

#include "mitarbeiter/werkzeuge/mitarbeiterkarte.hpp"
#include "mitarbeiter/werkzeuge/verteilerkontext.hpp"
#include "mitarbeiter/werkzeuge/werkzeugausgang.hpp"
#include "store/store.hpp"

namespace kelvo::mitarbeiter {

// The roads of a call through the router, in the order they were once told apart by name.
enum class Verteilerweg : std::uint8_t {
    Computer,     // a computer tool of the shell: the session's state, or they rest
    Eigen,        // the router's own handlers and the delegates of the co-worker's cards
    Desktop,      // a request to the main window
    Quarantaene,  // the core card's quarantine action (a quarantine name without a card too)
    Anbindung,    // a tool of an active connection (no card: its name names the connection)
    Kelmail,      // a core card that writes Kel's own mail
    Spaeter,      // the handlers asked after the account's abilities
    Aufgabe,      // a new task, looked for first among the account's tasks
    Entfernen,    // a core card that removes an entry by its id
    Kern,         // the core executors
};

// The road of `name`: the co-worker's card (its `weg`, its section), the core card (its
// quarantine action, mail kind, entry) or, for the tools without a card, the shell's
// definitions and a connection tool's name. A card of the run's own bodies is `Kern`: the run
// never hands it here.
[[nodiscard]] Verteilerweg verteilerweg(const Werkzeugdelegaten& d, std::string_view name);
// The road of a co-worker's card by its `weg` alone; none for the run's own bodies and `Keiner`.
[[nodiscard]] std::optional<Verteilerweg> kartenweg(Weg weg);

[[nodiscard]] Werkzeugausgang werkzeugruf_verteilen(Verteilerkontext& k, std::string_view name,
                                                    const nlohmann::json& argumente);

// `konto` when it is a non-empty string (untrimmed), else the store's main account (a store
// error counts as none).
[[nodiscard]] std::optional<std::string> aufgabenkonto_bestimmen(const nlohmann::json& argumente,
                                                                 store::Store& store);

}  // namespace kelvo::mitarbeiter
