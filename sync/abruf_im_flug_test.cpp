// A run that gives way waits for the mail request in flight ahead of it, not
// for the whole stapel's mail: the fetches ahead ask in pieces and stop at the
// next one, and the run after it brings every mail once.

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "sync/ordner_abgleich.hpp"
#include "sync/test_hilfen.hpp"
#include "sync/test_ordner_abgleich.hpp"

namespace kelvo::sync {
namespace {

using namespace abgleichtest;
using test::post;
using test::Umgebung;

TEST(SyncPass, AGivingWayRunWaitsOnlyForTheRequestInFlight) {
    constexpr int n = 3'000;
    Umgebung u;
    Skript p;
    p.seite = [&](const core::SyncAnfrage& a) -> core::BackendResult<core::SyncBatch> {
        return hunderter_seite(n, a);
    };
    // The stapels hold 100, 200, 400 … changes: the second's mail waits until the first is
    // written, the third's first request until the second is; the run gives way before the
    // second is written, while the third's mail is in flight.
    std::mutex m;
    std::condition_variable cv;
    int geschrieben = 0;
    bool dritter_im_flug = false;
    bool abgegeben = false;
    std::vector<std::size_t> danach;  // the requests begun after the run gave way
    std::size_t im_flug = 0;
    p.abruf = [&](const std::vector<std::string>& ids) {
        std::unique_lock l(m);
        if (abgegeben) danach.push_back(ids.size());
        const int erste = nummer(ids.front());
        if (erste >= 100 && erste < 300) cv.wait(l, [&] { return geschrieben >= 100; });
        if (erste == 300) {
            im_flug = ids.size();
            dritter_im_flug = true;
            cv.notify_all();
            cv.wait(l, [&] { return geschrieben >= 300; });
        }
        std::vector<core::Item> aus;
        for (const auto& id : ids) aus.emplace_back(post(id));
        return core::BackendResult<std::vector<core::Item>>(std::move(aus));
    };
    Kontext ctx{"a", u.store, p};
    ctx.gespeichert = [&](std::span<const std::string> ids, store::GeschriebeneTexte&) {
        std::lock_guard l(m);
        geschrieben += static_cast<int>(ids.size());
        cv.notify_all();
    };
    // Asked before the first stapel's transaction, after it, then before the second's.
    int gefragt = 0;
    ctx.abgeben = [&] {
        std::unique_lock l(m);
        if (++gefragt < 3) return false;
        cv.wait(l, [&] { return dritter_im_flug; });
        abgegeben = true;
        return true;
    };
    const auto o = laufen(ctx);
    EXPECT_TRUE(o.abgegeben);
    EXPECT_EQ(o.stored, 300u);
    EXPECT_GT(im_flug, 0u);
    EXPECT_LE(im_flug, ABRUF_JE_ANFRAGE) << "die Mail des ganzen Stapels war im Flug";
    EXPECT_TRUE(danach.empty()) << "nach dem Abgeben noch " << danach.size() << " Anfragen";
    for (const auto& a : p.abrufe) EXPECT_LE(a.size(), ABRUF_JE_ANFRAGE);

    // The next run goes on from the stored token: every mail once.
    ctx.abgeben = nullptr;
    const auto rest = laufen(ctx);
    EXPECT_EQ(rest.stored, static_cast<std::uint64_t>(n - 300));
    EXPECT_EQ(u.ids().size(), static_cast<std::size_t>(n));
}

}  // namespace
}  // namespace kelvo::sync
