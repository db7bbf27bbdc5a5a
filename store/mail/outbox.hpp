#pragma once

// The outbox: every local mail change that must reach the provider waits here
// as one order, keyed by the caller's client token, until the outbox executor
// has carried it out once. Guards against competing writers sit in the WHERE
// clause of each writing statement; the number of changed rows says who won.
//
// An order that was claimed (`store_mark_outbox_started`) has an unconfirmed
// outcome: the mail may have reached the provider. Such an order is never
// picked, claimed, retried, discarded or withdrawn again; only its completion
// or the reconciliation of the sync engine settles it.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "store/fehler.hpp"
#include "store/store.hpp"

namespace kelvo::store {

// `last_error` of a claimed order.
// The account setting with the largest message its server takes, as its
// provider last reported it (decimal bytes); a larger one is not queued.
inline constexpr std::string_view POSTAUSGANG_GROESSTE_NACHRICHT = "versand_groesste_nachricht";

inline constexpr std::string_view POSTAUSGANG_BEGONNEN =
    "Ausführung begonnen; Ergebnis noch nicht bestätigt. Vor erneutem Versand beim Anbieter "
    "prüfen.";
// ... of a claimed send whose provider settles it at its server when the run was cut short:
// not in doubt for the user, and still no order to repeat or discard.
inline constexpr std::string_view POSTAUSGANG_WIRD_GEPRUEFT =
    "Ausführung begonnen; wird beim Anbieter geprüft.";

// What a stored failure is, kept beside its text.
struct OutboxFehlerart {
    bool unbekannt = false;  // the server named the order's message unknown
    bool journal = false;    // the provider's own send journal failed, not the server
};

// A pending order for the outbox view.
struct PendingOutboxRow {
    std::string client_token;
    std::string payload;
    std::int64_t attempts = 0;
    std::optional<std::string> last_error;
    std::int64_t created_at = 0;
    // The failure was the provider's send journal; none in a row written before the outbox
    // kept this beside the text.
    std::optional<bool> journal{};

    friend bool operator==(const PendingOutboxRow&, const PendingOutboxRow&) = default;
};

// An order of the executor's next batch, without its payload: each order reads its own when it
// runs, so a batch of large sends never holds them all at once.
struct OutboxBatchRow {
    std::string client_token{};
    std::string account{};
    std::uint32_t attempts = 0;
    // When the last counted attempt failed; none before the first.
    std::optional<std::int64_t> versucht_at{};

    friend bool operator==(const OutboxBatchRow&, const OutboxBatchRow&) = default;
};

// A read or move order at the attempt limit, for the reconciliation.
struct StuckOutboxRow {
    std::string client_token;
    std::string payload;
    std::uint32_t attempts = 0;
    std::optional<std::string> last_error;
    std::int64_t created_at = 0;
    // The server named the message unknown in that failure; none in a row
    // written before the outbox kept this beside the text.
    std::optional<bool> unbekannt{};

    friend bool operator==(const StuckOutboxRow&, const StuckOutboxRow&) = default;
};

// A completed move whose folders still wait for a refresh. `id` and `to` are
// the payload's `$.Move.id` and `$.Move.to`.
struct MoveRefreshRow {
    std::string client_token;
    std::optional<std::string> id;
    std::optional<std::string> to;
    std::optional<std::string> new_id;

    friend bool operator==(const MoveRefreshRow&, const MoveRefreshRow&) = default;
};

// The state of one order; `payload_head` is the payload's first 32 characters.
struct OutboxStatusRow {
    std::optional<std::int64_t> done_at;
    std::optional<std::string> new_id;
    std::uint32_t attempts = 0;
    std::optional<std::string> last_error;
    std::string payload_head;

    friend bool operator==(const OutboxStatusRow&, const OutboxStatusRow&) = default;
};

struct PostausgangErgebnis {
    std::optional<std::int64_t> done_at;
    std::optional<std::string> new_id;

    friend bool operator==(const PostausgangErgebnis&, const PostausgangErgebnis&) = default;
};

// Where completed moves took a message: its id and folder there.
struct MoveTarget {
    std::string new_id;
    std::string folder;

    friend bool operator==(const MoveTarget&, const MoveTarget&) = default;
};

struct PostausgangZaehlung {
    std::int64_t pending = 0;
    std::int64_t failed = 0;

    friend bool operator==(const PostausgangZaehlung&, const PostausgangZaehlung&) = default;
};

// --- Queuing, withdrawing, attempt counts ---

// True when the order was queued; false when the token is known already
// (pending or completed), which leaves that order unchanged.
[[nodiscard]] std::expected<bool, StoreError> store_enqueue_outbox(Store& store,
                                                                   std::string_view client_token,
                                                                   std::string_view account,
                                                                   std::string_view payload,
                                                                   std::int64_t created_at);

// Withdraws a pending order whose outcome is not in doubt. False for a
// completed order, an unknown token, and a claimed or otherwise unconfirmed
// order: that one may have reached the provider and must be looked up there.
[[nodiscard]] std::expected<bool, StoreError> store_delete_pending_outbox_entry(
    Store& store, std::string_view client_token);

// Sets attempts and error text of a pending order (the executor stops
// automatic attempts this way), and what that failure is; a completed order
// or an unknown token is left alone without error.
[[nodiscard]] std::expected<void, StoreError> store_set_outbox_attempts(
    Store& store, std::string_view client_token, std::string_view last_error,
    std::uint32_t attempts, OutboxFehlerart art = {});

// --- Picking and executing ---

// The account's pending orders below the limit, oldest first (ties in
// insertion order), at most `limit`.
[[nodiscard]] std::expected<std::vector<OutboxBatchRow>, StoreError> store_next_outbox_batch(
    Store& store, std::string_view account, std::uint32_t limit, std::uint32_t max_attempts);

[[nodiscard]] std::expected<std::optional<std::string>, StoreError>
store_get_pending_outbox_payload(Store& store, std::string_view account,
                                 std::string_view client_token, std::uint32_t max_attempts);

// Rewrites a pending order below the limit; answers the changed rows (0 or 1).
[[nodiscard]] std::expected<std::int64_t, StoreError> store_update_pending_outbox_payload(
    Store& store, std::string_view account, std::string_view client_token, std::string_view payload,
    std::uint32_t max_attempts);

// The claim before a call that must not be repeated: 1 means this caller
// owns the execution, 0 that it must not execute the order. Its commit is
// synced to disk (synchronous FULL for this statement alone), so no crash or
// power loss after it can bring the order back unclaimed. `text` is one of the claim texts.
[[nodiscard]] std::expected<std::int64_t, StoreError> store_mark_outbox_started(
    Store& store, std::string_view account, std::string_view client_token,
    std::uint32_t max_attempts, std::string_view text = POSTAUSGANG_BEGONNEN);

// Counts one failed attempt of a pending order at `when_ms` and answers the
// count. A completed order keeps its count; an unknown token is the no-row error.
[[nodiscard]] std::expected<std::uint32_t, StoreError> store_record_outbox_failure(
    Store& store, std::string_view client_token, std::string_view error_text, std::int64_t when_ms,
    OutboxFehlerart art = {});

// Deletes the account's orders completed before `vor_ms` that nothing needs
// any more: neither a move whose folders wait for their refresh nor an order
// of the account pending since before their completion (which may follow a
// move), with the settled marks of moves gone. Answers how many went.
[[nodiscard]] std::expected<std::int64_t, StoreError> store_delete_settled_outbox(
    Store& store, std::string_view account, std::int64_t vor_ms);

// Completes the order; a move with text id and target also gets its refresh
// mark in the account's settings. All or nothing; an unknown token is no error.
// A done send or draft keeps its kind and token, not its message: `behalten` is
// that payload as the caller wrote it, in the same write; without it the store
// empties the message from the row's JSON itself, which parses the whole text.
[[nodiscard]] std::expected<void, StoreError> store_complete_outbox_entry(
    Store& store, std::string_view client_token, std::int64_t done_at_ms,
    std::optional<std::string_view> new_id, std::optional<std::string_view> behalten = {});

// --- Stuck and failed orders ---

[[nodiscard]] std::expected<std::vector<StuckOutboxRow>, StoreError> store_list_stuck_outbox_orders(
    Store& store, std::string_view account, std::uint32_t max_attempts);

[[nodiscard]] std::expected<std::int64_t, StoreError> store_count_failed_outbox(
    Store& store, std::string_view account, std::uint32_t max_attempts);

// Sends not carried out yet whose last attempt failed, over all accounts.
[[nodiscard]] std::expected<std::int64_t, StoreError> store_count_failed_sends(Store& store);

// Pending and failed orders over all accounts.
[[nodiscard]] std::expected<PostausgangZaehlung, StoreError> store_count_outbox_pending_failed(
    Store& store, std::uint32_t max_attempts);

// --- The user's view and decisions ---

// Every pending order of the account, oldest first; orders of the same
// millisecond in the order they were queued, so a later one wins where
// several set the same value.
[[nodiscard]] std::expected<std::vector<PendingOutboxRow>, StoreError> store_list_pending_outbox(
    Store& store, std::string_view account);

// The client tokens of the account's sends completed from `seit_ms` up to
// before `bis_ms`.
[[nodiscard]] std::expected<std::vector<std::string>, StoreError> store_list_completed_sends(
    Store& store, std::string_view account, std::int64_t seit_ms, std::int64_t bis_ms);

[[nodiscard]] std::expected<std::optional<OutboxStatusRow>, StoreError> store_get_outbox_status(
    Store& store, std::string_view account, std::string_view client_token);

// By token alone, across accounts.
[[nodiscard]] std::expected<std::optional<PostausgangErgebnis>, StoreError> store_get_outbox_result(
    Store& store, std::string_view client_token);

// Deletes (retry false) or requeues (retry true) a pending order whose
// outcome is not in doubt; 0 rows when there is none such.
[[nodiscard]] std::expected<std::int64_t, StoreError> store_discard_or_retry_outbox_entry(
    Store& store, std::string_view account, std::string_view client_token, bool retry);

// Deletes a pending order also when its outcome is in doubt: only after the
// user confirmed that the mail may have gone out already. 0 rows when there
// is no such pending order.
[[nodiscard]] std::expected<std::int64_t, StoreError> store_discard_unclear_outbox_entry(
    Store& store, std::string_view account, std::string_view client_token);

// Whether a pending order's `last_error` leaves its outcome at the provider
// in doubt: the same tests as the retry and the discard make.
[[nodiscard]] bool postausgang_ergebnis_unklar(const std::optional<std::string>& last_error);

// --- Moves ---

// Completed moves of the account that carry a refresh mark, oldest first.
[[nodiscard]] std::expected<std::vector<MoveRefreshRow>, StoreError>
store_list_moves_awaiting_refresh(Store& store, std::string_view account);

// Follows the chain of completed moves from the message id: A to B and B to
// C gives C with the folder of the last move; a cycle, an empty new id or a
// chain of more than 127 hops gives none.
[[nodiscard]] std::expected<std::optional<MoveTarget>, StoreError> store_follow_completed_moves(
    Store& store, std::string_view account, std::string_view message_id);

// --- Orders held back behind a move of their message ---

// Account setting of a blocked move whose message the refresh has looked
// for: the prefix followed by the move's client token; the value is the id
// under which the message was found, or empty when it was found nowhere.
inline constexpr std::string_view POSTAUSGANG_ZUG_GEKLAERT = "outgoing_move_settled:";

// The latest move of a message, queued before a given order, that may still
// hold the order back: one not done (pending, claimed or blocked), or one done
// without a new id whose refresh marker is still set.
struct OffenerZug {
    std::string client_token;
    std::string to;
    std::int64_t created_at = 0;
    bool erledigt = false;  // done without a new id, refresh pending
    std::uint32_t attempts = 0;
    std::optional<std::string> geklaert;  // the settled value of a blocked move

    friend bool operator==(const OffenerZug&, const OffenerZug&) = default;
};

[[nodiscard]] std::expected<std::optional<OffenerZug>, StoreError> store_open_move_before(
    Store& store, std::string_view account, std::string_view message_id,
    std::string_view client_token);

// Blocked moves (not done, at the limit) whose message nobody has looked for
// yet, oldest first; `id` and `to` are texts.
[[nodiscard]] std::expected<std::vector<MoveRefreshRow>, StoreError>
store_list_unsettled_blocked_moves(Store& store, std::string_view account,
                                   std::uint32_t max_attempts);

// Records where the refresh found the message of a move that was done
// without a new id; a move that has one keeps it. Answers the changed rows.
[[nodiscard]] std::expected<std::int64_t, StoreError> store_set_move_new_id(
    Store& store, std::string_view client_token, std::string_view new_id);

// --- Messages to read again ---
// An order that ends without reaching the provider (discarded, or blocked)
// leaves its message to be read again, so the local row comes back to what
// the provider holds. Discarding a pending order marks its message itself.

[[nodiscard]] std::expected<void, StoreError> store_mark_for_reread(Store& store,
                                                                    std::string_view account,
                                                                    std::string_view id);
// The account's marked message ids, at most `limit`.
[[nodiscard]] std::expected<std::vector<std::string>, StoreError> store_list_reread_ids(
    Store& store, std::string_view account, std::uint32_t limit);
[[nodiscard]] std::expected<void, StoreError> store_clear_reread_id(Store& store,
                                                                    std::string_view account,
                                                                    std::string_view id);

}  // namespace kelvo::store
