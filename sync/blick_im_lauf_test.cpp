// A look at the folder that waits while a long run writes its pages is let in
// between two of the run's transactions, or while the run waits for the mail
// of its next pages; the run then goes on with what it read ahead, without
// giving way: every mail once, the folder complete, nothing fetched for the
// vanished-item check that the look already made.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "sync/ordner_abgleich.hpp"
#include "sync/test_hilfen.hpp"
#include "sync/test_ordner_abgleich.hpp"

namespace kelvo::sync {
namespace {

using namespace abgleichtest;
using test::post;
using test::Umgebung;

// The look as the watcher's, handed to a pass: one page of the folder over the
// token the store holds, in a run of its own on the same store and provider.
SyncOutcome blick(store::Store& store, core::Backend& anbieter, std::int64_t jetzt) {
    Kontext k{"a", store, anbieter};
    k.seiten = 1;
    return laufen(k, "INBOX", true, std::nullopt, jetzt);
}

// What the store held when the look was let in.
struct Einlass {
    std::int64_t gespeichert = 0;
    bool in_transaktion = true;
};

// Stapels of 100, 200, 400 and 500 changes of pages of 100, written in
// transactions of whole pages: a look asked for at the commit of the third
// stapel's first transaction is let in right there, no transaction open, and
// the run goes on without giving way (with transactions of a whole stapel that
// commit is the stapel's last).
TEST(BlickImLauf, NachDerTransaktionSeinerFrage) {
    constexpr std::int64_t erste_transaktion = std::min<std::int64_t>(
        400, static_cast<std::int64_t>(AENDERUNGEN_JE_TRANSAKTION / 100 * 100));
    constexpr std::int64_t einlass = 300 + erste_transaktion;
    Umgebung u;
    u.postfach.seitengroesse_setzen(100);
    u.postfach.nur_ids_setzen(true);
    for (int i = 1000; i < 2200; ++i) u.postfach.ablegen(post("m" + std::to_string(i)));
    std::int64_t geschrieben = 0;
    bool wartet = false;
    std::vector<Einlass> einlaesse;
    u.ctx.gespeichert = [&](std::span<const std::string> ids, store::GeschriebeneTexte&) {
        geschrieben += static_cast<std::int64_t>(ids.size());
        if (geschrieben == einlass && einlaesse.empty()) wartet = true;
    };
    u.ctx.blick_wartet = [&] { return wartet; };
    u.ctx.einlassen = [&] {
        wartet = false;
        einlaesse.push_back(
            {u.zahl("SELECT count(*) FROM messages"), u.store.db().in_transaktion()});
        EXPECT_EQ(blick(u.store, u.postfach, 5'000).pages, 1u);
    };
    auto o = sync_folder_step(std::nullopt, u.ctx, "INBOX", 5'000, true);
    ASSERT_TRUE(o) << o.error().text();
    ASSERT_EQ(einlaesse.size(), 1u);
    EXPECT_EQ(einlaesse[0].gespeichert, einlass) << "nicht nach der Transaktion eingelassen";
    EXPECT_FALSE(einlaesse[0].in_transaktion);
    EXPECT_FALSE(o->abgegeben);

    // The run's own token stands at the end: the folder is complete, each mail once.
    EXPECT_EQ(u.zahl("SELECT count(*) FROM messages"), 1200);
    EXPECT_EQ(u.zahl("SELECT count(*) FROM sync_state WHERE collection='INBOX' AND "
                     "completed_at IS NOT NULL"),
              1);
    auto nochmal = sync_folder_step(std::nullopt, u.ctx, "INBOX", 9'000, true);
    ASSERT_TRUE(nochmal) << nochmal.error().text();
    EXPECT_EQ(nochmal->stored + nochmal->removed, 0u);
}

// Mail that the next stapel's fetch holds back: the run is told of the look
// once it has written the second stapel and asked whether to give way, and
// lets it in while it waits for that mail, which comes only after the look.
// `n` mails: with 200 the next stapel is the listing's last page, which the
// look then reads, making the folder's vanished-item check itself.
void blick_waehrend_des_abrufs(int n) {
    SCOPED_TRACE(n);
    Umgebung u;
    Skript p;
    p.seite = [&](const core::SyncAnfrage& a) -> core::BackendResult<core::SyncBatch> {
        return hunderter_seite(n, a);
    };
    const int zurueck_ab = n > 300 ? 300 : 100;  // the first mail of the stapel held back
    std::mutex m;
    std::condition_variable cv;
    bool eingelassen = false;
    bool auf_dem_faden = false;  // the fetch waits now
    std::vector<std::vector<std::string>> nach_dem_lauf;
    const auto laeufer = std::this_thread::get_id();
    p.abruf = [&](const std::vector<std::string>& ids) {
        std::unique_lock l(m);
        // The look asks on the run's thread, the fetches ahead on their own.
        if (nummer(ids.front()) == zurueck_ab && !eingelassen &&
            std::this_thread::get_id() != laeufer) {
            auf_dem_faden = true;
            cv.notify_all();
            // Bounded so that a run which never lets the look in fails instead of hanging.
            cv.wait_for(l, std::chrono::minutes(1), [&] { return eingelassen; });
        }
        std::vector<core::Item> aus;
        for (const auto& id : ids) aus.emplace_back(post(id));
        return core::BackendResult<std::vector<core::Item>>(std::move(aus));
    };
    Kontext ctx{"a", u.store, p};
    std::int64_t geschrieben = 0;
    ctx.gespeichert = [&](std::span<const std::string> ids, store::GeschriebeneTexte&) {
        geschrieben += static_cast<std::int64_t>(ids.size());
    };
    bool wartet = false;
    bool gemeldet = false;
    ctx.abgeben = [&] {
        if (geschrieben == zurueck_ab && !std::exchange(gemeldet, true)) {
            std::unique_lock l(m);
            cv.wait(l, [&] { return auf_dem_faden; });
            wartet = true;
        }
        return false;
    };
    std::optional<Einlass> einlass;
    ctx.blick_wartet = [&] { return wartet; };
    ctx.einlassen = [&] {
        wartet = false;
        einlass = Einlass{u.zahl("SELECT count(*) FROM messages"), u.store.db().in_transaktion()};
        (void)blick(u.store, p, 5'000);
        {
            std::lock_guard l(m);
            eingelassen = true;
            nach_dem_lauf = p.abrufe;
        }
        cv.notify_all();
    };
    const auto o = laufen(ctx);
    ASSERT_TRUE(einlass) << "kein Blick eingelassen";
    EXPECT_EQ(einlass->gespeichert, zurueck_ab);
    EXPECT_FALSE(einlass->in_transaktion);
    EXPECT_FALSE(o.abgegeben);
    EXPECT_EQ(u.ids().size(), static_cast<std::size_t>(n));
    EXPECT_EQ(u.zahl("SELECT count(*) FROM sync_state WHERE collection='INBOX' AND "
                     "completed_at IS NOT NULL"),
              1);
    // After the look only the mail held back and the pages after it were asked
    // for: no check of the mail stored before, which the look's own check found there.
    std::vector<std::string> danach;
    for (std::size_t i = nach_dem_lauf.size(); i < p.abrufe.size(); ++i)
        for (const auto& id : p.abrufe[i]) danach.push_back(id);
    for (const auto& id : danach) EXPECT_GE(nummer(id), zurueck_ab) << id;
}

TEST(BlickImLauf, WaehrendDerRunDieMailDesNaechstenStapelsErwartet) {
    blick_waehrend_des_abrufs(1'500);
    blick_waehrend_des_abrufs(200);
}

}  // namespace
}  // namespace kelvo::sync
