#include "app/pim/pimlisten.hpp"

#include <gtest/gtest.h>

#include "store/pim/notizen.hpp"
#include "store/pim/pim_ordner.hpp"
#include "store/test_speicher.hpp"

namespace kelvo::app {
namespace {

// The limits other callers than the notes view pass: the folder list and
// the co-worker's tools read every note, a limit of 0 reads none.
TEST(Pimlisten, NotizgrenzenDerAnderenAufrufer) {
    auto s = store::test::speicher_mit_konten();
    for (int i = 0; i < 3; ++i) {
        core::Note n;
        n.id = "n" + std::to_string(i);
        n.account = "a";
        n.titel = "Plan";
        n.geaendert_ms = i;
        ASSERT_TRUE(store::store_upsert_notiz(s, n));
    }
    EXPECT_EQ(notizen_auflisten(s, "a", -1).value().size(), 3u);
    EXPECT_EQ(notizen_auflisten(s, "a", 2).value().size(), 2u);
    EXPECT_EQ(notizen_auflisten(s, "a", 0).value().size(), 0u);
    EXPECT_EQ(notizen_suchen(s, "a", "plan", 0).value().size(), 0u);
    EXPECT_EQ(notizen_suchen(s, "a", " PLAN ", -1).value().front().id, "n2");
    EXPECT_EQ(notizen_suchen(s, "a", " ", 1).value().size(), 1u);
    // Without a stored main account there is no account to read.
    EXPECT_TRUE(notizen_auflisten(s, std::nullopt, -1).value().empty());
}

// Positions follow the list; an unlisted folder keeps its own, an id listed twice ends at its
// later place. The empty account names no folder, an absent one is the main account.
TEST(Pimlisten, NotizordnerReihenfolge) {
    auto s = store::test::speicher_mit_konten();
    for (const char* id : {"a", "b", "c", "d"})
        ASSERT_TRUE(store::store_upsert_notizordner(s, core::PimOrdner{id, "a", id, false}));
    const auto raenge = [&] {
        return store::test::text(s,
                                 "SELECT group_concat(id || '=' || ifnull(rang, '-'), ' ') FROM "
                                 "(SELECT * FROM notizordner ORDER BY id)");
    };
    ASSERT_TRUE(notizordner_reihenfolge_setzen(s, "a", {"c", "a", "b"}));
    EXPECT_EQ(raenge(), "a=1 b=2 c=0 d=-");
    ASSERT_TRUE(notizordner_reihenfolge_setzen(s, "a", {}));
    ASSERT_TRUE(notizordner_reihenfolge_setzen(s, "", {"d"}));
    EXPECT_EQ(raenge(), "a=1 b=2 c=0 d=-");
    store::test::sql(s, "INSERT INTO meta VALUES ('ms_konto', 'a')");
    ASSERT_TRUE(notizordner_reihenfolge_setzen(s, std::nullopt, {"d", "a", "d"}));
    EXPECT_EQ(raenge(), "a=1 b=2 c=0 d=2");
}

}  // namespace
}  // namespace kelvo::app
