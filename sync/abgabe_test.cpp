// A folder's run that ends between two transactions because its caller lets
// someone else have the core: the next run goes on from what was stored.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "sync/ordner_abgleich.hpp"
#include "sync/test_hilfen.hpp"

namespace kelvo::sync {
namespace {

using test::post;
using test::Umgebung;

std::set<std::string> ids_von(int von, int bis) {
    std::set<std::string> r;
    for (int i = von; i < bis; ++i) r.insert("m" + std::to_string(i));
    return r;
}

// Runs that give way after every transaction bring the whole folder, each
// mail once, with changes at the provider between them; only the run that
// reaches the feed's end marks the folder complete.
TEST(Abgabe, RunsThatGiveWayBringTheFolderOnceEach) {
    Umgebung u;
    u.postfach.seitengroesse_setzen(100);
    for (int i = 1000; i < 2200; ++i) u.postfach.ablegen(post("m" + std::to_string(i)));
    int gefragt = 0;
    u.ctx.abgeben = [&] {
        ++gefragt;
        return true;
    };

    std::uint64_t gespeichert = 0;
    int laeufe = 0;
    for (;;) {
        auto o = sync_folder_step(std::nullopt, u.ctx, "INBOX", 5'000 + laeufe, true);
        ASSERT_TRUE(o) << o.error().text();
        ++laeufe;
        gespeichert += o->stored;
        if (!o->abgegeben) break;
        EXPECT_GT(o->stored, 0u) << "a run that gives way has stored a transaction first";
        EXPECT_EQ(u.zahl("SELECT count(*) FROM sync_state WHERE collection='INBOX' AND "
                         "completed_at IS NOT NULL"),
                  0);
        if (laeufe == 2) {
            // Meanwhile at the provider: one mail already stored goes, one that was not comes.
            ASSERT_TRUE(u.postfach.entfernen("m1000"));
            u.postfach.ablegen(post("m2200"));
        }
        ASSERT_LT(laeufe, 100);
    }
    EXPECT_GT(laeufe, 2);
    // Asked once a run, before its first transaction, which then was its last.
    EXPECT_EQ(gefragt, laeufe - 1);
    EXPECT_EQ(u.zahl("SELECT completed_at FROM sync_state WHERE collection='INBOX'"),
              5'000 + laeufe - 1);
    EXPECT_LE(gespeichert, 1201u);

    // What changed while the listing was handed out comes with the run after
    // it, as without giving way: then the store holds the provider's mail, each once.
    auto danach = sync_folder_step(std::nullopt, u.ctx, "INBOX", 9'000, true);
    ASSERT_TRUE(danach) << danach.error().text();
    EXPECT_FALSE(danach->abgegeben);
    EXPECT_EQ(danach->removed, 1u);
    EXPECT_EQ(u.ids(), ids_von(1001, 2201));
    EXPECT_EQ(u.zahl("SELECT count(*) FROM messages"), 1200);
    EXPECT_EQ(u.zahl("SELECT count(*) FROM embed_queue"), 1200);
    auto nochmal = sync_folder_step(std::nullopt, u.ctx, "INBOX", 9'001, true);
    ASSERT_TRUE(nochmal);
    EXPECT_EQ(nochmal->stored + nochmal->removed, 0u);
}

// A run that is told no goes on; the feed's last stapel is never asked about.
TEST(Abgabe, NoIsAskedAroundEachStapelButTheLast) {
    Umgebung u;
    u.postfach.seitengroesse_setzen(100);
    for (int i = 1000; i < 1650; ++i) u.postfach.ablegen(post("m" + std::to_string(i)));
    int gefragt = 0;
    u.ctx.abgeben = [&] {
        ++gefragt;
        return false;
    };
    auto o = sync_folder_step(std::nullopt, u.ctx, "INBOX", 5'000, true);
    ASSERT_TRUE(o) << o.error().text();
    EXPECT_FALSE(o->abgegeben);
    EXPECT_EQ(o->stored, 650u);
    // Stapels of 100, 200, 200 and 150 changes (the last two cut so at the feed's end, as
    // transactions of whole pages): the first three asked before and after.
    EXPECT_EQ(gefragt, 6);
    EXPECT_EQ(u.zahl("SELECT completed_at FROM sync_state WHERE collection='INBOX'"), 5'000);
}

}  // namespace
}  // namespace kelvo::sync
