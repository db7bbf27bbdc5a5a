// The new-mail watcher waits for its provider with the core let go: a
// command takes the core while the watcher's look at the inbox waits for the
// server's answer, which the look then stores as its first page.
#include "app/konten/postwache.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "app/laufzeit/testdata/test_kern.hpp"
#include "platform/testdata/testordner.hpp"
#include "store/konten.hpp"
#include "store/mail/ordner.hpp"
#include "store/test_speicher.hpp"
#include "sync/test_hilfen.hpp"

namespace kelvo::app {
namespace {

// A change stream that reports nothing until the watcher stops.
class Stille final : public core::ChangeSignal {
  public:
    core::BackendResult<std::optional<core::ChangeHint>> next(std::stop_token stop) override {
        std::unique_lock l(m_);
        cv_.wait(l, stop, [] { return false; });
        return std::nullopt;
    }

  private:
    std::mutex m_;
    std::condition_variable_any cv_;
};

// A data folder whose store knows account "a" with the provider's folders,
// 30 mails at the provider, and what a watcher of "a" is started with.
struct Wachaufbau {
    Wachaufbau() {
        sync::test::standardordner_anlegen(*postfach);
        for (int i = 0; i < 30; ++i) postfach->ablegen(sync::test::post("m" + std::to_string(i)));
        postfach->wache_setzen([this](std::string_view) {
            ablauf.notieren("wacht");
            return core::BackendResult<std::unique_ptr<core::ChangeSignal>>(
                std::make_unique<Stille>());
        });
        auto db = store::store_open_in_data_dir(daten);
        EXPECT_TRUE(db);
        EXPECT_TRUE(store::store_add_account(*db, "a", "A", "a@x.de", "graph"));
        EXPECT_TRUE(store::store_replace_folders(*db, "a", postfach->list_folders().value()));
        Kern kern = test::kern_mit(postfach);
        kern.haupt.speicher = std::move(*db);
        kernzustand = std::make_shared<core::Gesperrt<Kernzustand>>(
            std::in_place, Kernzustand{std::move(kern), {}, {}, {}});
        wege.meldungen_an = [](store::Store&, std::string_view) {
            return std::optional<bool>(false);
        };
    }
    Postwache wache(std::shared_ptr<Zwischenblicke> blicke = {}) {
        return Postwache{"a",         postfach, daten,
                         kernzustand, stand,    std::make_shared<Hinweisfach>(),
                         wege,        pausen,   std::move(blicke)};
    }

    platform::test::Testordner ordner;
    std::filesystem::path daten = ordner / "daten";
    std::shared_ptr<sync::test::TestPostfach> postfach =
        std::make_shared<sync::test::TestPostfach>();
    // The watcher's change stream began ("wacht"), and what the test notes besides.
    test::Ablauf ablauf;
    std::shared_ptr<core::Gesperrt<Kernzustand>> kernzustand;
    std::shared_ptr<std::atomic<std::uint64_t>> stand =
        std::make_shared<std::atomic<std::uint64_t>>(0);
    NeuePostWege wege;
    Postwachepausen pausen{std::chrono::milliseconds(50), std::chrono::milliseconds(20),
                           std::chrono::milliseconds(20), std::chrono::milliseconds(1'000),
                           std::chrono::milliseconds(10)};
};

TEST(Postwache, BefehlNimmtDenKernWaehrendDerServerAntwortet) {
    Wachaufbau a;
    auto& postfach = a.postfach;
    auto& kernzustand = a.kernzustand;
    auto& stand = a.stand;
    test::Schranke schranke;
    std::atomic<bool> erste{true};
    postfach->vor_aufruf(sync::test::Op::sync_folder, [&](const auto&) {
        if (!erste.exchange(false)) return;
        a.ablauf.notieren("gefragt");
        schranke.warten();
    });
    auto wache = postwache_starten(a.wache());
    test::Schranke::Oeffner oeffner{schranke};

    ASSERT_TRUE(a.ablauf.abwarten(1));
    {
        auto z = test::frei_werdend_nehmen(*kernzustand);
        ASSERT_TRUE(z) << "der Wächter hält den Kern, während er auf den Server wartet";
        EXPECT_EQ(store::test::zahl((**z).api.haupt.speicher, "SELECT count(*) FROM messages"), 0);
    }
    schranke.oeffnen();

    const auto frist = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (stand->load() == 0 && std::chrono::steady_clock::now() < frist)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(stand->load(), 1u);
    auto z = kernzustand->sperren();
    ASSERT_TRUE(z);
    EXPECT_EQ(store::test::zahl((**z).api.haupt.speicher, "SELECT count(*) FROM messages"), 30);
    EXPECT_EQ(search::suchindex_dokumentanzahl((**z).api.index), 30u);
    // The answer fetched without the core was the pass's first page, not asked twice.
    EXPECT_EQ(postfach->aufrufe(sync::test::Op::sync_folder), 1);
}

// While a pass holds the core (a first sync of many thousand mails), the
// watcher hands its look at the inbox to the pass and goes on watching at
// once; the pass carries the look out before it lets go of the core, which
// stores the inbox's mail and raises the change stamp.
TEST(Postwache, BlickWaehrendEinesAbgleichsUebernimmtDerAbgleich) {
    Wachaufbau a;
    auto blicke = std::make_shared<Zwischenblicke>();

    // The pass: it holds the core from before the watcher starts.
    auto z = a.kernzustand->sperren();
    ASSERT_TRUE(z);
    blicke->beginnen();
    auto wache = postwache_starten(a.wache(blicke));
    ASSERT_TRUE(a.ablauf.abwarten(1)) << "der Wächter wartet auf den Kern des Abgleichs";
    EXPECT_EQ(a.postfach->aufrufe(sync::test::Op::sync_folder), 0);
    EXPECT_EQ(a.stand->load(), 0u);
    blicke->beenden((**z).api);
    EXPECT_EQ(store::test::zahl((**z).api.haupt.speicher, "SELECT count(*) FROM messages"), 30);
    EXPECT_EQ(a.stand->load(), 1u);
    // Once the pass is over, a look is the watcher's own again.
    EXPECT_FALSE(blicke->uebergeben([](Kern&, bool) {}));
}

}  // namespace
}  // namespace kelvo::app
