#include "sync/outbox_reconciliation.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>

#include "store/konten.hpp"
#include "store/mail/outbox.hpp"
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
    ASSERT_TRUE(store::store_enqueue_outbox(s, token, "a",
                                            mutation_als_json(core::mutation::Move{id, to}), 1));
    ASSERT_TRUE(store::store_complete_outbox_entry(s, token, 2, new_id));
}

// A blocked order with the given failure text.
std::string gesperrt(store::Store& s, const core::Mutation& m, const std::string& fehler) {
    auto t = outbox_mutation_einreihen(s, "x", "a", m, 3);
    EXPECT_TRUE(t);
    EXPECT_TRUE(store::store_set_outbox_attempts(s, *t, fehler, 5));
    return *t;
}

std::optional<std::string> setting(Umgebung& u, std::string_view key) {
    return store::store_get_account_setting(u.store, "a", key).value_or(std::nullopt);
}

TEST(OutboxRecovery, CompletesOrdersAlreadyInPlaceUnderTheNewId) {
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
                                         "Der Server meldet einen Fehler (500): x");

    const auto s = reconcile_outbox(u.ctx, 100'000, 50);
    ASSERT_TRUE(s) << s.error().text();
    EXPECT_EQ(*s, (OutboxSummary{1, 0, 3}));
    EXPECT_EQ(u.text("SELECT new_id FROM outbox WHERE client_token='" + lesen + "'"), "X");
    EXPECT_EQ(u.text("SELECT done_at FROM outbox WHERE client_token='" + lesen + "'"), "100000");
    for (const auto& t : {bleibt_ungelesen, woanders, anderer_fehler})
        EXPECT_EQ(u.text("SELECT done_at FROM outbox WHERE client_token='" + t + "'"), "NULL");
    EXPECT_EQ(setting(u, OUTBOX_RECOVERY_AFTER), "400000");
    ASSERT_EQ(u.postfach.abrufe().size(), 1u);
    EXPECT_THAT(u.postfach.abrufe()[0], ElementsAre("X"));

    // Within the pause nothing is looked at, even with a new candidate.
    gesperrt(u.store, core::mutation::MarkRead{"A", true}, "Nicht gefunden: A");
    EXPECT_EQ(reconcile_outbox(u.ctx, 399'999, 50)->done, 0u);
    EXPECT_EQ(u.postfach.abrufe().size(), 1u);
    EXPECT_EQ(reconcile_outbox(u.ctx, 400'000, 50)->done, 1u);
}

// A claimed move that failed carries the executor's suffix after the
// adapter's text; the recovery still recognises the unknown message.
TEST(OutboxRecovery, ClaimedMoveWithSuffixIsACandidate) {
    Umgebung u;
    u.postfach.ablegen(post("X", "Archiv"));
    verschoben(u.store, "ruecke-1", "A", "Archiv", "X");
    const auto zug = gesperrt(
        u.store, core::mutation::Move{"A", "Archiv"},
        "A ist beim Server nicht (mehr) bekannt." + std::string(POSTAUSGANG_NICHT_WIEDERHOLT));
    const auto fremd = gesperrt(u.store, core::mutation::Move{"A", "Archiv"},
                                "AB ist beim Server nicht (mehr) bekannt.");
    EXPECT_EQ(reconcile_outbox(u.ctx, 1'000, 50)->done, 1u);
    EXPECT_EQ(u.text("SELECT new_id FROM outbox WHERE client_token='" + zug + "'"), "X");
    EXPECT_EQ(u.text("SELECT done_at FROM outbox WHERE client_token='" + fremd + "'"), "NULL");
}

TEST(OutboxRecovery, ReadsTheEarliestTimeLeniently) {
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
    gesperrt(u.store, core::mutation::MarkRead{"A", true}, "Nicht gefunden: A");  // no move
    EXPECT_EQ(reconcile_outbox(u.ctx, 1'000, 50)->done, 0u);
    EXPECT_EQ(setting(u, OUTBOX_RECOVERY_AFTER), std::nullopt);
    EXPECT_EQ(u.postfach.aufrufe(Op::fetch_message), 0);
}

TEST(OutboxRecovery, LooksUpInChunksAndPassesOverFailures) {
    Umgebung u;
    for (int i = 0; i < 250; ++i) {
        const std::string n = std::to_string(1000 + i);
        verschoben(u.store, "ruecke-" + n, "A" + n, "Archiv", "X" + n);
        gesperrt(u.store, core::mutation::Move{"A" + n, "Archiv"}, "Nicht gefunden: A" + n);
        u.postfach.ablegen(post("X" + n, "Archiv"));
    }
    u.postfach.fehler(Op::fetch_message, core::BackendError::network("weg"));
    const auto s = reconcile_outbox(u.ctx, 1'000, 50);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->done, 150u);
    const auto abrufe = u.postfach.abrufe();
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
    const auto spaet = std::numeric_limits<std::int64_t>::max() - 10;
    EXPECT_EQ(reconcile_outbox(u.ctx, spaet, 50)->done, 1u);
    EXPECT_EQ(setting(u, OUTBOX_RECOVERY_AFTER),
              std::to_string(std::numeric_limits<std::int64_t>::max()));
}

}  // namespace
}  // namespace kelvo::sync
