#include "sync/ordner_abgleich.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <stop_token>

#include "store/abgleich.hpp"
#include "store/mail/nachrichten.hpp"
#include "store/mail/outbox.hpp"
#include "sync/auftrag.hpp"
#include "sync/test_hilfen.hpp"
#include "sync/test_ordner_abgleich.hpp"

namespace kelvo::sync {
namespace {

using namespace abgleichtest;
using test::post;
using test::Umgebung;
using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;
using ::testing::UnorderedElementsAreArray;

TEST(SyncPass, FirstPassStoresEverythingSecondChangesNothing) {
    Umgebung u;
    u.postfach.seitengroesse_setzen(100);
    for (int i = 0; i < 250; ++i) u.postfach.ablegen(post("m" + std::to_string(1000 + i)));

    const auto erste = laufen(u.ctx);
    EXPECT_EQ(erste.stored, 250u);
    EXPECT_EQ(erste.stored_ids.size(), 250u);
    EXPECT_EQ(erste.removed, 0u);
    EXPECT_EQ(erste.pages, 3u);
    EXPECT_EQ(u.ids().size(), 250u);
    EXPECT_EQ(u.zahl("SELECT COUNT(*) FROM embed_queue WHERE doc_key LIKE 'a/m%'"), 250);
    EXPECT_EQ(u.zahl("SELECT completed_at FROM sync_state WHERE collection='INBOX'"), 5'000);
    EXPECT_EQ(u.zahl("SELECT COUNT(*) FROM baseline"), 0);
    EXPECT_EQ(u.text("SELECT account FROM messages WHERE id='m1000'"), "a");

    const auto zweite = laufen(u.ctx);
    EXPECT_EQ(zweite.stored, 0u);
    EXPECT_EQ(zweite.removed, 0u);
    EXPECT_EQ(zweite.pages, 1u);
    EXPECT_EQ(u.postfach.abrufe().size(), 0u);
}

// An automatic mail is stored like any other but never waits for a vector.
TEST(SyncPass, AutomaticMailIsNotQueuedForItsVector) {
    Umgebung u;
    auto abwesend = post("abwesend");
    abwesend.subject = "Automatische Antwort: Urlaub";
    u.postfach.ablegen(abwesend);
    u.postfach.ablegen(post("normal"));
    EXPECT_EQ(laufen(u.ctx).stored, 2u);
    EXPECT_EQ(u.text("SELECT group_concat(doc_key) FROM embed_queue"), "a/normal");
}

TEST(SyncPass, ChangesAndDeletesBetweenTwoPasses) {
    Umgebung u;
    for (const char* id : {"m1", "m2", "m3"}) u.postfach.ablegen(post(id));
    laufen(u.ctx);

    u.postfach.aendern("m1", [](core::Message& m) { m.subject = "Neu"; });
    u.postfach.entfernen("m2");
    u.postfach.ablegen(post("m4"));
    const auto o = laufen(u.ctx);
    EXPECT_EQ(o.stored, 2u);
    EXPECT_THAT(o.stored_ids, ElementsAre("m1", "m4"));
    EXPECT_EQ(o.removed, 1u);
    // A message the feed deleted is reported, so the caller drops its search document too.
    EXPECT_THAT(o.removed_ids, ElementsAre("m2"));
    EXPECT_THAT(u.ids(), UnorderedElementsAre("m1", "m3", "m4"));
    EXPECT_EQ(u.text("SELECT subject FROM messages WHERE id='m1'"), "Neu");
    EXPECT_EQ(u.zahl("SELECT COUNT(*) FROM embed_queue WHERE doc_key='a/m2'"), 0);
}

// Where a message keeps its id across a move, the old folder's feed reports
// a Delete; the copy stored in the new folder must stay, with its search
// document and embedding entry.
TEST(SyncPass, DeleteFromOneFolderLeavesTheMessageInAnother) {
    Umgebung u;
    u.postfach.ablegen(post("m1"));
    u.postfach.ablegen(post("m2"));
    laufen(u.ctx);
    laufen(u.ctx, "Archiv");

    u.postfach.ablegen(post("m1", "Archiv"));  // moved elsewhere, same id
    laufen(u.ctx, "Archiv");
    EXPECT_THAT(u.ids("Archiv"), ElementsAre("m1"));
    u.postfach.entfernen("m2");
    const auto o = laufen(u.ctx);
    EXPECT_EQ(o.removed, 1u);  // m1 was left alone in the other folder
    EXPECT_THAT(o.removed_ids, ElementsAre("m2"));
    EXPECT_THAT(u.ids("Archiv"), ElementsAre("m1"));
    EXPECT_TRUE(u.ids().empty());
    EXPECT_EQ(u.zahl("SELECT COUNT(*) FROM embed_queue WHERE doc_key='a/m1'"), 1);
}

// A provider that names ids it never delivered has removed nothing of ours:
// the pass must not report them as deleted (its search document still goes).
TEST(SyncPass, DeleteOfUnknownIdCountsNothing) {
    Umgebung u;
    Skript p;
    p.seite = [](const core::SyncAnfrage&) {
        return core::SyncBatch{{core::change::Delete{"nie"}}, "t1", false, false};
    };
    Kontext ctx{"a", u.store, p};
    const auto o = laufen(ctx);
    EXPECT_EQ(o.removed, 0u);
    EXPECT_THAT(o.removed_ids, ElementsAre("nie"));
}

TEST(SyncPass, RemovedIdsNameWhatIsGoneAtTheEnd) {
    Umgebung u;
    Skript p;
    p.seite = [](const core::SyncAnfrage&) {
        return core::SyncBatch{
            {core::change::Delete{"zurueck"}, upsert(post("zurueck")), upsert(post("weg")),
             core::change::Delete{"weg"}, core::change::Delete{"weg"}},
            "1",
            false,
            false};
    };
    Kontext ctx{"a", u.store, p};
    const auto o = laufen(ctx);
    EXPECT_EQ(o.removed, 1u);  // only the stored "weg"
    EXPECT_THAT(o.removed_ids, ElementsAre("weg"));
    EXPECT_THAT(o.stored_ids, ElementsAre("zurueck", "weg"));
    EXPECT_THAT(u.ids(), UnorderedElementsAre("zurueck"));
}

TEST(SyncPass, VanishedItemIsRemovedAfterCompleteListing) {
    Umgebung u;
    u.postfach.seitengroesse_setzen(2);
    for (const char* id : {"m1", "m2", "m3", "m4", "m5"}) u.postfach.ablegen(post(id));
    u.postfach.ablegen(post("anderswo", "Archiv"));
    laufen(u.ctx);
    // Stored here but kept elsewhere by the provider: asked for, found, kept.
    ASSERT_TRUE(store::store_upsert_message(u.store, [] {
        auto m = post("anderswo");
        m.account = "a";
        return m;
    }()));

    u.postfach.still_entfernen("m3");
    u.postfach.neu_auflisten();
    const auto o = laufen(u.ctx);
    EXPECT_EQ(o.pages, 2u);
    EXPECT_THAT(o.removed_ids, ElementsAre("m3"));
    EXPECT_EQ(o.removed, 1u);
    EXPECT_THAT(u.ids(), UnorderedElementsAre("m1", "m2", "m4", "m5", "anderswo"));
    ASSERT_EQ(u.postfach.abrufe().size(), 1u);
    EXPECT_THAT(u.postfach.abrufe()[0], UnorderedElementsAre("m3", "anderswo"));
    EXPECT_EQ(u.zahl("SELECT COUNT(*) FROM baseline"), 0);
}

TEST(SyncPass, FailingVanishedCheckRemovesNothingAndIsRepeated) {
    Umgebung u;
    for (const char* id : {"m1", "m2"}) u.postfach.ablegen(post(id));
    laufen(u.ctx);
    u.postfach.still_entfernen("m2");
    u.postfach.neu_auflisten();
    u.postfach.fehler(test::Op::fetch_message, core::BackendError::timeout(30'000));

    const auto fehl = sync_folder_step(std::nullopt, u.ctx, "INBOX", 6'000, true);
    ASSERT_FALSE(fehl);
    EXPECT_EQ(fehl.error().kind, SyncError::Kind::Backend);
    EXPECT_EQ(fehl.error().text(), "Adapter: Zeitüberschreitung nach 30000 ms");
    EXPECT_THAT(u.ids(), UnorderedElementsAre("m1", "m2"));
    EXPECT_EQ(u.text("SELECT completed_at FROM sync_state WHERE collection='INBOX'"), "NULL");
    EXPECT_TRUE(*store::store_count_baseline_marker(u.store, "a", "INBOX"));

    const auto o = laufen(u.ctx);
    EXPECT_THAT(o.removed_ids, ElementsAre("m2"));
    EXPECT_THAT(u.ids(), UnorderedElementsAre("m1"));
}

TEST(SyncPass, FullPageInTheMiddleStartsTheBaselineOver) {
    Umgebung u;
    Skript p;
    p.seite = [](const core::SyncAnfrage& a) {
        if (!a.stand)
            return core::SyncBatch{{upsert(post("x")), upsert(post("y"))}, "1", true, true};
        return core::SyncBatch{{upsert(post("z"))}, "2", false, true};
    };
    Kontext ctx{"a", u.store, p};
    const auto o = laufen(ctx);
    // x and y were listed before the listing began again; z alone is known now.
    EXPECT_THAT(o.removed_ids, UnorderedElementsAre("x", "y"));
    EXPECT_THAT(u.ids(), UnorderedElementsAre("z"));
}

TEST(SyncPass, PageLimitEndsTheRunIncomplete) {
    Umgebung u;
    ASSERT_TRUE(store::store_upsert_message(u.store, stub("s1")));
    Skript p;
    p.seite = [](const core::SyncAnfrage& a) {
        const int n = a.stand ? std::stoi(*a.stand) + 1 : 1;
        return core::SyncBatch{{}, std::to_string(n), true, n == 1};
    };
    Kontext ctx{"a", u.store, p};
    const auto o = laufen(ctx);
    EXPECT_EQ(o.pages, MAX_SEITEN);
    EXPECT_EQ(o.hinweis, std::string(seitengrenze_text));
    EXPECT_TRUE(p.abrufe.empty());  // no stubs, no vanished-item check
    EXPECT_EQ(u.text("SELECT state FROM sync_state WHERE collection='INBOX'"), "1000");
    EXPECT_EQ(u.text("SELECT completed_at FROM sync_state WHERE collection='INBOX'"), "NULL");

    laufen(ctx);
    ASSERT_EQ(p.anfragen.size(), 2 * MAX_SEITEN);
    EXPECT_EQ(p.anfragen[MAX_SEITEN].stand, "1000");
}

// A page answering the very token the store holds (an unchanged folder)
// leaves the row as it is, the pass still completed; a new token is written.
TEST(SyncPass, UnchangedTokenIsNotWrittenAgain) {
    Umgebung u;
    Skript p;
    std::string antwort = "gleich";
    p.seite = [&](const core::SyncAnfrage&) { return core::SyncBatch{{}, antwort, false, false}; };
    Kontext ctx{"a", u.store, p};
    laufen(ctx, "INBOX", true, std::nullopt, 5'000);
    const auto zeile = [&] {
        return u.text(
            "SELECT state || ' ' || updated_at || ' ' || completed_at FROM sync_state "
            "WHERE collection='INBOX'");
    };
    EXPECT_EQ(zeile(), "gleich 5000 5000");
    laufen(ctx, "INBOX", true, std::nullopt, 6'000);
    EXPECT_EQ(zeile(), "gleich 5000 6000");
    antwort = "neu";
    laufen(ctx, "INBOX", true, std::nullopt, 7'000);
    EXPECT_EQ(zeile(), "neu 7000 7000");
}

TEST(SyncPass, ItemsOtherThanMailEnterOnlyTheBaseline) {
    Umgebung u;
    Skript p;
    core::CalendarEvent e;
    e.id = "e1";
    // One page of a listing that goes on: the run stops after it.
    std::stop_source stop;
    Kontext ctx{"a", u.store, p, Laufgrenze{stop.get_token(), std::nullopt}};
    p.seite = [&](const core::SyncAnfrage&) {
        stop.request_stop();
        return core::SyncBatch{
            {core::change::Upsert{"e1", core::Item{e}}, upsert(post("m1"))}, "1", true, true};
    };
    const auto o = laufen(ctx);
    EXPECT_EQ(o.stored, 1u);
    EXPECT_EQ(u.zahl("SELECT COUNT(*) FROM baseline WHERE id IN ('e1','m1')"), 2);
    EXPECT_EQ(u.zahl("SELECT COUNT(*) FROM messages"), 1);
}

TEST(SyncPass, ItemsNamedOnlyAreFetched) {
    Umgebung u;
    Skript p;
    p.seite = [](const core::SyncAnfrage&) {
        return core::SyncBatch{
            {core::change::Upsert{"f1", std::nullopt}, core::change::Upsert{"f2", std::nullopt},
             core::change::Upsert{"f3", std::nullopt}, core::change::Upsert{"f1", std::nullopt}},
            "1",
            false,
            false};
    };
    core::CalendarEvent e;
    e.id = "f2";
    p.abruf = [&](const std::vector<std::string>&) {
        return std::vector<core::Item>{core::Item{e}, core::Item{post("f1")}};
    };
    Kontext ctx{"a", u.store, p};
    const auto o = laufen(ctx);
    ASSERT_EQ(p.abrufe.size(), 1u);
    EXPECT_THAT(p.abrufe[0], ElementsAre("f1", "f2", "f3", "f1"));
    // f2 is an event, f3 was not returned; f1 is written for each of its changes.
    EXPECT_THAT(o.stored_ids, ElementsAre("f1", "f1"));
    EXPECT_THAT(u.ids(), UnorderedElementsAre("f1"));
    // The second write has the whole message too, not what the first left of it.
    EXPECT_EQ(u.text("SELECT subject || ' ' || body_text FROM messages JOIN message_bodies ON "
                     "zeile = messages.rowid WHERE id='f1'"),
              "Betreff f1 Text von f1");
}

// A flags change sets the flags columns of the stored row, under the user's
// waiting orders; a message the store lacks is fetched as for an Upsert.
TEST(SyncPass, FlagsChangeSetsOnlyTheFlags) {
    Umgebung u;
    Skript p;
    core::Message m1 = post("m1");
    m1.extensions["mail.message_id"] = "eins@x";
    p.seite = [&](const core::SyncAnfrage& a) {
        if (!a.stand) return core::SyncBatch{{upsert(m1), upsert(post("m2"))}, "1", false, false};
        const auto flags = [](std::string id) {
            return core::change::Flags{
                std::move(id), true,
                true,          core::Antwortstatus::weitergeleitet,
                {"Rot"},       {{"imap.flags", "$Forwarded Kelvo-Um90 \\Flagged \\Seen"}}};
        };
        return core::SyncBatch{{flags("m1"), flags("m2"), flags("m3")}, "2", false, false};
    };
    p.abruf = [&](const std::vector<std::string>&) {
        core::Message m2 = post("m2");
        m2.subject = "Neu geholt";
        return std::vector<core::Item>{core::Item{m2}};
    };
    Kontext ctx{"a", u.store, p};
    laufen(ctx);
    ASSERT_TRUE(
        outbox_mutation_einreihen(u.store, "x", "a", core::mutation::MarkRead{"m1", false}, 10));
    store::test::sql(u.store, "DELETE FROM messages WHERE id='m2'");

    const auto o = laufen(ctx);
    ASSERT_EQ(p.abrufe.size(), 1u);
    EXPECT_THAT(p.abrufe[0], ElementsAre("m2", "m3"));
    EXPECT_EQ(o.flags_only, 1u);
    EXPECT_EQ(o.stored, 1u);
    EXPECT_THAT(o.stored_ids, ElementsAre("m2"));
    // The waiting order keeps m1 unread; its text and other extensions stay.
    EXPECT_EQ(
        u.text("SELECT is_read || is_flagged || ' ' || antwort || ' ' || kategorien || ' ' || "
               "subject || ' ' || body_text || ' ' || json_extract(extensions, "
               "'$.\"imap.flags\"') || ' ' || json_extract(extensions, "
               "'$.\"mail.message_id\"') FROM messages JOIN message_bodies ON zeile = "
               "messages.rowid WHERE id='m1'"),
        "01 weitergeleitet [\"Rot\"] Betreff m1 Text von m1 "
        "$Forwarded Kelvo-Um90 \\Flagged \\Seen eins@x");
    EXPECT_EQ(u.text("SELECT subject FROM messages WHERE id='m2'"), "Neu geholt");
    EXPECT_THAT(u.ids(), UnorderedElementsAre("m1", "m2"));
}

// Changes of one transaction apply in the order of the feed, though its mail
// is written in statements of many rows: a flags change or delete after the
// upsert of the same mail comes after it.
TEST(SyncPass, ChangesAfterAnUpsertOfTheSameMailComeAfterIt) {
    Umgebung u;
    Skript p;
    p.seite = [](const core::SyncAnfrage& a) {
        if (!a.stand)
            return core::SyncBatch{{upsert(post("m1")), upsert(post("m2"))}, "1", false, false};
        auto neu = post("m1");
        neu.subject = "Neu";
        return core::SyncBatch{{upsert(neu), core::change::Flags{"m1", true, true, {}, {}, {}},
                                upsert(post("m2")), core::change::Delete{"m2"}, upsert(post("m3"))},
                               "2",
                               false,
                               false};
    };
    Kontext ctx{"a", u.store, p};
    laufen(ctx);
    const auto o = laufen(ctx);
    EXPECT_EQ(u.text("SELECT subject || ' ' || is_read || is_flagged FROM messages WHERE id='m1'"),
              "Neu 11");
    EXPECT_THAT(u.ids(), UnorderedElementsAre("m1", "m3"));
    EXPECT_THAT(o.removed_ids, ElementsAre("m2"));
    EXPECT_EQ(u.zahl("SELECT COUNT(*) FROM embed_queue WHERE doc_key IN ('a/m1', 'a/m3')"), 2);
}

TEST(SyncPass, CutoffKeepsOlderMailOut) {
    Umgebung u;
    auto alt = post("alt", "INBOX", 100);
    alt.subject = "Lokal";
    alt.account = "a";
    ASSERT_TRUE(store::store_upsert_message(u.store, alt));
    u.postfach.ablegen(post("alt", "INBOX", 100));
    u.postfach.ablegen(post("neu", "INBOX", 2'000));
    const auto o = laufen(u.ctx, "INBOX", true, 1'000);
    EXPECT_THAT(o.stored_ids, ElementsAre("neu"));
    EXPECT_EQ(u.text("SELECT subject FROM messages WHERE id='alt'"), "Lokal");
}

TEST(SyncPass, StubsAreFilled) {
    Umgebung u;
    for (const char* id : {"s1", "s2", "s3"})
        ASSERT_TRUE(store::store_upsert_message(u.store, stub(id)));
    Skript p;
    p.seite = [](const core::SyncAnfrage&) { return core::SyncBatch{{}, "1", false, false}; };
    p.abruf = [](const std::vector<std::string>&) {
        // s3 stays unknown, s2 is too old; a message nobody asked for is written too.
        return std::vector<core::Item>{core::Item{post("s1")}, core::Item{post("s2", "INBOX", 10)},
                                       core::Item{post("extra")}};
    };
    Kontext ctx{"a", u.store, p};
    const auto o = laufen(ctx, "INBOX", false, 500);
    ASSERT_EQ(p.abrufe.size(), 1u);
    EXPECT_THAT(p.abrufe[0], ElementsAre("s1", "s2", "s3"));
    EXPECT_EQ(o.filled, 2u);
    EXPECT_THAT(o.stored_ids, ElementsAre("s1", "extra"));
    // Not searchable: nothing queued for embedding.
    EXPECT_EQ(u.zahl("SELECT COUNT(*) FROM embed_queue"), 0);
    EXPECT_THAT(*store::store_list_message_stubs(u.store, "a", "INBOX", 100),
                ElementsAre("s2", "s3"));
}

TEST(SyncPass, FailedPageIsReceivedAgain) {
    Umgebung u;
    // Pages of 50: the first batch of pages, then the rest in growing batches.
    u.postfach.seitengroesse_setzen(50);
    u.postfach.nur_ids_setzen(true);
    std::vector<std::string> erste_ids;
    for (std::size_t i = 0; i < AENDERUNGEN_JE_STAPEL + 4; ++i) {
        const std::string id = "m" + std::to_string(1000 + i);
        u.postfach.ablegen(post(id));
        if (i < ERSTER_STAPEL) erste_ids.push_back(id);
    }
    // The first batch's items arrive, those of the second do not.
    u.postfach.vor_aufruf(test::Op::fetch_message, [&, n = 0](const auto&) mutable {
        if (++n == 1)
            u.postfach.fehler(test::Op::fetch_message, core::BackendError::network("weg"));
    });
    auto erste = sync_folder_step(std::nullopt, u.ctx, "INBOX", 1, true);
    ASSERT_FALSE(erste);
    EXPECT_EQ(erste.error().text(), "Adapter: Netzwerkfehler: weg");
    // One request for the mail of all the batch's pages, not one per page.
    EXPECT_EQ(u.postfach.aufrufe(test::Op::fetch_message), 2);
    EXPECT_THAT(u.ids(), UnorderedElementsAreArray(erste_ids));
    const std::string nach_stapel_eins = u.text("SELECT state FROM sync_state");

    const auto zweite = laufen(u.ctx);
    EXPECT_EQ(zweite.stored, AENDERUNGEN_JE_STAPEL + 4 - ERSTER_STAPEL);
    EXPECT_EQ(u.ids().size(), AENDERUNGEN_JE_STAPEL + 4);
    EXPECT_NE(u.text("SELECT state FROM sync_state"), nach_stapel_eins);
}

// While an order for a read mark, flag, answered state or categories waits,
// the provider's older value must not replace the user's.
TEST(SyncPass, PendingLocalChangesSurviveASync) {
    const struct {
        const char* name;
        core::Mutation order;
        std::function<void(store::Store&)> lokal;
        const char* spalte;
        const char* erwartet;
    } rows[] = {
        {"read", core::mutation::MarkRead{"m1", true},
         [](store::Store& s) { ASSERT_TRUE(store::store_set_message_read(s, "a", "m1", true)); },
         "is_read", "1"},
        {"flag", core::mutation::Flag{"m1", true},
         [](store::Store& s) { ASSERT_TRUE(store::store_set_message_flagged(s, "a", "m1", true)); },
         "is_flagged", "1"},
        {"answered", core::mutation::MarkAnswered{"m1", core::Antwortstatus::weitergeleitet},
         [](store::Store& s) {
             ASSERT_TRUE(store::store_set_message_antwort(s, "a", "m1",
                                                          core::Antwortstatus::weitergeleitet));
         },
         "antwort", "weitergeleitet"},
        {"categories", core::mutation::SetCategories{"m1", {"Rot", "Blau"}},
         [](store::Store& s) {
             store::test::sql(s,
                              R"(UPDATE messages SET kategorien='["Rot","Blau"]' WHERE id='m1')");
         },
         "kategorien", R"(["Rot","Blau"])"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        Umgebung u;
        u.postfach.ablegen(post("m1"));
        laufen(u.ctx);
        r.lokal(u.store);
        ASSERT_TRUE(outbox_mutation_einreihen(u.store, "x", "a", r.order, 10));
        u.postfach.aendern("m1", [](core::Message& m) { m.subject = "Neu"; });

        laufen(u.ctx);
        EXPECT_EQ(u.text(std::string("SELECT ") + r.spalte + " FROM messages WHERE id='m1'"),
                  r.erwartet);
        EXPECT_EQ(u.text("SELECT subject FROM messages WHERE id='m1'"), "Neu");
    }
}

TEST(SyncPass, OnlyRunnableOrdersHoldTheLocalValue) {
    Umgebung u;
    u.postfach.ablegen(post("m1"));
    u.postfach.ablegen(post("m2"));
    laufen(u.ctx);
    auto gesperrt =
        outbox_mutation_einreihen(u.store, "lese", "a", core::mutation::MarkRead{"m1", true}, 10);
    ASSERT_TRUE(gesperrt);
    ASSERT_TRUE(store::store_set_outbox_attempts(u.store, *gesperrt, "Nicht gefunden: m1", 5));
    auto erledigt =
        outbox_mutation_einreihen(u.store, "lese", "a", core::mutation::MarkRead{"m2", true}, 11);
    ASSERT_TRUE(erledigt);
    ASSERT_TRUE(store::store_complete_outbox_entry(u.store, *erledigt, 20, std::nullopt));
    for (const char* id : {"m1", "m2"}) {
        ASSERT_TRUE(store::store_set_message_read(u.store, "a", id, true));
        u.postfach.aendern(id, [](core::Message& m) { m.subject = "Neu"; });
    }
    laufen(u.ctx);
    EXPECT_EQ(u.zahl("SELECT COUNT(*) FROM messages WHERE is_read=1"), 0);
}

TEST(SyncPass, PendingOrderHoldsAfterTheMessageMoved) {
    Umgebung u;
    u.postfach.ablegen(post("m1", "Archiv"));
    // The order names the id before a completed move.
    ASSERT_TRUE(store::store_enqueue_outbox(u.store, "ruecke-1", "a",
                                            R"({"Move":{"id":"alt","to":"Archiv"}})", 1));
    ASSERT_TRUE(store::store_complete_outbox_entry(u.store, "ruecke-1", 2, "m1"));
    ASSERT_TRUE(
        outbox_mutation_einreihen(u.store, "stern", "a", core::mutation::Flag{"alt", true}, 3));
    laufen(u.ctx, "Archiv");
    EXPECT_EQ(u.zahl("SELECT is_flagged FROM messages WHERE id='m1'"), 1);
}

// A message the user moved or deleted here stays away while its order waits,
// also when the provider reports it changed; once the order failed for good,
// the next pass brings it back under its old id.
TEST(SyncPass, RemovedMessageStaysAwayWhileItsOrderWaits) {
    const core::Mutation orders[] = {core::mutation::Move{"m1", "Trash"},
                                     core::mutation::Delete{"m1"}};
    for (const auto& order : orders) {
        Umgebung u;
        u.postfach.ablegen(post("m1"));
        laufen(u.ctx);
        ASSERT_TRUE(store::store_delete_message(u.store, "a", "m1"));
        auto token = outbox_mutation_einreihen(u.store, "weg", "a", order, 10);
        ASSERT_TRUE(token);
        u.postfach.aendern("m1", [](core::Message& m) { m.subject = "Neu"; });
        laufen(u.ctx);
        EXPECT_TRUE(u.ids().empty());

        ASSERT_TRUE(store::store_set_outbox_attempts(u.store, *token, "abgelehnt", 5));
        u.postfach.aendern("m1", [](core::Message& m) { m.subject = "Wieder"; });
        laufen(u.ctx);
        EXPECT_THAT(u.ids(), ElementsAre("m1"));
    }
}

}  // namespace
}  // namespace kelvo::sync
