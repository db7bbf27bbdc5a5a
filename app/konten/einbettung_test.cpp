// The embedding drain after sync_now: the pass answers with the queue still
// full, the drain empties it batch by batch on the runtime's timer, and the
// next pass reports what the drain embedded; `status` sees its figures live.
// On disk the drain's commits and vector saves run after each hold of the core.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "app/konten/konten.hpp"
#include "app/laufzeit/testdata/test_kern.hpp"
#include "core/laufzeit.hpp"
#include "platform/testdata/testordner.hpp"
#include "store/test_speicher.hpp"
#include "sync/test_hilfen.hpp"

namespace kelvo::app {
namespace {

TEST(Einbettungsnachlauf, LeertDieWarteschlangeNachDerAntwort) {
    for (const bool platte : {false, true}) {
        SCOPED_TRACE(platte ? "auf Platte" : "im Speicher");
        platform::test::Testordner ordner;
        auto postfach = std::make_shared<sync::test::TestPostfach>();
        sync::test::standardordner_anlegen(*postfach);
        for (int i = 0; i < 150; ++i) postfach->ablegen(sync::test::post("m" + std::to_string(i)));
        Kern kern = test::kern_mit(postfach);
        if (platte) kern.index = test::index_auf_platte(ordner / "index");
        Betrieb b;
        b.kern = std::make_shared<core::Gesperrt<Kernzustand>>(
            std::in_place, Kernzustand{std::move(kern), {}, {}, {}});
        b.stand = std::make_shared<std::atomic<std::uint64_t>>(0);
        b.fortschritt = std::make_shared<core::Gesperrt<SyncFortschrittDto>>();
        core::Laufzeit laufzeit(2);
        // Read under the core, as the drain writes under it.
        const auto zahlen = [&] {
            auto k = b.kern->sperren();
            if (!k) return std::pair<std::int64_t, std::size_t>{-1, 0};
            return std::pair{
                store::test::zahl((**k).api.haupt.speicher, "SELECT count(*) FROM embed_queue"),
                static_cast<std::size_t>(search::suchindex_vektoranzahl((**k).api.index))};
        };

        auto r = sync_now(b, &laufzeit);
        ASSERT_TRUE(r) << r.error();
        EXPECT_EQ(r->upserted, 150u);
        EXPECT_EQ(r->embedded, 0u);
        EXPECT_EQ(r->embedBacklog, 150u);

        const auto frist = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (zahlen().first != 0 && std::chrono::steady_clock::now() < frist)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(zahlen(), (std::pair<std::int64_t, std::size_t>{0, 150}));
        {
            auto k = b.kern->sperren();
            ASSERT_TRUE(k);
            // The rows went only once their vectors were written.
            EXPECT_EQ(search::suchindex_ausstehend((**k).api.index), 0u);
            EXPECT_EQ(search::suchindex_vektorsicherungen((**k).api.index), platte ? 1u : 0u);
        }
        // The drain left its figures for a status taken while the core is busy.
        {
            auto gehalten = b.kern->sperren();
            StatusDto status;
            status.embedBacklog = 0;
            indexzahlen_einsetzen(*b.indexzahlen, status);
            EXPECT_EQ(status.indexedDocuments, 150u);
            EXPECT_EQ(status.indexedVectors, 150u);
            EXPECT_EQ(status.vectorStart, "neu");
            EXPECT_TRUE(status.semanticReady);
        }

        r = sync_now(b, &laufzeit);
        ASSERT_TRUE(r) << r.error();
        EXPECT_EQ(r->upserted, 0u);
        EXPECT_EQ(r->embedded, 150u);
        EXPECT_EQ(r->embedBacklog, 0u);
        laufzeit.anhalten();
    }
}

}  // namespace
}  // namespace kelvo::app
