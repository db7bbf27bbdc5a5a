/*
 * Checks the outbox views and the discarding of orders against a test store, with rows queued
 * through the store and then brought into the wanted state by SQL or store calls. Most tests use a
 * fixed describer, so they depend on the state of the rows and not on mail content; one test
 * builds a real mail and reads it back. The last test lets a claim go in the middle of a read and
 * runs the three store-based listings through it.
 */
#include "app/mail/versand/postausgang_sicht.hpp"

#include <gtest/gtest.h>

#include "app/komposition/mime.hpp"
#include "app/komposition/test_gmime.hpp"
#include "core/json.hpp"
#include "store/mail/outbox.hpp"
#include "store/mail/test_ausgang.hpp"
#include "store/test_speicher.hpp"
#include "sync/auftrag.hpp"

namespace kelvo::app {
namespace {

using store::test::sql;

// Ignores the payload, so a test can queue a send with a meaningless body.
sync::Auftragstexte beschreiben(std::string_view) { return {"Titel", "", ""}; }

TEST(PostausgangSicht, OffeneAuftraegeMitHaengendenUndHauptkonto) {
    auto s = store::test::speicher_mit_konten();
    // Makes "a" the main account, which the blank account name further down must resolve to.
    ASSERT_TRUE(store::store_set_meta(s, "ms_konto", "a"));
    const std::string payload = sync::mutation_als_json(core::mutation::Flag{"m1", true});
    for (const auto* t : {"t1", "t2", "t3"})
        ASSERT_TRUE(store::store_enqueue_outbox(s, t, "a", payload, 10));
    ASSERT_TRUE(store::store_enqueue_outbox(s, "fremd", "b", payload, 10));
    // 4 and 5 attempts lie on either side of postausgang_haengt_ab: t1 is not yet stuck, t2 is.
    sql(s, "UPDATE outbox SET attempts = 4 WHERE client_token = 't1'");
    sql(s, "UPDATE outbox SET attempts = 5, last_error = 'weg' WHERE client_token = 't2'");
    sql(s, "UPDATE outbox SET done_at = 11 WHERE client_token = 't3'");

    auto liste = outbox_offene_auflisten(s, "  ", beschreiben);
    ASSERT_TRUE(liste) << liste.error().text();
    // Of four queued orders two remain: t3 is done and "fremd" belongs to account b.
    ASSERT_EQ(liste->size(), 2u);
    EXPECT_EQ((*liste)[0].marke, "t1");
    EXPECT_FALSE((*liste)[0].haengt);
    EXPECT_TRUE((*liste)[1].haengt);
    EXPECT_EQ((*liste)[1].fehler, "weg");
    EXPECT_EQ(outbox_offene_auflisten(s, "b", beschreiben)->size(), 1u);
}

TEST(PostausgangSicht, ErgebnisUndVerwerfen) {
    auto s = store::test::speicher_mit_konten();
    const std::string payload = sync::mutation_als_json(core::mutation::MarkRead{"m1", true});
    ASSERT_TRUE(store::store_enqueue_outbox(s, "offen", "a", payload, 10));
    ASSERT_TRUE(store::store_enqueue_outbox(s, "fertig", "a", payload, 10));
    ASSERT_TRUE(store::store_complete_outbox_entry(s, "fertig", 20, "neu"));

    // The first call removes the order, so the second finds nothing and answers false, as does the
    // call for the completed one.
    EXPECT_EQ(outbox_auftrag_verwerfen(s, "offen"), true);
    EXPECT_EQ(outbox_auftrag_verwerfen(s, "offen"), false);
    EXPECT_EQ(outbox_auftrag_verwerfen(s, "fertig"), false);
    auto ergebnis = outbox_ergebnis_laden(s, "fertig");
    ASSERT_TRUE(ergebnis);
    ASSERT_TRUE(*ergebnis);
    EXPECT_EQ((*ergebnis)->done_at, 20);
    EXPECT_EQ((*ergebnis)->new_id, "neu");
    // An unknown token is a successful call with an empty result; value() would throw if it were
    // an error.
    EXPECT_EQ(outbox_ergebnis_laden(s, "unbekannt").value(), std::nullopt);
}

// A send whose outcome is in doubt is neither repeated nor discarded the ordinary way; after
// the user confirmed that it may have gone out it can be discarded, from any account.
TEST(PostausgangSicht, UnklarerAuftragNurNachBestaetigungVerworfen) {
    auto s = store::test::speicher_mit_konten();
    const std::string payload = sync::mutation_als_json(core::mutation::Send{"kp-1", {'x'}});
    for (const auto* t : {"kp-1", "kp-2"})
        ASSERT_TRUE(store::store_enqueue_outbox(s, t, "b", payload, 10));
    // Marked as started although nothing in this process carries it out. That makes it an order in
    // doubt and not a running one, which the refusal text below depends on.
    ASSERT_EQ(store::store_mark_outbox_started(s, "b", "kp-1", 5).value(), 1);

    auto liste = postausgang_auflisten(s, beschreiben);
    ASSERT_TRUE(liste);
    ASSERT_EQ(liste->size(), 2u);
    EXPECT_TRUE((*liste)[0].unklar);
    EXPECT_FALSE((*liste)[1].unklar);
    // Retrying could send the mail twice and discarding could hide one that went out, so both
    // directions must be refused.
    for (const bool erneut : {true, false}) {
        auto r = outbox_eintrag_aendern(s, "kp-1", erneut);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().text(), kAuftragUnklar);
    }
    EXPECT_EQ(outbox_auftrag_trotzdem_verwerfen(s, "kp-1"), "b");
    // kp-2 was never started: the confirmed way also takes an order that is not in doubt.
    EXPECT_EQ(outbox_auftrag_trotzdem_verwerfen(s, "kp-2"), "b");
    // The second attempt already fails at the search for the account, because the row is gone from
    // the listing.
    auto weg = outbox_auftrag_trotzdem_verwerfen(s, "kp-1");
    ASSERT_FALSE(weg);
    EXPECT_EQ(weg.error().text(), kAuftragNichtOffen);
    EXPECT_EQ(store::test::zahl(s, "SELECT COUNT(*) FROM outbox"), 0);
}

// The outbox view describes a queued mail through the builder's reader.
TEST(PostausgangSicht, ZeigtGebauteMail) {
    auto s = store::test::speicher_mit_konten();
    const auto roh = mime_build_mixed(test::einfach(), 0, "kp-0-1-0");
    // Makes sure the built mail can be parsed, so a failure further down points to the view and
    // not to the builder.
    ASSERT_TRUE(test::gmime_lesen(roh));
    ASSERT_TRUE(store::store_enqueue_outbox(
        s, "kp-0-1-0", "a",
        core::json::to_json(core::Mutation{
            core::mutation::Send{"kp-0-1-0", std::vector<std::uint8_t>(roh.begin(), roh.end())}}),
        10));
    // Uses the real describer in place of the fixed one, so subject, recipient and text must come
    // out of the stored MIME bytes.
    auto liste = outbox_offene_auflisten(s, "a", outbox_auftrag_zusammenfassen);
    ASSERT_TRUE(liste) << liste.error().text();
    ASSERT_EQ(liste->size(), 1u);
    EXPECT_EQ((*liste)[0].betreff, "Grüße");
    EXPECT_EQ((*liste)[0].an, "a@example.org");
    EXPECT_EQ((*liste)[0].text, "Hallo");
}

// A send whose claim the flush lets go (its server gone) while a view reads its row: each view
// of the outbox reads the row again and shows the send waiting, not in doubt and not running.
TEST(PostausgangSicht, EinAuftragDerWaehrendDesLesensFreikommtIstNichtUnklar) {
    store::test::KernUndLeser z;
    ASSERT_TRUE(store::store_enqueue_outbox(
        z.kern, "brief", "a", sync::mutation_als_json(core::mutation::Send{"brief", {}}), 10));
    // Whether the view shows the order in doubt or under way.
    using Sicht = std::function<AppResult<bool>(store::Store&)>;
    // Reduces a listing to one yes or no. A list without exactly one entry becomes an error;
    // otherwise a view that lost the order would pass as one that shows no doubt.
    const auto offen = [](const AppResult<std::vector<PostausgangDto>>& l) -> AppResult<bool> {
        if (!l) return std::unexpected(l.error());
        if (l->size() != 1) return std::unexpected(AppError::ungueltig("kein Auftrag"));
        return l->front().unklar || l->front().laeuft;
    };
    const struct {
        const char* name;
        Sicht sicht;
    } faelle[] = {
        {"offene",
         [&](store::Store& s) { return offen(outbox_offene_auflisten(s, "a", beschreiben)); }},
        {"alle", [&](store::Store& s) { return offen(postausgang_auflisten(s, beschreiben)); }},
        {"unversandte",
         [](store::Store& s) -> AppResult<bool> {
             // Has its own entry type, in which running and in doubt are already joined in
             // `unklar`.
             auto l = unversandte_post_auflisten(s, "a", beschreiben);
             if (!l) return std::unexpected(l.error());
             if (l->size() != 1) return std::unexpected(AppError::ungueltig("kein Auftrag"));
             return l->front().unklar;
         }},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        // Claimed anew for each view, since the previous round has let the claim go.
        store::test::FreigabeBeimLesen freigabe(z.kern, z.leser, "a", "brief");
        freigabe.beanspruchen();
        auto zweifel = f.sicht(z.leser);
        ASSERT_TRUE(zweifel) << zweifel.error().text();
        // Proves that the release took place. Only with it does the false below say something
        // about how the view handles a claim that ends during its read.
        EXPECT_TRUE(freigabe.freigegeben());
        EXPECT_FALSE(*zweifel);
    }
}

}  // namespace
}  // namespace kelvo::app
