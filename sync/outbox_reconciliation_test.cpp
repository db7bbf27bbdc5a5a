/*
 * Tests the recovery mostly through reconcile_outbox, against a test store and a test mailbox. The
 * usual setup is a message "X" in the mailbox, a completed move in the store that turned "A" into
 * "X", and a blocked order that still names "A". Whether the order was completed is then read from
 * the run's summary or from the order's row. The remaining cases cover the pause between
 * recoveries, the chunked lookup, and the failure kind that the executor stores.
 */
#include "sync/outbox_reconciliation.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "store/konten.hpp"
#include "store/mail/nachrichten.hpp"
#include "store/mail/outbox.hpp"
#include "store/schema.hpp"
#include "store/sqlite.hpp"
#include "store/store.hpp"
#include "sync/auftrag.hpp"
#include "sync/outbox.hpp"
#include "sync/test_hilfen.hpp"

namespace kelvo::sync {
namespace {

using test::Op;
using test::post;
using test::Umgebung;
using ::testing::ElementsAre;

// A completed move of `id` that gave the message `new_id` in `to`.
void verschoben(store::Store& s, const std::string& token, const std::string& id,
                const std::string& to, const std::string& new_id) {
    // The finished row is the only link from the old id to the new one; without it the recovery
    // has no id to look up.
    ASSERT_TRUE(store::store_enqueue_outbox(s, token, "a",
                                            mutation_als_json(core::mutation::Move{id, to}), 1));
    ASSERT_TRUE(store::store_complete_outbox_entry(s, token, 2, new_id));
}

// How the failure kind stands in the row: true for unbekannt, false for anderer, NULL for vorher.
enum class Art { unbekannt, anderer, vorher };

// A blocked order with the given failure text and kind; `vorher`: a row
// written before the outbox kept the kind, which the schema step left empty.
std::string gesperrt(store::Store& s, const core::Mutation& m, const std::string& fehler,
                     Art art = Art::unbekannt) {
    auto t = outbox_mutation_einreihen(s, "x", "a", m, 3);
    EXPECT_TRUE(t);
    // Five attempts reach POSTAUSGANG_VERSUCHE, so the executor no longer runs the order and only
    // the recovery can complete it.
    EXPECT_TRUE(
        store::store_set_outbox_attempts(s, *t, fehler, 5, {.unbekannt = art == Art::unbekannt}));
    // The call above stored false for this case, so the column has to be emptied afterwards.
    if (art == Art::vorher)
        store::test::sql(
            s, "UPDATE outbox SET last_error_unbekannt = NULL WHERE client_token = '" + *t + "'");
    return *t;
}

// A store error and a missing setting both come back as nullopt.
std::optional<std::string> setting(Umgebung& u, std::string_view key) {
    return store::store_get_account_setting(u.store, "a", key).value_or(std::nullopt);
}

TEST(OutboxRecovery, CompletesOrdersAlreadyInPlaceUnderTheNewId) {
    // X is read and lies in "Archiv", so of the orders below only the first matches: the second
    // wants it unread, the third wants it in "Papierkorb", and the fourth failed for another
    // reason and is never a candidate.
    Umgebung u;
    auto x = post("X", "Archiv");
    x.is_read = true;
    u.postfach.ablegen(x);
    verschoben(u.store, "ruecke-1", "A", "Archiv", "X");
    const auto lesen = gesperrt(u.store, core::mutation::MarkRead{"A", true}, "Nicht gefunden: A");
    const auto bleibt_ungelesen = gesperrt(u.store, core::mutation::MarkRead{"A", false},
                                           "A ist beim Server nicht (mehr) bekannt.");
    const auto woanders =
        gesperrt(u.store, core::mutation::Move{"A", "Papierkorb"}, "Nicht gefunden: A");
    const auto anderer_fehler = gesperrt(u.store, core::mutation::MarkRead{"A", true},
                                         "Der Server meldet einen Fehler (500): x", Art::anderer);

    const auto s = reconcile_outbox(u.ctx, 100'000, 50);
    ASSERT_TRUE(s) << s.error().text();
    // One order completed, none deferred, and the three others still blocked after the run.
    EXPECT_EQ(*s, (OutboxSummary{1, 0, 3}));
    EXPECT_EQ(u.text("SELECT new_id FROM outbox WHERE client_token='" + lesen + "'"), "X");
    EXPECT_EQ(u.text("SELECT done_at FROM outbox WHERE client_token='" + lesen + "'"), "100000");
    for (const auto& t : {bleibt_ungelesen, woanders, anderer_fehler})
        EXPECT_EQ(u.text("SELECT done_at FROM outbox WHERE client_token='" + t + "'"), "NULL");
    // 100,000 plus the pause of 300,000.
    EXPECT_EQ(setting(u, OUTBOX_RECOVERY_AFTER), "400000");
    ASSERT_EQ(u.postfach.abrufe().size(), 1u);
    // Three candidates lead to X, yet it is asked for once; the fourth order adds no id.
    EXPECT_THAT(u.postfach.abrufe()[0], ElementsAre("X"));

    // Within the pause nothing is looked at, even with a new candidate.
    gesperrt(u.store, core::mutation::MarkRead{"A", true}, "Nicht gefunden: A");
    // The limit is exact: 399,999 is still below the stored 400,000 and returns early, while
    // 400,000 itself runs and completes the new order.
    EXPECT_EQ(reconcile_outbox(u.ctx, 399'999, 50)->done, 0u);
    EXPECT_EQ(u.postfach.abrufe().size(), 1u);
    EXPECT_EQ(reconcile_outbox(u.ctx, 400'000, 50)->done, 1u);
}

// A row written before the outbox kept the kind is told by its text: a
// claimed move that failed carries the executor's suffix after the adapter's
// text, and the recovery still recognises the unknown message.
TEST(OutboxRecovery, ClaimedMoveWithSuffixIsACandidate) {
    Umgebung u;
    u.postfach.ablegen(post("X", "Archiv"));
    verschoben(u.store, "ruecke-1", "A", "Archiv", "X");
    const auto zug = gesperrt(
        u.store, core::mutation::Move{"A", "Archiv"},
        "A ist beim Server nicht (mehr) bekannt." + std::string(POSTAUSGANG_NICHT_WIEDERHOLT),
        Art::vorher);
    // "AB" begins with the order's id "A" but names another message, so this order must stay
    // blocked although its target folder matches.
    const auto fremd = gesperrt(u.store, core::mutation::Move{"A", "Archiv"},
                                "AB ist beim Server nicht (mehr) bekannt.", Art::vorher);
    EXPECT_EQ(reconcile_outbox(u.ctx, 1'000, 50)->done, 1u);
    EXPECT_EQ(u.text("SELECT new_id FROM outbox WHERE client_token='" + zug + "'"), "X");
    EXPECT_EQ(u.text("SELECT done_at FROM outbox WHERE client_token='" + fremd + "'"), "NULL");
}

TEST(OutboxRecovery, ReadsTheEarliestTimeLeniently) {
    // The run is at 1,000. Text that gives no usable number counts as 0 and lets the recovery run,
    // as do -5 and the equal value 1000. A leading plus sign is accepted, so "+1001" is read as
    // 1001 and holds it back.
    const struct {
        const char* wert;
        bool laeuft;
    } rows[] = {
        {"abc", true}, {"", true},     {"+", true},      {"99999999999999999999", true},
        {"-5", true},  {"1000", true}, {"+1001", false}, {"1001", false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.wert);
        Umgebung u;
        u.postfach.ablegen(post("X", "Archiv"));
        verschoben(u.store, "ruecke-1", "A", "Archiv", "X");
        gesperrt(u.store, core::mutation::Move{"A", "Archiv"}, "Nicht gefunden: A");
        ASSERT_TRUE(store::store_set_account_setting(u.store, "a", OUTBOX_RECOVERY_AFTER, r.wert));
        EXPECT_EQ(reconcile_outbox(u.ctx, 1'000, 50)->done, r.laeuft ? 1u : 0u);
    }
}

TEST(OutboxRecovery, WithoutCandidatesTheTimeIsNotWritten) {
    Umgebung u;
    // The failure fits, but no completed move leads from "A" to a newer id, so the order drops out
    // before any lookup.
    gesperrt(u.store, core::mutation::MarkRead{"A", true}, "Nicht gefunden: A");  // no move
    EXPECT_EQ(reconcile_outbox(u.ctx, 1'000, 50)->done, 0u);
    // An unset time lets the next run look again at once, should a move have completed by then.
    EXPECT_EQ(setting(u, OUTBOX_RECOVERY_AFTER), std::nullopt);
    EXPECT_EQ(u.postfach.aufrufe(Op::fetch_message), 0);
}

TEST(OutboxRecovery, LooksUpInChunksAndPassesOverFailures) {
    Umgebung u;
    for (int i = 0; i < 250; ++i) {
        // Starting at 1000 keeps every number at four digits, so the sorted order of the ids is
        // also their numeric order; the checks on the first and last id below rely on that.
        const std::string n = std::to_string(1000 + i);
        verschoben(u.store, "ruecke-" + n, "A" + n, "Archiv", "X" + n);
        gesperrt(u.store, core::mutation::Move{"A" + n, "Archiv"}, "Nicht gefunden: A" + n);
        u.postfach.ablegen(post("X" + n, "Archiv"));
    }
    // One lookup fails and the others go through.
    u.postfach.fehler(Op::fetch_message, core::BackendError::network("weg"));
    const auto s = reconcile_outbox(u.ctx, 1'000, 50);
    ASSERT_TRUE(s);
    // 250 orders less the 100 of the failed chunk; the run itself still succeeds.
    EXPECT_EQ(s->done, 150u);
    const auto abrufe = u.postfach.abrufe();
    // The failed call is listed too, so the three chunks of 100, 100 and 50 show that the loop
    // went on after it.
    ASSERT_EQ(abrufe.size(), 3u);
    EXPECT_EQ(abrufe[0].size(), 100u);
    EXPECT_EQ(abrufe[1].size(), 100u);
    EXPECT_EQ(abrufe[2].size(), 50u);
    EXPECT_EQ(abrufe[0].front(), "X1000");
    EXPECT_EQ(abrufe[2].back(), "X1249");
}

TEST(OutboxRecovery, NextTimeSaturates) {
    Umgebung u;
    u.postfach.ablegen(post("X", "Archiv"));
    verschoben(u.store, "ruecke-1", "A", "Archiv", "X");
    gesperrt(u.store, core::mutation::Move{"A", "Archiv"}, "Nicht gefunden: A");
    // Only 10 below the maximum, so adding 300,000 would overflow; the stored time must be the
    // maximum itself.
    const auto spaet = std::numeric_limits<std::int64_t>::max() - 10;
    EXPECT_EQ(reconcile_outbox(u.ctx, spaet, 50)->done, 1u);
    EXPECT_EQ(setting(u, OUTBOX_RECOVERY_AFTER),
              std::to_string(std::numeric_limits<std::int64_t>::max()));
}

// The stored kind decides, never the wording: a text that reads like a
// not-found answer counts only in a row written before the kind was kept.
TEST(OutboxRecovery, DecidesByTheStoredKindNotByTheWording) {
    // Every row has the same order and the same finished move, so text and kind alone decide. The
    // same two not-found texts appear once with the kind stored as false, where they must not
    // count, and once with it empty, where they must.
    const struct {
        const char* name;
        const char* fehler;
        Art art;
        bool versoehnt;
    } rows[] = {
        {"kind with any wording", "Microsoft 365: itemNotFound", Art::unbekannt, true},
        {"not-found wording without the kind", "Nicht gefunden: A", Art::anderer, false},
        {"adapter wording without the kind", "A ist beim Server nicht (mehr) bekannt.",
         Art::anderer, false},
        {"earlier row, not-found text", "Nicht gefunden: A", Art::vorher, true},
        {"earlier row, adapter text", "A ist beim Server nicht (mehr) bekannt.", Art::vorher, true},
        {"earlier row, other failure", "Der Server meldet einen Fehler (500): x", Art::vorher,
         false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        Umgebung u;
        u.postfach.ablegen(post("X", "Archiv"));
        verschoben(u.store, "ruecke-1", "A", "Archiv", "X");
        const auto t = gesperrt(u.store, core::mutation::Move{"A", "Archiv"}, r.fehler, r.art);
        ASSERT_TRUE(reconcile_outbox(u.ctx, 1'000, 50));
        // The flag done_at IS NOT NULL reads as 1 for a completed order and 0 for one still
        // blocked.
        EXPECT_EQ(u.text("SELECT done_at IS NOT NULL FROM outbox WHERE client_token='" + t + "'"),
                  r.versoehnt ? "1" : "0");
    }
}

// What the executor stores beside the text: the provider's unknown-message
// answer and its not-found error count, a refusal whose text names the same
// words does not.
TEST(OutboxRecovery, TheExecutorStoresTheProvidersKind) {
    using core::BackendError;
    // Here the executor itself makes the failures. The first row prepares nothing: the mailbox
    // simply holds no message "A". The other two queue an error for each of the five attempts.
    const struct {
        const char* name;
        std::function<void(test::TestPostfach&)> antwort;
        const char* gespeichert;
    } rows[] = {
        {"unknown message", [](auto&) {}, "1"},
        {"not-found error",
         [](auto& p) { p.fehler(Op::apply_mutation, BackendError::not_found("A"), 5); }, "1"},
        {"refusal with the same words",
         [](auto& p) {
             // The text has the very prefix that the fallback accepts, so a kind derived from
             // wording would wrongly be stored as 1.
             p.fehler(Op::apply_mutation, BackendError::server(400, "Nicht gefunden: A"), 5);
         },
         "0"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        Umgebung u;
        r.antwort(u.postfach);
        auto t =
            outbox_mutation_einreihen(u.store, "x", "a", core::mutation::MarkRead{"A", true}, 3);
        ASSERT_TRUE(t);
        // The wait after a failure doubles from 5 s, so the longest one between five attempts is
        // 40 s. Steps of 60 s therefore let every run make an attempt.
        for (std::int64_t lauf = 0; lauf < 5; ++lauf)
            ASSERT_TRUE(reconcile_outbox(u.ctx, 1'000 + lauf * 60'000, 50));
        // Confirms that the attempts are used up, so the kind checked next belongs to a blocked
        // order.
        EXPECT_EQ(u.text("SELECT attempts >= 5 FROM outbox WHERE client_token='" + *t + "'"), "1");
        EXPECT_EQ(u.text("SELECT last_error_unbekannt FROM outbox WHERE client_token='" + *t + "'"),
                  r.gespeichert);
    }
}

// A file from before the step: its blocked order has no kind, and its text
// still lets the recovery complete it.
TEST(OutboxRecovery, AnOrderStoredBeforeTheKindIsToldByItsText) {
    // Built with the program's own writer, so the recovery can parse the payloads inserted as
    // plain SQL below.
    const std::string zug = mutation_als_json(core::mutation::Move{"A", "Archiv"});
    const std::string lesen = mutation_als_json(core::mutation::MarkRead{"A", true});
    auto s = test::speicher_vom_vorigen_schritt(
        "INSERT INTO accounts VALUES ('a', 'A', 'a@x.de', 'graph');"
        "INSERT INTO outbox (client_token, account, payload, attempts, created_at, done_at, "
        "new_id) VALUES ('zug', 'a', '" +
        zug +
        "', 0, 1, 2, 'X');"
        "INSERT INTO outbox (client_token, account, payload, attempts, last_error, created_at) "
        "VALUES ('lesen', 'a', '" +
        lesen + "', 5, 'Nicht gefunden: A', 3);");
    ASSERT_TRUE(s) << s.error().text();
    // The inserted row named no kind; NULL here shows that opening the store did not fill one in,
    // which would bypass the text.
    EXPECT_EQ(store::test::text(*s,
                                "SELECT last_error_unbekannt FROM outbox WHERE "
                                "client_token = 'lesen'"),
              "NULL");
    // Mailbox and context are put together by hand because the run has to use the store opened
    // above.
    test::TestPostfach postfach;
    test::standardordner_anlegen(postfach);
    auto x = post("X", "Archiv");
    // The blocked order wants the message read, so X must already be read to count as fulfilled.
    x.is_read = true;
    postfach.ablegen(x);
    Kontext ctx{"a", *s, postfach};
    ASSERT_TRUE(reconcile_outbox(ctx, 1'000, 50));
    // Completion writes the newer id into the row, which shows that the order was settled through
    // the move to X.
    EXPECT_EQ(store::test::text(*s, "SELECT new_id FROM outbox WHERE client_token = 'lesen'"), "X");
}

}  // namespace
}  // namespace kelvo::sync
