#include "app/pim/pimlisten.hpp"

#include <gtest/gtest.h>

#include "store/pim/notizen.hpp"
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

}  // namespace
}  // namespace kelvo::app
