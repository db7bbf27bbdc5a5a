#pragma once

// Recovery of blocked read and move orders whose failure said the provider did
// not know the message: a completed move may have given the message a new id,
// under which the desired state may already be in place.

#include <cstdint>
#include <string_view>

#include "store/mail/outbox.hpp"
#include "sync/fehler.hpp"
#include "sync/kontext.hpp"

namespace kelvo::sync {

// Account setting: the earliest time of the account's next recovery.
inline constexpr std::string_view OUTBOX_RECOVERY_AFTER = "outbox_recovery_after";
inline constexpr std::int64_t OUTBOX_RECOVERY_PAUSE_MS = 300'000;
// Message ids per provider lookup.
inline constexpr std::size_t OUTBOX_RECOVERY_STUECK = 100;

// True when the order's last failure was the provider's answer that it does
// not know the message `id`, as the outbox stored it beside the text.
[[nodiscard]] bool meldet_unbekannt(const store::StuckOutboxRow& row, std::string_view id);

// Completes the blocked orders whose effect is in place under the message's
// newer id; answers how many. Runs only when "outbox_recovery_after" has
// passed, and sets it 300,000 ms ahead before asking the provider whenever
// there are candidates. A provider failure passes over its chunk of ids.
[[nodiscard]] SyncResult<std::uint64_t> stuck_orders_reconcile(Kontext& ctx, std::int64_t now_ms);

}  // namespace kelvo::sync
