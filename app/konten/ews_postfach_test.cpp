// The outbox over the real Exchange provider and the fake Exchange: what a crash leaves of a send.
#include <gtest/gtest.h>

#include "app/mail/versand/postausgang_sicht.hpp"
#include "ews/testdata/ews_adapter.hpp"
#include "ews/testdata/ews_fake.hpp"
#include "store/mail/outbox.hpp"
#include "store/test_speicher.hpp"
#include "sync/auftrag.hpp"
#include "sync/outbox.hpp"

namespace kelvo::app {
namespace {

// Exchange keeps no send journal: a send a crash left claimed may have gone out, so no run
// repeats it and removing the account is refused while it waits; the user may discard it once
// they confirmed it may have gone out. A send queued after it goes out once.
TEST(EwsPostfach, EinAbgebrochenerVersandWirdNurNachBestaetigungVerworfen) {
    ews::test::EwsFake fake;
    auto adapter = ews::test::adapter_fuer(fake);
    auto s = store::test::speicher_mit_konten();
    const std::string roh =
        "From: max@example.test\r\nTo: anna@example.test\r\nSubject: Absturz"
        "\r\nMessage-ID: <absturz@example.test>\r\n\r\nHallo\r\n";
    for (const auto* token : {"kp-1", "kp-2"}) {
        const core::Mutation senden = core::mutation::Send{token, {roh.begin(), roh.end()}};
        ASSERT_TRUE(
            store::store_enqueue_outbox(s, token, "a", sync::mutation_als_json(senden), 10));
    }
    ASSERT_EQ(store::store_mark_outbox_started(s, "a", "kp-1", sync::POSTAUSGANG_VERSUCHE), 1);

    sync::Kontext ctx{"a", s, *adapter};
    for (int lauf = 0; lauf < 2; ++lauf) {
        auto r = sync::reconcile_outbox(ctx, 1'000 + lauf, 50);
        ASSERT_TRUE(r) << r.error().text();
        EXPECT_EQ(r->done, lauf == 0 ? 1u : 0u);
    }
    std::size_t erstellt = 0;
    for (const auto& a : fake.protokoll()) erstellt += a.operation == "CreateItem" ? 1 : 0;
    EXPECT_EQ(erstellt, 1u);

    auto liste = postausgang_auflisten(s, [](std::string_view) { return sync::Auftragstexte{}; });
    ASSERT_TRUE(liste);
    ASSERT_EQ(liste->size(), 1u);
    EXPECT_EQ((*liste)[0].marke, "kp-1");
    EXPECT_TRUE((*liste)[0].unklar);
    EXPECT_FALSE(outbox_eintrag_aendern(s, "kp-1", true));
    EXPECT_EQ(outbox_auftrag_trotzdem_verwerfen(s, "kp-1"), "a");
    EXPECT_EQ(store::test::zahl(s, "SELECT COUNT(*) FROM outbox WHERE done_at IS NULL"), 0);
}

}  // namespace
}  // namespace kelvo::app
