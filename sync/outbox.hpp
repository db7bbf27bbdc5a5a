#pragma once

// The outbox executor: carries the queued orders of one account out at the
// account's provider, records each outcome in the order's row, and
// reconciles blocked orders with the provider's state.
//
// A move, a saved draft and a send are never carried out twice on the
// executor's own initiative: the order is claimed (marked as started) before
// the provider is called, and when its outcome is not confirmed it stays
// blocked with a text that asks the user to check with the provider. The
// other orders are retried after transient failures, up to five attempts.

#include <cstdint>
#include <string_view>

#include "sync/fehler.hpp"
#include "sync/kontext.hpp"

namespace kelvo::sync {

// The attempt limit of every outbox query: an order runs while below it.
inline constexpr std::uint32_t POSTAUSGANG_VERSUCHE = 5;

// Appended to the failure of a claimed order.
inline constexpr std::string_view POSTAUSGANG_NICHT_WIEDERHOLT =
    " – Nicht automatisch wiederholt. Ergebnis beim Anbieter prüfen.";
inline constexpr std::string_view POSTAUSGANG_KEIN_ERGEBNIS =
    "Adapter lieferte kein Ergebnis. Vor einer Wiederholung den Ausgang prüfen.";
inline constexpr std::string_view POSTAUSGANG_UNLESBAR = "Auftrag unlesbar: ";
// A claimed send let go again: it had provably not begun.
inline constexpr std::string_view POSTAUSGANG_UNTERBROCHEN =
    "Unterbrochen, bevor etwas gesendet wurde; wird erneut versucht.";

// Account settings the executor writes for the refresh after moves and sends.
inline constexpr std::string_view MARKE_GESENDET = "outgoing_refresh_sent";
inline constexpr std::string_view MARKE_ENTWUERFE = "outgoing_refresh_drafts";

// The wait after a failed attempt before the next: doubling from 5 s.
inline constexpr std::int64_t POSTAUSGANG_WARTEZEIT_MS = 5'000;
[[nodiscard]] std::int64_t postausgang_wartezeit_ms(std::uint32_t attempts);

struct OutboxSummary {
    std::uint64_t done = 0;      // completed in this run, reconciled ones included
    std::uint64_t deferred = 0;  // failed transiently and still runnable
    std::uint64_t failed = 0;    // the account's blocked orders after the run
    friend bool operator==(const OutboxSummary&, const OutboxSummary&) = default;
};

// At start, before any run: every send an earlier process left claimed is
// decided from its provider's journal without the network. One that provably
// never reached the final "." waits for the next run, which sends it once;
// one the journal shows sent is left to that run to settle, not shown as
// unclear. A provider that settles interrupted sends at its server is left
// to the start's first run.
[[nodiscard]] SyncResult<void> postausgang_beim_start(Kontext& ctx, std::int64_t now_ms);

// One run over at most `limit` orders of the account, oldest first, one at a
// time; then the reconciliation of blocked read and move orders (at most once
// per 300,000 ms). `now_ms` becomes `done_at` of every order completed. A
// store failure ends the run; provider failures are recorded in the orders.
// When the run's limit is reached, the remaining orders wait for the next run.
[[nodiscard]] SyncResult<OutboxSummary> reconcile_outbox(Kontext& ctx, std::int64_t now_ms,
                                                         std::uint32_t limit);

}  // namespace kelvo::sync
