#pragma once

// The PC-control run: at most one per process, in one slot behind its own
// lock, and the status the interface bar, the router's `computer.status`
// and job processing read from it. Runs are started and stopped by the
// PC-control commands; until they exist the slot stays empty.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "core/gesperrt.hpp"

namespace kelvo::mitarbeiter {

struct PcSitzungslauf {
    std::string lauf_id;
    std::int64_t gespraech = 0;
    std::string titel;
    std::int64_t ende_ms = 0;
    std::shared_ptr<std::atomic<bool>> stopp = std::make_shared<std::atomic<bool>>(false);
};
using PcSitzungsslot = core::Gesperrt<std::optional<PcSitzungslauf>>;

[[nodiscard]] PcSitzungsslot& pc_sitzung_slot();

// {"active":false}, or {"active":true,"conversationId","expiresAt","sessionId","title"} for a
// run that is not asked to stop and whose end lies after `jetzt_ms`; with `filter` only a run of
// `gespraech`. A broken slot reads as inactive.
[[nodiscard]] nlohmann::json pc_sitzung_status(PcSitzungsslot& slot, bool filter,
                                               std::int64_t gespraech, std::int64_t jetzt_ms);
// Empties the slot and sets the run's stop flag while the lock is held, so that work already
// running for it sees the stop; a broken slot is left as it is.
void aktive_pc_sitzung_beenden(PcSitzungsslot& slot);

// The catalogue entry of `computer.status`.
[[nodiscard]] nlohmann::json computer_status_definition();

// The process's slot at the current time.
[[nodiscard]] nlohmann::json pc_sitzung_status(bool filter, std::int64_t gespraech);

}  // namespace kelvo::mitarbeiter
