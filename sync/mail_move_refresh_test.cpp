/*
 * Runs the refresh against a test provider, a test search index and a real store layer, and checks
 * what is left in each of them. Most tests take the same path: put mail at the provider, sync it
 * in, queue an order, let the executor carry it out, then refresh. The order matters, because the
 * executor leaves the markers the refresh works from. Some tests set the markers through the store
 * instead, to reach a state without the executor. The checks cover message ids per folder, indexed
 * documents, provider call counts and whether a marker is gone or kept.
 */
#include "sync/mail_move_refresh.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "store/konten.hpp"
#include "store/mail/nachrichten.hpp"
#include "store/mail/ordner.hpp"
#include "store/mail/outbox.hpp"
#include "sync/auftrag.hpp"
#include "sync/ordner_abgleich.hpp"
#include "sync/outbox.hpp"
#include "sync/test_hilfen.hpp"
#include "sync/test_suchindex.hpp"
#include "sync/vorbehalt.hpp"

namespace kelvo::sync {
namespace {

using test::Op;
using test::post;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

// Day 100 after the epoch, 8'640'000'000 ms, so a cut-off 30 days back still falls on a positive
// time, day 70.
constexpr std::int64_t JETZT = 100 * 86'400'000LL;

// Account "a" with its own store, provider and index. Tests with several rows build a new one per
// row, since call counts, commits and markers would otherwise carry over.
struct Refresh : test::Umgebung {
    test::TestSuchindex index;

    // Costs one list_folders call, which tests counting that call have to include. EXPECT is used
    // because ASSERT returns from the function and does not compile in a constructor.
    Refresh() {
        auto ordner = postfach.list_folders();
        EXPECT_TRUE(store::store_replace_folders(store, "a", *ordner));
    }

    // A folder pass writes only the store, so the ids it stored are handed to the index here, as
    // the application would do. Each call adds one index commit. Ids the pass removed are not
    // passed on, and no cut-off applies.
    void synchronisieren(const std::string& folder = "INBOX") {
        auto o = sync_folder_step(std::nullopt, ctx, folder, 1, true);
        ASSERT_TRUE(o) << o.error().text();
        ASSERT_TRUE(index.nachrichten_aktualisieren(store, "a", o->stored_ids, true));
        ASSERT_TRUE(index.commit());
    }
    // Returns the order's client token, by which tests later find its outbox row.
    std::string einreihen(const core::Mutation& m, std::int64_t wann = 10) {
        auto t = outbox_mutation_einreihen(store, "x", "a", m, wann);
        EXPECT_TRUE(t);
        return *t;
    }
    void ausfuehren() {
        auto s = reconcile_outbox(ctx, 50, 50);
        ASSERT_TRUE(s) << s.error().text();
    }
    std::expected<void, RefreshError> auffrischen() { return mail_move_refresh(ctx, index, JETZT); }
    // A failed read and a setting that was never written both come back as nullopt; a cleared
    // marker is different, it reads "0".
    std::optional<std::string> setting(const std::string& key) {
        return store::store_get_account_setting(store, "a", key).value_or(std::nullopt);
    }
    // Each completed move has its own key, so two moves of one message count as two.
    std::int64_t marker() {
        return zahl(
            "SELECT COUNT(*) FROM account_settings WHERE key LIKE 'outgoing_move_refresh:%'");
    }
    bool eingereiht(const std::string& id) {
        return zahl("SELECT COUNT(*) FROM embed_queue WHERE doc_key='a/" + id + "'") == 1;
    }
};

using Zugart = test::TestPostfach::Zugart;

// The user moves m1 to the archive and flags it right away: the local copy
// changes, both orders are queued under the old id.
std::pair<std::string, std::string> verschieben_und_markieren(Refresh& r) {
    r.postfach.ablegen(post("m1"));
    r.synchronisieren();
    r.synchronisieren("Archiv");
    // Imitates the change the user sees at once: the row already shows the target folder and the
    // flag, while its id is still m1 and the provider has done nothing yet.
    store::test::sql(r.store, "UPDATE messages SET folder='Archiv', is_flagged=1 WHERE id='m1'");
    // A braced list is evaluated left to right, so the move is queued before the flag.
    return {r.einreihen(core::mutation::Move{"m1", "Archiv"}, 10),
            r.einreihen(core::mutation::Flag{"m1", true}, 11)};
}

// Executor and refresh as a flush runs them, then a later flush and a pass.
void abarbeiten(Refresh& r) {
    // Two rounds are needed: in the first the move is carried out and the refresh finds the
    // message. The flag waits for that, and the executor runs ahead of the refresh, so it can go
    // out in the second round at the earliest.
    for (int i = 0; i < 2; ++i) {
        r.ausfuehren();
        ASSERT_TRUE(r.auffrischen());
    }
    // Passes over source and target, so that an old copy coming back or a new one being dropped
    // would show in the checks.
    r.synchronisieren();
    r.synchronisieren("Archiv");
}

// A flag set right after a move is held back until the refresh has found the
// moved message, then carried out there, in every way providers report moves,
// also where an order for a vanished id answers success and does nothing.
TEST(MoveRefresh, FlagAfterAMoveReachesTheMovedMessage) {
    // Three ways of reporting a move, each with and without silent success for unknown ids. With
    // `still` set, a flag sent too early to m1 would raise no error, so only the flag on the moved
    // message proves it arrived.
    const struct {
        Zugart art;
        bool still;
        const char* neue_id;
    } rows[] = {
        {Zugart::neue_id, false, "m1.Archiv"},     {Zugart::ohne_neue_id, false, "m1.Archiv"},
        {Zugart::id_bleibt, false, "m1"},          {Zugart::neue_id, true, "m1.Archiv"},
        {Zugart::ohne_neue_id, true, "m1.Archiv"}, {Zugart::id_bleibt, true, "m1"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.neue_id) + (row.still ? " still" : ""));
        Refresh r;
        r.postfach.zugart_setzen(row.art);
        r.postfach.unbekannte_still_setzen(row.still);
        const auto [zug, flag] = verschieben_und_markieren(r);
        abarbeiten(r);
        ASSERT_TRUE(r.postfach.nachricht(row.neue_id));
        EXPECT_TRUE(r.postfach.nachricht(row.neue_id)->is_flagged);
        EXPECT_THAT(r.ids("Archiv"), ElementsAre(row.neue_id));
        EXPECT_THAT(r.ids("INBOX"), IsEmpty());
        EXPECT_EQ(
            r.zahl("SELECT is_flagged FROM messages WHERE id='" + std::string(row.neue_id) + "'"),
            1);
        EXPECT_EQ(r.zahl("SELECT COUNT(*) FROM outbox WHERE done_at IS NULL"), 0);
        // The move and the flag, each carried out once.
        EXPECT_EQ(r.postfach.angewandt().size(), 2u);
    }
}

// A move that fails for good leaves the message where it was: it is restored
// there locally, and the held flag goes to it under its old id.
TEST(MoveRefresh, FlagAfterAFailedMoveReachesTheMessageUnderItsOldId) {
    Refresh r;
    // A single prepared result, used up by the move as the first order; the flag after it gets the
    // provider's normal answer.
    r.postfach.ergebnisse({core::outcome::Failed{"Zielordner voll", 0}});
    const auto [zug, flag] = verschieben_und_markieren(r);
    abarbeiten(r);
    EXPECT_TRUE(r.postfach.nachricht("m1")->is_flagged);
    EXPECT_EQ(r.postfach.nachricht("m1")->folder, "INBOX");
    EXPECT_THAT(r.ids("INBOX"), ElementsAre("m1"));
    EXPECT_THAT(r.ids("Archiv"), IsEmpty());
    EXPECT_EQ(r.zahl("SELECT is_flagged FROM messages WHERE id='m1'"), 1);
    EXPECT_EQ(r.text("SELECT done_at IS NOT NULL FROM outbox WHERE client_token='" + flag + "'"),
              "1");
    // The move itself stays as it ended: failed, for the user to look at.
    EXPECT_EQ(r.text("SELECT last_error FROM outbox WHERE client_token='" + zug + "'"),
              "Zielordner voll" + std::string(POSTAUSGANG_NICHT_WIEDERHOLT));
}

// When the moved message is nowhere to be found, the held change ends with
// its own text, and nothing stale stays in the local copy.
TEST(MoveRefresh, FlagAfterAMoveWhoseMessageIsGoneEndsWithItsText) {
    Refresh r;
    r.postfach.zugart_setzen(Zugart::ohne_neue_id);
    const auto [zug, flag] = verschieben_und_markieren(r);
    r.ausfuehren();
    // The message vanishes between executor and refresh. With no new id reported, the target
    // folder is the only place to look, and it is no longer there.
    r.postfach.still_entfernen("m1.Archiv");
    ASSERT_TRUE(r.auffrischen());
    abarbeiten(r);
    EXPECT_EQ(r.text("SELECT last_error FROM outbox WHERE client_token='" + flag + "'"),
              ZUG_UNAUFFINDBAR);
    EXPECT_EQ(r.zahl("SELECT attempts FROM outbox WHERE client_token='" + flag + "'"), 5);
    EXPECT_EQ(r.zahl("SELECT COUNT(*) FROM messages"), 0);
    // Only the move reached the provider; the flag ended without being sent.
    EXPECT_EQ(r.postfach.angewandt().size(), 1u);
    EXPECT_EQ(r.marker(), 0);
}

// Only the exact text "1" marks a folder. The value is neither trimmed nor read as a number or a
// truth value, and one that does not count is left as it stands.
TEST(MoveRefresh, NothingMarkedChangesNothing) {
    for (const char* wert : {"0", "true", " 1", "1 "}) {
        SCOPED_TRACE(wert);
        Refresh r;
        ASSERT_TRUE(store::store_set_account_setting(r.store, "a", "outgoing_refresh_sent", wert));
        ASSERT_TRUE(r.auffrischen());
        EXPECT_EQ(r.postfach.aufrufe(Op::list_folders), 1);  // the constructor's only
        EXPECT_EQ(r.postfach.aufrufe(Op::fetch_message), 0);
        EXPECT_EQ(r.index.commits, 0u);
        EXPECT_EQ(r.setting("outgoing_refresh_sent"), wert);
    }
}

// The executor was told the new id, so the refresh fetches m1.Archiv directly. The old row,
// document and embedding entry must go with it, or the mail would show up twice.
TEST(MoveRefresh, MovedMessageIsFollowedToItsNewId) {
    Refresh r;
    r.postfach.ablegen(post("m1"));
    r.synchronisieren();
    r.einreihen(core::mutation::Move{"m1", "Archiv"});
    r.ausfuehren();
    ASSERT_EQ(r.marker(), 1);

    ASSERT_TRUE(r.auffrischen());
    EXPECT_THAT(r.ids("Archiv"), ElementsAre("m1.Archiv"));
    EXPECT_THAT(r.ids("INBOX"), IsEmpty());
    EXPECT_THAT(r.index.sichtbar, ElementsAre("a/m1.Archiv"));
    EXPECT_TRUE(r.eingereiht("m1.Archiv"));
    EXPECT_FALSE(r.eingereiht("m1"));
    EXPECT_EQ(r.marker(), 0);
    // One commit from the first sync and one from the refresh.
    EXPECT_EQ(r.index.commits, 2u);
}

// Mail in the trash stays in the store but is not searchable: the new id goes to the index only as
// a removal, and neither id may remain in the embedding queue.
TEST(MoveRefresh, MoveIntoTrashLeavesTheIndex) {
    Refresh r;
    r.postfach.ablegen(post("m1"));
    r.synchronisieren();
    r.einreihen(core::mutation::Move{"m1", "Papierkorb"});
    r.ausfuehren();
    ASSERT_TRUE(r.auffrischen());
    EXPECT_THAT(r.ids("Papierkorb"), ElementsAre("m1.Papierkorb"));
    EXPECT_THAT(r.index.sichtbar, IsEmpty());
    EXPECT_THAT(r.index.entfernt, Contains("a/m1.Papierkorb"));
    EXPECT_FALSE(r.eingereiht("m1.Papierkorb"));
    EXPECT_FALSE(r.eingereiht("m1"));
}

// The provider answers the fetch without the new id. That is no failure, but the old copy, its
// document and the marker stay, since dropping m1 first would leave no local copy at all.
TEST(MoveRefresh, NewIdNotReturnedKeepsEverything) {
    Refresh r;
    r.postfach.ablegen(post("m1"));
    r.synchronisieren();
    r.einreihen(core::mutation::Move{"m1", "Archiv"});
    r.ausfuehren();
    r.postfach.still_entfernen("m1.Archiv");
    ASSERT_TRUE(r.auffrischen());
    EXPECT_THAT(r.ids("INBOX"), ElementsAre("m1"));
    EXPECT_EQ(r.marker(), 1);
    EXPECT_THAT(r.index.sichtbar, ElementsAre("a/m1"));
}

// Without a reported id there is nothing to fetch, so the target folder is synced instead, once
// for both moves. m1 still sits in INBOX locally and m2 already in Archiv; both must end in
// Archiv, and the unmoved m3 must stay.
TEST(MoveRefresh, MovesWithoutNewIdSyncTheTargetOnce) {
    Refresh r;
    r.postfach.ids_behalten_setzen(true);
    r.postfach.neue_ids_melden_setzen(false);
    for (const char* id : {"m1", "m2", "m3"}) r.postfach.ablegen(post(id));
    r.synchronisieren();
    r.synchronisieren("Archiv");
    r.einreihen(core::mutation::Move{"m1", "Archiv"}, 10);
    r.einreihen(core::mutation::Move{"m2", "Archiv"}, 11);
    r.ausfuehren();
    // The user's local copy already shows m2 in the target folder.
    store::test::sql(r.store, "UPDATE messages SET folder='Archiv' WHERE id='m2'");
    const int vorher = r.postfach.aufrufe(Op::sync_folder);

    ASSERT_TRUE(r.auffrischen());
    EXPECT_EQ(r.postfach.aufrufe(Op::sync_folder), vorher + 1);
    EXPECT_EQ(r.postfach.aufrufe(Op::fetch_message), 0);
    EXPECT_THAT(r.ids("Archiv"), UnorderedElementsAre("m1", "m2"));
    EXPECT_THAT(r.ids("INBOX"), ElementsAre("m3"));
    EXPECT_EQ(r.marker(), 0);
}

// A becomes A.Archiv and then A.Archiv.Gesendet, with one marker per move. Only the last id still
// exists at the provider, so only that one is fetched, while both earlier ids leave the index.
TEST(MoveRefresh, ChainOfMovesIsFetchedOnce) {
    Refresh r;
    r.postfach.ablegen(post("A"));
    r.synchronisieren();
    r.einreihen(core::mutation::Move{"A", "Archiv"}, 10);
    r.ausfuehren();
    // Queued under the first id; the executor follows the first move.
    r.einreihen(core::mutation::Move{"A", "Gesendet"}, 20);
    r.ausfuehren();
    ASSERT_EQ(r.marker(), 2);
    const int vorher = r.postfach.aufrufe(Op::fetch_message);

    ASSERT_TRUE(r.auffrischen());
    const auto abrufe = r.postfach.abrufe();
    EXPECT_EQ(r.postfach.aufrufe(Op::fetch_message), vorher + 1);
    EXPECT_THAT(abrufe.back(), ElementsAre("A.Archiv.Gesendet"));
    EXPECT_THAT(r.ids("Gesendet"), ElementsAre("A.Archiv.Gesendet"));
    EXPECT_THAT(r.ids("INBOX"), IsEmpty());
    EXPECT_THAT(r.index.entfernt, Contains("a/A"));
    EXPECT_THAT(r.index.entfernt, Contains("a/A.Archiv"));
    EXPECT_EQ(r.marker(), 0);
}

TEST(MoveRefresh, ManyMovesAreFetchedInChunks) {
    Refresh r;
    for (int i = 0; i < 250; ++i) {
        // Numbers from 1000 to 1249 all have four digits, so the ids sort the same as text and as
        // numbers.
        const std::string n = std::to_string(1000 + i);
        ASSERT_TRUE(store::store_enqueue_outbox(
            r.store, "ruecke-" + n, "a", mutation_als_json(core::mutation::Move{"A" + n, "Archiv"}),
            i));
        // No executor runs in this test: completing the entry with a new id is what leaves the
        // marker.
        ASSERT_TRUE(store::store_complete_outbox_entry(r.store, "ruecke-" + n, 5, "X" + n));
        r.postfach.ablegen(post("X" + n, "Archiv"));
    }
    ASSERT_TRUE(r.auffrischen());
    const auto abrufe = r.postfach.abrufe();
    // 250 moves at REFRESH_STUECK = 100 per request make 100, 100 and 50.
    ASSERT_EQ(abrufe.size(), 3u);
    EXPECT_EQ(abrufe[0].size(), 100u);
    EXPECT_EQ(abrufe[1].size(), 100u);
    EXPECT_EQ(abrufe[2].size(), 50u);
    EXPECT_EQ(r.ids("Archiv").size(), 250u);
    EXPECT_EQ(r.marker(), 0);
}

TEST(MoveRefresh, SentMailArrivesInTheSentFolder) {
    Refresh r;
    r.synchronisieren("Gesendet");
    const std::string roh = "Subject: Angebot\r\nTo: b@x.de\r\n\r\nHallo";
    r.einreihen(core::mutation::Send{"kp-1", {roh.begin(), roh.end()}});
    r.ausfuehren();
    ASSERT_EQ(r.setting("outgoing_refresh_sent"), "1");

    ASSERT_TRUE(r.auffrischen());
    EXPECT_THAT(r.ids("Gesendet"), ElementsAre("gesendet-1"));
    EXPECT_EQ(r.text("SELECT subject FROM messages WHERE id='gesendet-1'"), "Angebot");
    EXPECT_THAT(r.index.sichtbar, ElementsAre("a/gesendet-1"));
    // A finished marker is set to "0", not deleted; the drafts marker was never written and stays
    // absent.
    EXPECT_EQ(r.setting("outgoing_refresh_sent"), "0");
    EXPECT_EQ(r.setting("outgoing_refresh_drafts"), std::nullopt);
}

// A message the provider deleted from the folder leaves the search index too.
TEST(MoveRefresh, DeletedMessagesLeaveTheIndex) {
    Refresh r;
    r.postfach.ablegen(post("alt", "Entwuerfe"));
    r.synchronisieren("Entwuerfe");
    ASSERT_THAT(r.index.sichtbar, ElementsAre("a/alt"));
    r.postfach.entfernen("alt");
    // The order serves to mark the drafts folder. The pass it triggers then reports both the new
    // draft and the removal of "alt", whose document has to be dropped as well.
    r.einreihen(core::mutation::SaveDraft{"kp-entwurf-1", {}});
    r.ausfuehren();
    ASSERT_TRUE(r.auffrischen());
    EXPECT_THAT(r.ids("Entwuerfe"), ElementsAre("entwurf-1"));
    EXPECT_THAT(r.index.sichtbar, ElementsAre("a/entwurf-1"));
}

// The cut-off for 30 days is day 70, 6'048'000'000 ms. "neu" lies exactly on it and stays, because
// only earlier mail is too old; "alt" is 1 ms earlier and is left out. A leading plus is accepted.
// "-5", the empty text, "abc" and 4294967296, one above the 32-bit maximum, give no number and so
// no cut-off.
TEST(MoveRefresh, RetentionCutsTheRefreshedFolder) {
    const struct {
        const char* tage;
        std::vector<std::string> erwartet;
    } rows[] = {
        {"30", {"neu"}},      {"+30", {"neu"}},        {"-5", {"alt", "neu"}},
        {"", {"alt", "neu"}}, {"abc", {"alt", "neu"}}, {"4294967296", {"alt", "neu"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.tage);
        Refresh r;
        r.postfach.ablegen(post("alt", "Gesendet", JETZT - 30 * 86'400'000LL - 1));
        r.postfach.ablegen(post("neu", "Gesendet", JETZT - 30 * 86'400'000LL));
        ASSERT_TRUE(store::store_set_account_setting(r.store, "a", "aufbewahrung_tage", row.tage));
        ASSERT_TRUE(store::store_set_account_setting(r.store, "a", "outgoing_refresh_sent", "1"));
        ASSERT_TRUE(r.auffrischen());
        EXPECT_EQ(r.ids("Gesendet"),
                  std::set<std::string>(row.erwartet.begin(), row.erwartet.end()));
    }
}

TEST(MoveRefresh, MissingSentFolderStillRefreshesDrafts) {
    // Not the Refresh fixture, whose constructor stores the folder list of its own provider; this
    // provider has no sent folder.
    test::Umgebung u;
    test::TestSuchindex index;
    test::TestPostfach ohne;
    ohne.ordner_anlegen("INBOX", core::FolderRole::inbox);
    ohne.ordner_anlegen("Entwuerfe", core::FolderRole::drafts);
    Kontext ctx{"a", u.store, ohne};
    for (const char* key : {"outgoing_refresh_sent", "outgoing_refresh_drafts"})
        ASSERT_TRUE(store::store_set_account_setting(u.store, "a", key, "1"));
    ASSERT_TRUE(mail_move_refresh(ctx, index, JETZT));
    // The sent marker survives, so a later run can still do the work once such a folder exists,
    // and the run itself counts as a success.
    EXPECT_EQ(store::store_get_account_setting(u.store, "a", "outgoing_refresh_sent")->value_or(""),
              "1");
    EXPECT_EQ(
        store::store_get_account_setting(u.store, "a", "outgoing_refresh_drafts")->value_or(""),
        "0");
    // The test never stored a folder list for this provider; the refresh fetched and saved it.
    EXPECT_EQ(store::store_list_folders(u.store, "a")->size(), 2u);
}

TEST(MoveRefresh, FailuresEndTheRunAndKeepTheMarkers) {
    {
        SCOPED_TRACE("sync of the sent folder fails");
        Refresh r;
        // Both folders are marked, so the unchanged drafts marker shows that the failure in the
        // sent folder ended the run before drafts.
        for (const char* key : {"outgoing_refresh_sent", "outgoing_refresh_drafts"})
            ASSERT_TRUE(store::store_set_account_setting(r.store, "a", key, "1"));
        r.postfach.fehler(Op::sync_folder, core::BackendError::network("weg"));
        const auto e = r.auffrischen();
        ASSERT_FALSE(e);
        EXPECT_EQ(e.error().kind, RefreshError::Kind::Sync);
        EXPECT_EQ(e.error().text(), "Adapter: Netzwerkfehler: weg");
        EXPECT_EQ(r.setting("outgoing_refresh_sent"), "1");
        EXPECT_EQ(r.setting("outgoing_refresh_drafts"), "1");
    }
    {
        SCOPED_TRACE("fetch of moved messages fails");
        Refresh r;
        r.postfach.ablegen(post("m1"));
        r.synchronisieren();
        r.einreihen(core::mutation::Move{"m1", "Archiv"});
        r.ausfuehren();
        ASSERT_TRUE(store::store_set_account_setting(r.store, "a", "outgoing_refresh_sent", "1"));
        // An unchanged count afterwards proves that the step for sent and drafts, which needs the
        // folder list, never began.
        const int ordnerlisten = r.postfach.aufrufe(Op::list_folders);
        r.postfach.fehler(Op::fetch_message, core::BackendError::timeout(10));
        ASSERT_FALSE(r.auffrischen());
        EXPECT_EQ(r.marker(), 1);
        EXPECT_EQ(r.postfach.aufrufe(Op::list_folders), ordnerlisten);
        EXPECT_EQ(r.setting("outgoing_refresh_sent"), "1");
    }
    {
        SCOPED_TRACE("index fails");
        Refresh r;
        r.postfach.ablegen(post("m1"));
        r.synchronisieren();
        r.einreihen(core::mutation::Move{"m1", "Archiv"});
        r.ausfuehren();
        // Set only now, because the first sync above needs a working index.
        r.index.scheitern = true;
        const auto e = r.auffrischen();
        ASSERT_FALSE(e);
        EXPECT_EQ(e.error().kind, RefreshError::Kind::Index);
        // The marker goes last, after store and index, so a failing index leaves the move for the
        // next run.
        EXPECT_EQ(r.marker(), 1);
    }
}

}  // namespace
}  // namespace kelvo::sync
