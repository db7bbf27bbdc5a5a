/*
 * Keeps orders for the mail provider in the SQLite table outbox, from queuing to pruning. An order
 * is pending while done_at is NULL. It is picked while attempts lies under the caller's limit,
 * claimed by raising attempts to that limit, and then completed or given an error text. The
 * wording of last_error decides whether the user may still retry or drop it. Completed moves leave
 * a key in account_settings until the message has been refreshed, and dropped orders leave message
 * ids in nachlesen. Changes that must hold together share one transaction.
 */
#include "store/mail/outbox.hpp"

#include <unordered_set>

#include "core/versuch.hpp"

// A payload that is not valid JSON reads as NULL wherever a statement looks
// into it, so a damaged order never makes a statement fail; it only fails to match.
#define KELVO_NUTZLAST "CASE WHEN json_valid(payload) THEN payload END"
// For statements that alias outbox as o. Where a second table or a subquery on outbox is in play,
// the unqualified form could be ambiguous or bind to the wrong row.
#define KELVO_NUTZLAST_O "CASE WHEN json_valid(o.payload) THEN o.payload END"

// An order whose outcome is unconfirmed (claimed, or marked so by the
// reconciliation) may have reached the provider: neither the user's retry,
// discard or withdrawal touches it.
#define KELVO_ERGEBNIS_BESTAETIGT                                               \
    " AND COALESCE(last_error, '') NOT LIKE 'Ausführung begonnen%'"            \
    " AND COALESCE(last_error, '') NOT LIKE '%Ergebnis beim Anbieter prüfen%'" \
    " AND COALESCE(last_error, '') NOT LIKE '%Ergebnis noch nicht bestätigt%'"

namespace kelvo::store {

namespace {

// At most this many hops along completed moves; more is treated as a loop.
constexpr std::size_t MAX_ZUEGE = 127;

// A payload past this size leaves enough free pages behind to give them back.
constexpr std::int64_t GROSSE_NUTZLAST = 1 << 20;

// After a large payload went: the file's free pages go back to the file
// system (where the file was made for it) and the WAL, which grew by the
// whole message, is emptied. Both are best effort: a reader that holds the
// WAL only lets the checkpoint wait for the next time.
void speicher_zurueckgeben(Store& store) {
    (void)store.db().stapel("PRAGMA incremental_vacuum");
    (void)store.db().stapel("PRAGMA wal_checkpoint(TRUNCATE)");
}

// Reads by position, so the SELECT in store_list_pending_outbox must keep its column order. A NULL
// in last_error_journal means nothing was recorded, and r.journal then keeps its initial value;
// any number but 0 reads as true.
std::expected<PendingOutboxRow, StoreError> offener_auftrag(const Zeile& z) {
    PendingOutboxRow r;
    KELVO_VERSUCH(r.client_token, z.text(0));
    KELVO_VERSUCH(r.payload, z.text(1));
    KELVO_VERSUCH(r.attempts, z.i64(2));
    KELVO_VERSUCH(r.last_error, z.text_opt(3));
    KELVO_VERSUCH(r.created_at, z.i64(4));
    KELVO_VERSUCH(auto journal, z.i64_opt(5));
    if (journal) r.journal = *journal != 0;
    return r;
}

// (client token, $.Move.id, $.Move.to, new_id)
std::expected<MoveRefreshRow, StoreError> zug_zeile(const Zeile& z) {
    // Shared by store_list_moves_awaiting_refresh and store_list_unsettled_blocked_moves, which
    // both must select these four columns in this order. new_id is still NULL for a move that has
    // not been completed or whose new id is not known.
    MoveRefreshRow r;
    KELVO_VERSUCH(r.client_token, z.text(0));
    KELVO_VERSUCH(r.id, z.text_opt(1));
    KELVO_VERSUCH(r.to, z.text_opt(2));
    KELVO_VERSUCH(r.new_id, z.text_opt(3));
    return r;
}

// Expects a statement whose parameters are already bound and whose first column is the count. A
// result without a row counts as 0.
std::expected<std::int64_t, StoreError> zaehlen(Anweisung& a) {
    KELVO_VERSUCH(auto n, a.erste([](const Zeile& z) { return z.i64(0); }));
    return n.value_or(0);
}

// The message a pending order names is read again by the next pass: the
// order goes without reaching the provider, and the local row may show
// what only the order would have made true.
std::expected<void, StoreError> nachricht_nachlesen_lassen(Store& store,
                                                           std::string_view client_token) {
    // json_each walks the top-level members of the payload, so the id is found whatever the kind
    // of order: {"Move":{"id":"m1"}} yields m1. An order without a text id, such as one with no
    // message yet, adds nothing, and neither does a payload that is not valid JSON. OR IGNORE lets
    // several orders name the same message.
    KELVO_SCHRITT(store.db().ausfuehren(
        "INSERT OR IGNORE INTO nachlesen (account, id) SELECT o.account, j.value ->> '$.id' FROM "
        "outbox o, json_each(" KELVO_NUTZLAST_O
        ") j WHERE o.client_token = ?1 AND o.done_at IS "
        "NULL AND json_type(j.value, '$.id') = 'text'",
        client_token));
    return {};
}

}  // namespace

// --- Queuing, withdrawing, attempt counts ---

std::expected<bool, StoreError> store_enqueue_outbox(Store& store, std::string_view client_token,
                                                     std::string_view account,
                                                     std::string_view payload,
                                                     std::int64_t created_at) {
    // The changed-row count tells a new order from a repeated one: when the row collides with a
    // unique key, nothing is written, n is 0 and the caller gets false. The order queued first
    // keeps its payload and created_at, so queuing the same token again does not replace it.
    KELVO_VERSUCH(auto n, store.db().ausfuehren("INSERT OR IGNORE INTO outbox (client_token, "
                                                "account, payload, created_at) "
                                                "VALUES (?1, ?2, ?3, ?4)",
                                                client_token, account, payload, created_at));
    return n == 1;
}

namespace {

// Deletes a pending order of the account; with `auch_unklar` also one whose
// outcome at the provider is in doubt. Its mail is reread, as after a withdrawal.
std::expected<std::int64_t, StoreError> verwerfen(Store& store, std::string_view account,
                                                  std::string_view client_token, bool auch_unklar) {
    // Marking and deleting belong together: a deletion without the mark would leave the local row
    // showing a change that is no longer going to happen.
    KELVO_VERSUCH(auto t, Transaktion::beginnen(store.db()));
    // Has to run before the DELETE, because the message id is read out of the order's own payload.
    KELVO_SCHRITT(nachricht_nachlesen_lassen(store, client_token));
    // The macro's COALESCE matters for an order that has not failed yet: NULL NOT LIKE '...' is
    // NULL, not true, and such an order could otherwise not be discarded.
    static constexpr std::string_view bestaetigt =
        "DELETE FROM outbox WHERE account=?1 AND client_token=?2 AND done_at IS "
        "NULL" KELVO_ERGEBNIS_BESTAETIGT;
    static constexpr std::string_view jedes =
        "DELETE FROM outbox WHERE account=?1 AND client_token=?2 AND done_at IS NULL";
    KELVO_VERSUCH(auto n,
                  store.db().ausfuehren(auch_unklar ? jedes : bestaetigt, account, client_token));
    // No order matched, because it is done, belongs to another account or has an unclear outcome.
    // Leaving before the commit keeps the reread mark from being stored for an order that stays in
    // the queue.
    if (n == 0) return n;
    KELVO_SCHRITT(t.commit());
    return n;
}

}  // namespace

// Withdraws by token alone, without an account, and spares orders with an unclear outcome. The
// answer false means the order is still there or was already gone, so the caller must not treat it
// as withdrawn.
std::expected<bool, StoreError> store_delete_pending_outbox_entry(Store& store,
                                                                  std::string_view client_token) {
    KELVO_VERSUCH(auto t, Transaktion::beginnen(store.db()));
    // Same order of steps as in verwerfen: the payload is needed for the mark and is gone after
    // the DELETE.
    KELVO_SCHRITT(nachricht_nachlesen_lassen(store, client_token));
    KELVO_VERSUCH(auto n, store.db().ausfuehren("DELETE FROM outbox WHERE client_token = ?1 AND "
                                                "done_at IS NULL" KELVO_ERGEBNIS_BESTAETIGT,
                                                client_token));
    // Without the commit the mark just written is not kept either; the order may still be carried
    // out, and its own completion deals with the message.
    if (n != 1) return false;
    KELVO_SCHRITT(t.commit());
    return true;
}

std::expected<void, StoreError> store_set_outbox_attempts(Store& store,
                                                          std::string_view client_token,
                                                          std::string_view last_error,
                                                          std::uint32_t attempts,
                                                          OutboxFehlerart art) {
    // Sets attempts to the given value rather than counting up, so it can also lower the count and
    // make an order eligible for store_next_outbox_batch again. A completed order is left as it
    // is. versucht_at stays untouched, unlike in store_record_outbox_failure.
    KELVO_SCHRITT(store.db().ausfuehren(
        "UPDATE outbox SET attempts = ?3, last_error = ?2, last_error_unbekannt = ?4, "
        "last_error_journal = ?5 WHERE client_token = ?1 AND done_at IS NULL",
        client_token, last_error, attempts, art.unbekannt, art.journal));
    return {};
}

// --- Picking and executing ---

std::expected<std::vector<OutboxBatchRow>, StoreError> store_next_outbox_batch(
    Store& store, std::string_view account, std::uint32_t limit, std::uint32_t max_attempts) {
    // Oldest first, with rowid settling equal timestamps, so orders made in the same millisecond
    // keep the sequence in which they were queued. An order at the limit is passed over: with
    // max_attempts 5, attempts 4 is picked and 5 is not. This also hides claimed orders, since a
    // claim raises attempts to the limit. The payload is left out here and fetched singly by
    // store_get_pending_outbox_payload, so a batch does not load every message at once.
    KELVO_VERSUCH(auto a,
                  store.db().vorbereiten("SELECT client_token,account,attempts,versucht_at FROM "
                                         "outbox WHERE "
                                         "done_at IS NULL AND account=?1 AND attempts<?3 ORDER BY "
                                         "created_at, rowid LIMIT ?2"));
    return a.binden(account, limit, max_attempts)
        .alle([](const Zeile& z) -> std::expected<OutboxBatchRow, StoreError> {
            OutboxBatchRow r;
            KELVO_VERSUCH(r.client_token, z.text(0));
            KELVO_VERSUCH(r.account, z.text(1));
            KELVO_VERSUCH(r.attempts, z.u32(2));
            KELVO_VERSUCH(r.versucht_at, z.i64_opt(3));
            return r;
        });
}

std::expected<std::optional<std::string>, StoreError> store_get_pending_outbox_payload(
    Store& store, std::string_view account, std::string_view client_token,
    std::uint32_t max_attempts) {
    // Repeats the conditions of the batch, since the order may have been withdrawn, completed or
    // claimed after it was listed. An empty result then tells the caller to skip it.
    KELVO_VERSUCH(auto a, store.db().vorbereiten(
                              "SELECT payload FROM outbox WHERE account=?1 AND client_token=?2 "
                              "AND done_at IS NULL AND attempts<?3"));
    return a.binden(account, client_token, max_attempts).erste([](const Zeile& z) {
        return z.text(0);
    });
}

std::expected<std::int64_t, StoreError> store_update_pending_outbox_payload(
    Store& store, std::string_view account, std::string_view client_token, std::string_view payload,
    std::uint32_t max_attempts) {
    // Has to happen before store_mark_outbox_started: once claimed, attempts equals the limit, the
    // condition attempts<?4 fails and 0 rows change. The caller must check the count, as 0 means
    // the old payload still stands.
    return store.db().ausfuehren(
        "UPDATE outbox SET payload=?3 WHERE account=?1 AND client_token=?2 AND done_at IS NULL "
        "AND attempts<?4",
        account, client_token, payload, max_attempts);
}

std::expected<std::int64_t, StoreError> store_mark_outbox_started(Store& store,
                                                                  std::string_view account,
                                                                  std::string_view client_token,
                                                                  std::uint32_t max_attempts,
                                                                  std::string_view text) {
    // The claim must be on disk before the provider is called: with
    // synchronous NORMAL a WAL commit is not synced, and after a power loss
    // the order would come back unclaimed and be carried out twice.
    auto& db = store.db();
    // Immediate takes the write lock at the start, so two connections cannot both get as far as
    // claiming the same order.
    KELVO_VERSUCH(auto t, Transaktion::beginnen(db, Transaktion::Art::Immediate,
                                                Transaktion::Sicherung::Voll));
    // The claim works as a compare-and-set on attempts. With max_attempts 5 and attempts 2 the
    // first call writes 5 and returns 1; a second call finds 5<5 false and returns 0, and its
    // caller must not go to the provider. If the process dies afterwards, the order stays at the
    // limit and is not picked again by itself. The text should begin with "Ausführung begonnen",
    // since that prefix is what shields the order from the user's retry, discard and withdrawal.
    KELVO_VERSUCH(
        auto n,
        db.ausfuehren("UPDATE outbox SET "
                      "attempts=?3,last_error=?4,last_error_unbekannt=0,last_error_journal=0 "
                      "WHERE account=?1 "
                      "AND client_token=?2 AND done_at IS NULL AND attempts<?3",
                      account, client_token, max_attempts, text));
    KELVO_SCHRITT(t.commit());
    return n;
}

std::expected<std::uint32_t, StoreError> store_record_outbox_failure(Store& store,
                                                                     std::string_view client_token,
                                                                     std::string_view error_text,
                                                                     std::int64_t when_ms,
                                                                     OutboxFehlerart art) {
    // Counts up from the stored value. After a claim with limit 5 the count stands at 5 and
    // becomes 6 here, which still keeps the order out of the batch; for another automatic try the
    // caller has to lower it through store_set_outbox_attempts.
    KELVO_SCHRITT(store.db().ausfuehren(
        "UPDATE outbox SET attempts = attempts + 1, last_error = ?2, last_error_unbekannt = ?4, "
        "last_error_journal = ?5, versucht_at = ?3 WHERE client_token = ?1 AND done_at IS NULL",
        client_token, error_text, when_ms, art.unbekannt, art.journal));
    // Reads the count back without asking for done_at: for an order completed in the meantime the
    // UPDATE changed nothing and the stored count is returned as it is. A token with no row at all
    // is reported as an error instead of as 0.
    KELVO_VERSUCH(auto a,
                  store.db().vorbereiten("SELECT attempts FROM outbox WHERE client_token = ?1"));
    KELVO_VERSUCH(auto n, a.binden(client_token).erste([](const Zeile& z) { return z.u32(0); }));
    if (!n) return std::unexpected(StoreError::db("Die Abfrage lieferte keine Zeile"));
    return *n;
}

std::expected<void, StoreError> store_complete_outbox_entry(
    Store& store, std::string_view client_token, std::int64_t done_at_ms,
    std::optional<std::string_view> new_id, std::optional<std::string_view> behalten) {
    auto& db = store.db();
    KELVO_VERSUCH(auto t, Transaktion::beginnen(db));
    // Stays empty when the order is missing or already done; then no space is given back at the
    // end.
    std::optional<bool> gross;
    {
        // Its own scope: a statement left open would hold back the checkpoint below.
        KELVO_VERSUCH(auto a, db.vorbereiten("SELECT length(payload) > ?2 FROM outbox WHERE "
                                             "client_token = ?1 AND done_at IS NULL"));
        // Measured before the row is rewritten, because afterwards the payload may be a short
        // remainder. For text, length counts characters, so a payload of 1048576 characters is not
        // yet large and one of 1048577 is.
        KELVO_VERSUCH(gross, a.binden(client_token, GROSSE_NUTZLAST).erste([](const Zeile& z) {
            return z.flag(0);
        }));
    }
    // The row is written once: each look of SQLite's JSON functions into a message-sized
    // payload held a copy of its whole text (six at once for a 3 MB mail).
    KELVO_SCHRITT(
        db.ausfuehren("UPDATE outbox SET done_at = ?2, last_error = NULL, last_error_unbekannt = "
                      "NULL, last_error_journal = NULL, new_id = ?3, payload = COALESCE(?4, "
                      "payload) WHERE client_token = ?1",
                      client_token, done_at_ms, new_id, behalten));
    // A done send or draft keeps its kind, token and outcome for the outbox's
    // view; the message itself is at the provider now.
    if (!behalten)
        KELVO_SCHRITT(db.ausfuehren(
            "UPDATE outbox SET payload = json_set(payload, CASE WHEN substr(payload, 1, 8) = "
            "'{\"Send\":' THEN '$.Send.raw_mime' ELSE '$.SaveDraft.raw_mime' END, '') WHERE "
            "client_token = ?1 AND (json_type(" KELVO_NUTZLAST
            ", '$.Send.raw_mime') IS NOT NULL OR "
            "json_type(" KELVO_NUTZLAST ", '$.SaveDraft.raw_mime') IS NOT NULL)",
            client_token));
    // Leaves a refresh key for a completed move in the same transaction as done_at, so a crash
    // cannot produce a done move that store_list_moves_awaiting_refresh misses. The payload looked
    // into is the one just stored, which means a replacement passed as behalten must keep
    // $.Move.id and $.Move.to as text, or no key is written. Completing again sets the same key
    // once more.
    KELVO_SCHRITT(
        db.ausfuehren("INSERT INTO account_settings (account, key, value) "
                      "SELECT account, 'outgoing_move_refresh:' || client_token, '1' FROM outbox "
                      "WHERE client_token = ?1 AND json_type(" KELVO_NUTZLAST
                      ", '$.Move.to') = 'text' "
                      "AND json_type(" KELVO_NUTZLAST ", '$.Move.id') = 'text' "
                      "ON CONFLICT(account,key) DO UPDATE SET value=excluded.value",
                      client_token));
    KELVO_SCHRITT(t.commit());
    // Must follow the commit: SQLite refuses a checkpoint while this connection has a write
    // transaction open, and the pages are free for good only then.
    if (gross.value_or(false)) speicher_zurueckgeben(store);
    return {};
}

// Prunes completed orders older than vor_ms, but keeps those that other steps still need, and
// returns how many orders went. A pruned move is no longer a hop for store_follow_completed_moves,
// so the guards below protect pending orders that may still name an old message id.
std::expected<std::int64_t, StoreError> store_delete_settled_outbox(Store& store,
                                                                    std::string_view account,
                                                                    std::int64_t vor_ms) {
    auto& db = store.db();
    KELVO_VERSUCH(auto t, Transaktion::beginnen(db));
    // Two guards hold a done order back. Its refresh key may still exist, or a pending order of
    // the account may be as old as its completion or older. For a move done at 500, a pending
    // order created at 400 may still carry the id from before the move and keeps the row; one
    // created at 600 does not.
    KELVO_VERSUCH(
        auto weg,
        db.ausfuehren(
            "DELETE FROM outbox WHERE account = ?1 AND done_at IS NOT NULL AND done_at < ?2 AND "
            "NOT EXISTS (SELECT 1 FROM account_settings s WHERE s.account = ?1 AND s.key = "
            "'outgoing_move_refresh:' || outbox.client_token) AND NOT EXISTS (SELECT 1 FROM "
            "outbox p WHERE p.account = ?1 AND p.done_at IS NULL AND p.created_at <= "
            "outbox.done_at)",
            account, vor_ms));
    // Settled keys whose order is gone would otherwise pile up. The prefix is 22 characters long,
    // so the token starts at character 23. This has to come after the DELETE above, and without a
    // deleted order the scan is skipped.
    if (weg > 0)
        KELVO_SCHRITT(db.ausfuehren(
            "DELETE FROM account_settings WHERE account = ?1 AND substr(key, 1, 22) = "
            "'outgoing_move_settled:' AND substr(key, 23) NOT IN (SELECT client_token FROM "
            "outbox WHERE account = ?1)",
            account));
    KELVO_SCHRITT(t.commit());
    return weg;
}

// --- Stuck and failed orders ---

std::expected<std::vector<StuckOutboxRow>, StoreError> store_list_stuck_outbox_orders(
    Store& store, std::string_view account, std::uint32_t max_attempts) {
    // Takes in just read marks and moves that have used up their attempts; sends and drafts at the
    // limit do not appear. Claimed orders are at the limit too, so an order still being carried
    // out can be in this list, recognisable by its last_error.
    KELVO_VERSUCH(
        auto a, store.db().vorbereiten(
                    "SELECT client_token,payload,attempts,last_error,created_at,"
                    "last_error_unbekannt FROM outbox WHERE "
                    "account=?1 AND done_at IS NULL AND attempts>=?2 AND (json_type(" KELVO_NUTZLAST
                    ",'$.MarkRead')='object' OR json_type(" KELVO_NUTZLAST
                    ",'$.Move')='object') ORDER BY created_at, rowid"));
    return a.binden(account, max_attempts)
        .alle([](const Zeile& z) -> std::expected<StuckOutboxRow, StoreError> {
            StuckOutboxRow r;
            KELVO_VERSUCH(r.client_token, z.text(0));
            KELVO_VERSUCH(r.payload, z.text(1));
            KELVO_VERSUCH(r.attempts, z.u32(2));
            KELVO_VERSUCH(r.last_error, z.text_opt(3));
            KELVO_VERSUCH(r.created_at, z.i64(4));
            // NULL means no failure kind is recorded, and r.unbekannt then keeps its initial
            // value. That is different from 0, which a claim or a classified failure writes.
            KELVO_VERSUCH(auto unbekannt, z.i64_opt(5));
            if (unbekannt) r.unbekannt = *unbekannt != 0;
            return r;
        });
}

std::expected<std::int64_t, StoreError> store_count_failed_outbox(Store& store,
                                                                  std::string_view account,
                                                                  std::uint32_t max_attempts) {
    // Counts each kind of order, unlike the stuck list, which covers two. Claimed orders are
    // included, because their attempts equal the limit.
    KELVO_VERSUCH(auto a, store.db().vorbereiten("SELECT count(*) FROM outbox WHERE account=?1 "
                                                 "AND done_at IS NULL AND attempts>=?2"));
    a.binden(account, max_attempts);
    return zaehlen(a);
}

// Goes over all accounts and does not look at attempts: a send counts from its first recorded
// error text, even if further tries are left, and so does one that carries the text of a claim.
std::expected<std::int64_t, StoreError> store_count_failed_sends(Store& store) {
    KELVO_VERSUCH(auto a, store.db().vorbereiten(
                              "SELECT count(*) FROM outbox WHERE done_at IS NULL AND last_error "
                              "IS NOT NULL AND json_type(payload, '$.Send') IS NOT NULL"));
    return zaehlen(a);
}

std::expected<PostausgangZaehlung, StoreError> store_count_outbox_pending_failed(
    Store& store, std::uint32_t max_attempts) {
    // failed is a part of pending, not a separate group: with 7 open orders, 2 of them at the
    // limit, the result is 7 and 2. Adding the two would count orders twice.
    PostausgangZaehlung c;
    {
        KELVO_VERSUCH(auto a,
                      store.db().vorbereiten("SELECT COUNT(*) FROM outbox WHERE done_at IS NULL"));
        a.binden();
        KELVO_VERSUCH(c.pending, zaehlen(a));
    }
    KELVO_VERSUCH(auto a, store.db().vorbereiten("SELECT COUNT(*) FROM outbox WHERE done_at IS "
                                                 "NULL AND attempts >= ?1"));
    a.binden(max_attempts);
    KELVO_VERSUCH(c.failed, zaehlen(a));
    return c;
}

// --- The user's view and decisions ---

std::expected<std::vector<PendingOutboxRow>, StoreError> store_list_pending_outbox(
    Store& store, std::string_view account) {
    // Lists each open order of the account regardless of attempts, including claimed ones, in the
    // sequence in which the batch picks them. The columns are in the positions offener_auftrag
    // expects.
    KELVO_VERSUCH(auto a,
                  store.db().vorbereiten(
                      "SELECT client_token,payload,attempts,last_error,created_at,"
                      "last_error_journal FROM outbox WHERE done_at IS NULL AND account = ?1 "
                      "ORDER BY created_at, rowid"));
    return a.binden(account).alle(offener_auftrag);
}

std::expected<std::vector<std::string>, StoreError> store_list_completed_sends(
    Store& store, std::string_view account, std::int64_t seit_ms, std::int64_t bis_ms) {
    // The window includes seit_ms and excludes bis_ms, so adjoining windows neither repeat nor
    // lose a send. The kind is read from the first 8 characters, {"Send":, which survive
    // completion because just the raw_mime inside is emptied; this avoids parsing the payload.
    KELVO_VERSUCH(auto a,
                  store.db().vorbereiten(
                      "SELECT client_token FROM outbox WHERE account = ?1 AND done_at >= ?2 "
                      "AND done_at < ?3 AND substr(payload, 1, 8) = '{\"Send\":' ORDER BY "
                      "done_at, rowid"));
    return a.binden(account, seit_ms, bis_ms).alle([](const Zeile& z) { return z.text(0); });
}

std::expected<std::optional<OutboxStatusRow>, StoreError> store_get_outbox_status(
    Store& store, std::string_view account, std::string_view client_token) {
    // Finds pending and done orders alike; done_at tells them apart. The first 32 characters of
    // the payload are enough to show the kind of order, and a message of several megabytes need
    // not be handed over for it.
    KELVO_VERSUCH(auto a, store.db().vorbereiten(
                              "SELECT done_at,new_id,attempts,last_error,substr(payload,1,32) FROM "
                              "outbox WHERE account=?1 AND client_token=?2"));
    return a.binden(account, client_token)
        .erste([](const Zeile& z) -> std::expected<OutboxStatusRow, StoreError> {
            OutboxStatusRow r;
            KELVO_VERSUCH(r.done_at, z.i64_opt(0));
            KELVO_VERSUCH(r.new_id, z.text_opt(1));
            KELVO_VERSUCH(r.attempts, z.u32(2));
            KELVO_VERSUCH(r.last_error, z.text_opt(3));
            KELVO_VERSUCH(r.payload_head, z.text(4));
            return r;
        });
}

std::expected<std::optional<PostausgangErgebnis>, StoreError> store_get_outbox_result(
    Store& store, std::string_view client_token) {
    KELVO_VERSUCH(auto a, store.db().vorbereiten(
                              "SELECT done_at, new_id FROM outbox WHERE client_token = ?1"));
    // Two levels of empty must be kept apart: no result means the token is unknown, withdrawn or
    // pruned, while a result without done_at means the order is still pending.
    return a.binden(client_token)
        .erste([](const Zeile& z) -> std::expected<PostausgangErgebnis, StoreError> {
            PostausgangErgebnis r;
            KELVO_VERSUCH(r.done_at, z.i64_opt(0));
            KELVO_VERSUCH(r.new_id, z.text_opt(1));
            return r;
        });
}

std::expected<std::int64_t, StoreError> store_discard_or_retry_outbox_entry(
    Store& store, std::string_view account, std::string_view client_token, bool retry) {
    // Both branches return the number of orders touched; 0 means the order was done, not found, or
    // has an outcome that is not confirmed.
    if (retry) {
        // With attempts back at 0 the next batch can pick the order again. created_at is kept, so
        // it returns to its old place ahead of younger orders rather than to the end.
        return store.db().ausfuehren(
            "UPDATE outbox SET attempts=0,last_error=NULL,last_error_unbekannt=NULL,"
            "last_error_journal=NULL WHERE "
            "account=?1 "
            "AND client_token=?2 "
            "AND done_at IS NULL" KELVO_ERGEBNIS_BESTAETIGT,
            account, client_token);
    }
    return verwerfen(store, account, client_token, false);
}

std::expected<std::int64_t, StoreError> store_discard_unclear_outbox_entry(
    Store& store, std::string_view account, std::string_view client_token) {
    // Drops the order even if the provider may have carried it out already, so this is for a
    // deliberate decision of the user. The message is still marked for rereading, which brings the
    // local row in line with whatever happened.
    return verwerfen(store, account, client_token, true);
}

// Counterpart in C++ of the KELVO_ERGEBNIS_BESTAETIGT condition, for code that already holds the
// text. A new wording has to be added in both places, or the view would offer actions that the
// statements then refuse.
bool postausgang_ergebnis_unklar(const std::optional<std::string>& last_error) {
    // No error text means nothing is in doubt. The text POSTAUSGANG_WIRD_GEPRUEFT is exempt as a
    // whole; a longer text that contains it still goes through the tests below.
    if (!last_error || *last_error == POSTAUSGANG_WIRD_GEPRUEFT) return false;
    // As the store's LIKE tests: ASCII letters without case, the rest exactly.
    std::string klein = *last_error;
    // Umlauts are left alone, as their UTF-8 bytes lie outside A to Z. "AUSFÜHRUNG BEGONNEN"
    // therefore becomes "ausfÜhrung begonnen" and does not match, just as with SQLite's LIKE. The
    // literals below must be written in lower case.
    for (char& c : klein)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return klein.starts_with("ausführung begonnen") ||
           klein.find("ergebnis beim anbieter prüfen") != std::string::npos ||
           klein.find("ergebnis noch nicht bestätigt") != std::string::npos;
}

// --- Moves ---

std::expected<std::vector<MoveRefreshRow>, StoreError> store_list_moves_awaiting_refresh(
    Store& store, std::string_view account) {
    // The join on the refresh key picks out completed moves whose message has not been read at its
    // new place yet. They come in order of completion, so successive moves of one message can be
    // handled in sequence.
    KELVO_VERSUCH(
        auto a,
        store.db().vorbereiten(
            "SELECT o.client_token, "
            "json_extract(CASE WHEN json_valid(o.payload) THEN o.payload END,'$.Move.id'), "
            "json_extract(CASE WHEN json_valid(o.payload) THEN o.payload END,'$.Move.to'), "
            "o.new_id FROM outbox o JOIN account_settings s ON s.account = o.account AND s.key = "
            "'outgoing_move_refresh:' || o.client_token WHERE o.account = ?1 AND o.done_at IS NOT "
            "NULL ORDER BY o.done_at, o.rowid"));
    return a.binden(account).alle(zug_zeile);
}

// Follows a message id through completed moves to where the message is now. If m1 became m2 in
// folder X and m2 became m3 in folder Y, asking for m1 gives m3 and Y. An empty result means that
// no move is known or that the chain cannot be followed to its end.
std::expected<std::optional<MoveTarget>, StoreError> store_follow_completed_moves(
    Store& store, std::string_view account, std::string_view message_id) {
    // Written exactly as the partial index idx_outbox_completed_move declares
    // its expression and condition, so each hop is one index lookup.
    KELVO_VERSUCH(auto schritt,
                  store.db().vorbereiten(
                      "SELECT new_id, json_extract(" KELVO_NUTZLAST
                      ", '$.Move.to') FROM outbox WHERE account=?1 AND done_at IS NOT NULL AND "
                      "new_id IS NOT NULL AND json_extract(" KELVO_NUTZLAST
                      ", '$.Move.id')=?2 AND json_type(" KELVO_NUTZLAST
                      ", '$.Move.to')='text' ORDER BY done_at DESC, rowid DESC LIMIT 1"));
    std::string aktuell(message_id);
    std::optional<MoveTarget> ergebnis;
    std::unordered_set<std::string> besucht;
    // If an id was moved more than once, the latest completed move counts, through done_at DESC.
    // besucht holds the ids already looked up, one more with each hop.
    for (;;) {
        if (!besucht.insert(aktuell).second) return std::optional<MoveTarget>{};  // a cycle
        KELVO_VERSUCH(auto zug,
                      schritt.binden(account, aktuell)
                          .erste([](const Zeile& z) -> std::expected<MoveTarget, StoreError> {
                              MoveTarget m;
                              KELVO_VERSUCH(m.new_id, z.text(0));
                              KELVO_VERSUCH(m.folder, z.text(1));
                              return m;
                          }));
        // The chain ends here: either the last target reached, or empty if not even the first id
        // was moved.
        if (!zug) return ergebnis;
        // The move was done but the new id is not known. The target of an earlier hop is dropped
        // on purpose, since the message is no longer there.
        if (zug->new_id.empty()) return std::optional<MoveTarget>{};
        ergebnis = std::move(*zug);
        // A move may leave the id unchanged. Without this exit the next round would find the id in
        // besucht and report a loop instead of the new folder.
        if (ergebnis->new_id == aktuell) return ergebnis;
        // On hop n besucht holds n ids, so hop 127 passes and hop 128 gives up.
        if (besucht.size() > MAX_ZUEGE) return std::optional<MoveTarget>{};
        aktuell = ergebnis->new_id;
    }
}

// --- Orders held back behind a move of their message ---

std::expected<std::optional<OffenerZug>, StoreError> store_open_move_before(
    Store& store, std::string_view account, std::string_view message_id,
    std::string_view client_token) {
    // Finds the nearest earlier move of the same message that a later order has to wait for.
    // Earlier means by created_at and then rowid: with equal times, row 5 comes before row 7. A
    // move is open while it is pending, or when it is done but has no new id and its refresh key
    // still stands, as the waiting order could not name the message yet. If client_token is
    // unknown, the subquery a is empty and so is the result.
    KELVO_VERSUCH(
        auto a,
        store.db().vorbereiten(
            "SELECT o.client_token, json_extract(" KELVO_NUTZLAST_O
            ", '$.Move.to'), o.created_at, o.done_at IS NOT NULL, o.attempts, (SELECT s.value "
            "FROM account_settings s WHERE s.account = o.account AND s.key = "
            "'outgoing_move_settled:' || o.client_token) FROM outbox o, (SELECT created_at AS c, "
            "rowid AS r FROM outbox WHERE client_token = ?3) a WHERE o.account = ?1 AND "
            // Our own writer puts the variant first: a cheap test before the JSON is read.
            "substr(o.payload, 1, 8) = '{\"Move\":' AND "
            "json_extract(" KELVO_NUTZLAST_O ", '$.Move.id') = ?2 AND json_type(" KELVO_NUTZLAST_O
            ", '$.Move.to') = 'text' AND (o.created_at < a.c OR (o.created_at = a.c AND o.rowid < "
            "a.r)) AND (o.done_at IS NULL OR (COALESCE(o.new_id, '') = '' AND EXISTS (SELECT 1 "
            "FROM account_settings s WHERE s.account = o.account AND s.key = "
            "'outgoing_move_refresh:' || o.client_token))) ORDER BY o.created_at DESC, o.rowid "
            "DESC LIMIT 1"));
    return a.binden(account, message_id, client_token)
        .erste([](const Zeile& z) -> std::expected<OffenerZug, StoreError> {
            // erledigt separates the two cases: true means moved at the provider with the new id
            // still missing, false means not completed. geklaert carries the value of the settled
            // key and is empty if there is none.
            OffenerZug r;
            KELVO_VERSUCH(r.client_token, z.text(0));
            KELVO_VERSUCH(r.to, z.text(1));
            KELVO_VERSUCH(r.created_at, z.i64(2));
            KELVO_VERSUCH(r.erledigt, z.flag(3));
            KELVO_VERSUCH(r.attempts, z.u32(4));
            KELVO_VERSUCH(r.geklaert, z.text_opt(5));
            return r;
        });
}

std::expected<std::vector<MoveRefreshRow>, StoreError> store_list_unsettled_blocked_moves(
    Store& store, std::string_view account, std::uint32_t max_attempts) {
    // Pending moves at the attempt limit, claimed ones included, for which no settled key exists
    // yet. Once that key is written the move drops out of this list, while store_open_move_before
    // still finds it and hands over the key's value.
    KELVO_VERSUCH(
        auto a, store.db().vorbereiten(
                    "SELECT o.client_token, json_extract(" KELVO_NUTZLAST_O
                    ", '$.Move.id'), json_extract(" KELVO_NUTZLAST_O
                    ", '$.Move.to'), o.new_id FROM outbox o WHERE o.account = ?1 AND o.done_at IS "
                    "NULL AND o.attempts >= ?2 AND json_type(" KELVO_NUTZLAST_O
                    ", '$.Move.id') = 'text' AND json_type(" KELVO_NUTZLAST_O
                    ", '$.Move.to') = 'text' AND NOT EXISTS (SELECT 1 FROM account_settings s "
                    "WHERE s.account = o.account AND s.key = 'outgoing_move_settled:' || "
                    "o.client_token) ORDER BY o.created_at, o.rowid"));
    return a.binden(account, max_attempts).alle(zug_zeile);
}

std::expected<std::int64_t, StoreError> store_set_move_new_id(Store& store,
                                                              std::string_view client_token,
                                                              std::string_view new_id) {
    // Fills in a new id that was missing at completion. An id already stored is not overwritten,
    // and 0 is returned then. Afterwards store_open_move_before no longer holds back later orders
    // for this move, and store_follow_completed_moves can pass through it. An empty new_id would
    // change nothing in that respect, since '' is treated like NULL.
    return store.db().ausfuehren(
        "UPDATE outbox SET new_id = ?2 WHERE client_token = ?1 AND done_at IS NOT NULL AND "
        "COALESCE(new_id, '') = ''",
        client_token, new_id);
}

// --- Messages to read again ---

std::expected<void, StoreError> store_mark_for_reread(Store& store, std::string_view account,
                                                      std::string_view id) {
    // Marking a message that is already listed changes nothing and is not an error.
    KELVO_SCHRITT(store.db().ausfuehren(
        "INSERT OR IGNORE INTO nachlesen (account, id) VALUES (?1, ?2)", account, id));
    return {};
}

std::expected<std::vector<std::string>, StoreError> store_list_reread_ids(Store& store,
                                                                          std::string_view account,
                                                                          std::uint32_t limit) {
    // Listing does not remove the ids: the same ones come back until store_clear_reread_id is
    // called. With a limit of 50 and the first 50 left uncleared, later ids would not get their
    // turn.
    KELVO_VERSUCH(auto a, store.db().vorbereiten(
                              "SELECT id FROM nachlesen WHERE account = ?1 ORDER BY id LIMIT ?2"));
    return a.binden(account, limit).alle([](const Zeile& z) { return z.text(0); });
}

std::expected<void, StoreError> store_clear_reread_id(Store& store, std::string_view account,
                                                      std::string_view id) {
    // To be called after the message has been read again; clearing earlier would lose the mark if
    // the reading fails. An id that is not listed is no error.
    KELVO_SCHRITT(
        store.db().ausfuehren("DELETE FROM nachlesen WHERE account = ?1 AND id = ?2", account, id));
    return {};
}

}  // namespace kelvo::store
