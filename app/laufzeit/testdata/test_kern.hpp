#pragma once

// For the application API's tests: a core over an in-memory store (accounts
// "a" and "b") and an in-memory search index, with the given provider as the
// main account "a".

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/laufzeit/betrieb.hpp"
#include "app/laufzeit/kern.hpp"
#include "core/gesperrt.hpp"
#include "core/testdata/abwarten.hpp"
#include "store/mail/nachrichten.hpp"
#include "store/test_speicher.hpp"

namespace kelvo::app::test {

inline search::Suchindex index_im_speicher(std::size_t breite = 64) {
    search::Vektoreinstellungen e;
    e.breite = breite;
    auto index = search::suchindex_anlegen(e);
    EXPECT_TRUE(index) << (index ? "" : index.error().text());
    return std::move(*index);
}

// The index in the folder `ordner`, with the standard width.
inline search::Suchindex index_auf_platte(const std::filesystem::path& ordner,
                                          std::size_t breite = 64) {
    search::Vektoreinstellungen e;
    e.breite = breite;
    auto index = search::suchindex_am_ordner_oeffnen(ordner, e);
    EXPECT_TRUE(index) << (index ? "" : index.error().text());
    return std::move(*index);
}

inline Kern kern_mit(core::BackendHandle anbieter, std::string hauptkonto = "a") {
    return Kern{std::move(hauptkonto),
                Kontozugang{store::test::speicher_mit_konten(), std::move(anbieter)},
                {},
                index_im_speicher(),
                nullptr,
                true};
}

// A runtime around `kern` with what a pass needs: the change stamp and the
// progress slot (no notice slot, no reader).
inline Betrieb betrieb_mit(Kern kern) {
    Betrieb b;
    b.kern = std::make_shared<core::Gesperrt<Kernzustand>>(
        std::in_place, Kernzustand{std::move(kern), {}, {}, {}});
    b.stand = std::make_shared<std::atomic<std::uint64_t>>(0);
    b.fortschritt = std::make_shared<core::Gesperrt<SyncFortschrittDto>>();
    return b;
}

inline Kern kern_ohne_postfach() {
    return Kern{"",      kontozugang_ohne_postfach(store::test::speicher_mit_konten()),
                {},      index_im_speicher(),
                nullptr, true};
}

// The order in which the threads of a test reached their marks.
class Ablauf {
  public:
    void notieren(std::string was) {
        std::lock_guard l(m_);
        folge_.push_back(std::move(was));
        cv_.notify_all();
    }
    // Waits until `n` marks are noted, with the suite's per-test timeout as the only bound; true
    // then, so the callers' checks read as before.
    bool abwarten(std::size_t n) {
        std::unique_lock l(m_);
        core::test::abwarten(
            cv_, l, [&] { return folge_.size() >= n; }, std::to_string(n) + " Marken des Ablaufs");
        return true;
    }
    std::vector<std::string> folge() {
        std::lock_guard l(m_);
        return folge_;
    }

  private:
    std::mutex m_;
    std::condition_variable cv_;
    std::vector<std::string> folge_;
};

// A gate at which a thread of a test's peer waits until the test opens it.
class Schranke {
  public:
    void warten() const { offen_.wait(); }
    void oeffnen() {
        std::call_once(einmal_, [this] { los_.set_value(); });
    }

    // Opens the gate when it goes: declared after what runs the waiting
    // thread, so that a test that ends early never waits for that thread.
    struct Oeffner {
        Schranke& s;
        ~Oeffner() { s.oeffnen(); }
    };

  private:
    std::promise<void> los_;
    std::shared_future<void> offen_ = los_.get_future().share();
    std::once_flag einmal_;
};

// The lock as a command gets it while a test's peer waits at a gate: tried
// until it is free (other holders come and go), with no bound of its own.
template <class T>
std::optional<typename core::Gesperrt<T>::Zugriff> frei_werdend_nehmen(core::Gesperrt<T>& g) {
    std::optional<typename core::Gesperrt<T>::Zugriff> zugriff;
    bool vergiftet = false;
    core::test::abwarten_bis(
        [&] {
            auto z = g.versuchen();
            if (!z) return false;
            if (*z)
                zugriff.emplace(std::move(**z));
            else
                vergiftet = true;
            return true;
        },
        "den freien Kern", std::chrono::milliseconds(1));
    if (vergiftet) return std::nullopt;
    return zugriff;
}

inline void nachricht_speichern(store::Store& s, const core::Message& m) {
    auto r = store::store_upsert_message(s, m);
    ASSERT_TRUE(r) << r.error().text();
}

}  // namespace kelvo::app::test
