#pragma once

// Single core tool calls that plugin pages and the MCP server run for someone else: each runs as
// one job on the blocking pool. A tool of the synchronous executor runs on the reader's store
// connection under the reader lock alone, so a sync pass holding the core never delays it; a
// provider-bound tool holds the core and the reader together (in that order) for its whole run.
// Every call goes through the executor's entry (`werkzeugruf_ausfuehren`), which raises the
// change stamp after a writing tool as the command of the same change does; a queued mail or a
// mail change goes through the runtime's entry, which also starts its flush.

#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "app/laufzeit/betrieb.hpp"
#include "app/werkzeugruf/werkzeugtabelle.hpp"
#include "core/laufzeit.hpp"

namespace kelvo::app::werkzeugruf {

// A failure keeps the kind its source gave it; its text is made once, at the caller's edge.
using Poolergebnis = AppResult<nlohmann::json>;

// The caller's admission check, asked while the job holds its locks: none admits the call, an
// outcome replaces it (the MCP server's grant check answers its refusal).
using Werkzeugzulassung = std::function<std::optional<Poolergebnis>()>;

struct Kernwerkzeugauftrag {
    std::string werkzeug;
    nlohmann::json argumente;
    std::shared_ptr<core::Gesperrt<store::Store>> leser;
    std::shared_ptr<const Werkzeugzulassung> zulassung;  // may be empty
    std::int64_t jetzt_ms = 0;
    core::Laufzeit* laufzeit = nullptr;  // where the follow-up flushes run
};

// A synchronous-executor tool under the reader of `b`; a poisoned reader answers the core's
// text and the executor does not run. A tool error keeps the application error it carries (else
// it is its display text) and leaves the reader usable.
[[nodiscard]] Poolergebnis kernwerkzeug_im_pool_ausfuehren(Betrieb& b, Kernwerkzeugauftrag auftrag);

struct Asyncwerkzeugauftrag {
    std::string werkzeug;
    nlohmann::json argumente;
    std::shared_ptr<core::Gesperrt<Kernzustand>> kern;
    std::shared_ptr<core::Gesperrt<store::Store>> leser;
    std::shared_ptr<const Werkzeugzulassung> zulassung;
    std::int64_t jetzt_ms = 0;
    core::Laufzeit* laufzeit = nullptr;
};

// A provider-bound tool under the core and the reader, both passed on to the executor.
[[nodiscard]] Poolergebnis asyncwerkzeug_im_pool_ausfuehren(Betrieb& b,
                                                            Asyncwerkzeugauftrag auftrag);

// The routing of both callers after their own special names: the time of the call, then by
// responsibility the job above on the pool, waited for, or `huelle` for the shell's own file
// tools. A job that ends abnormally answers "Der Aufruf brach ab: {}".
[[nodiscard]] Poolergebnis poolwerkzeug_ausfuehren(
    Betrieb& b, core::Laufzeit& laufzeit, std::string_view werkzeug,
    const nlohmann::json& argumente, std::shared_ptr<const Werkzeugzulassung> zulassung,
    const std::function<Poolergebnis()>& huelle);

// The one road of every caller from outside (plugin pages, the MCP server), for the card the
// caller has found by the name: the caller's admission first, then "planning." to the planning
// cards, "quarantaene." to the relay's tools, every other name through `poolwerkzeug_ausfuehren`.
// The arguments reach the executor as given.
[[nodiscard]] Poolergebnis werkzeugruf_verteilen(Betrieb& b, core::Laufzeit& laufzeit,
                                                 const KernWerkzeug& karte,
                                                 const nlohmann::json& argumente,
                                                 std::shared_ptr<const Werkzeugzulassung> zulassung,
                                                 const std::function<Poolergebnis()>& huelle);

}  // namespace kelvo::app::werkzeugruf
