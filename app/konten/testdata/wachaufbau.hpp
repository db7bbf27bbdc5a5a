#pragma once

// For the watcher's tests: a data folder whose store knows account "a" with
// the folders of a scripted mailbox holding 30 mails, a core over that store,
// and what a watcher of "a" is started with; its change stream reports
// nothing until the watcher stops.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include "app/konten/postwache.hpp"
#include "app/laufzeit/testdata/test_kern.hpp"
#include "platform/testdata/testordner.hpp"
#include "store/konten.hpp"
#include "store/mail/ordner.hpp"
#include "sync/test_hilfen.hpp"

namespace kelvo::app::test {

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

}  // namespace kelvo::app::test
