#include "shell/waechter.hpp"

#include <deque>
#include <future>
#include <mutex>
#include <regex>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "app/laufzeit/leistung.hpp"
#include "app/laufzeit/testdata/leistungslog.hpp"

namespace kelvo::shell {
namespace {

using namespace std::chrono_literals;

// A stand-in UI thread that runs posted work in order.
class UiFaden {
  public:
    UiFaden()
        : faden_([this](std::stop_token st) {
              std::unique_lock lock(m_);
              while (!st.stop_requested()) {
                  cv_.wait(lock, st, [&] { return !schlange_.empty(); });
                  while (!schlange_.empty()) {
                      auto arbeit = std::move(schlange_.front());
                      schlange_.pop_front();
                      lock.unlock();
                      arbeit();
                      lock.lock();
                  }
              }
          }) {}
    ~UiFaden() { faden_.request_stop(); }

    bool posten(std::move_only_function<void()> arbeit) {
        std::lock_guard lock(m_);
        if (geschlossen_) return false;
        schlange_.push_back(std::move(arbeit));
        cv_.notify_one();
        return true;
    }
    void schliessen() {
        std::lock_guard lock(m_);
        geschlossen_ = true;
    }

  private:
    std::mutex m_;
    std::condition_variable_any cv_;
    std::deque<std::move_only_function<void()>> schlange_;
    bool geschlossen_ = false;
    std::jthread faden_;
};

class Waechter : public app::test::MitLeistungslog {
  protected:
    std::vector<std::uint64_t> blockaden() {
        std::istringstream in(log_text());
        std::string zeile;
        std::vector<std::uint64_t> ms;
        const std::regex form("[0-9:.]{12}\thauptthread-blockiert\t([0-9]+)\tdas Fenster stand");
        std::smatch m;
        while (std::getline(in, zeile)) {
            if (std::regex_match(zeile, m, form)) ms.push_back(std::stoull(m[1]));
        }
        return ms;
    }
    void blockieren(UiFaden& ui, std::chrono::milliseconds dauer) {
        ASSERT_TRUE(ui.posten([dauer] { std::this_thread::sleep_for(dauer); }));
    }
};

TEST_F(Waechter, EineBlockadeEinEintrag) {
    UiFaden ui;
    WaechterTakt takt;
    takt.probe = 50ms;
    std::jthread w([&](std::stop_token st) {
        hauptthread_waechter(
            st, [&](auto f) { return ui.posten(std::move(f)); }, takt);
    });
    std::this_thread::sleep_for(200ms);
    blockieren(ui, 1'200ms);
    std::this_thread::sleep_for(1'600ms);
    w.request_stop();
    w.join();

    const auto b = blockaden();
    ASSERT_EQ(b.size(), 1u);
    EXPECT_GE(b[0], 1'000u);
    EXPECT_LE(b[0], 1'400u);
    EXPECT_GE(app::perf_log_laengste_blockade(), b[0]);
}

TEST_F(Waechter, KurzeStockungenBleibenUngezaehlt) {
    UiFaden ui;
    WaechterTakt takt;
    takt.probe = 30ms;
    std::jthread w([&](std::stop_token st) {
        hauptthread_waechter(
            st, [&](auto f) { return ui.posten(std::move(f)); }, takt);
    });
    for (int i = 0; i < 5; ++i) {
        blockieren(ui, 100ms);
        std::this_thread::sleep_for(150ms);
    }
    w.request_stop();
    w.join();
    EXPECT_TRUE(blockaden().empty());
}

TEST_F(Waechter, GrenzeGibtAufUndDerNaechsteZyklusZaehltNull) {
    UiFaden ui;
    WaechterTakt takt;
    takt.probe = 30ms;
    takt.grenze_ms = 300;
    std::jthread w([&](std::stop_token st) {
        hauptthread_waechter(
            st, [&](auto f) { return ui.posten(std::move(f)); }, takt);
    });
    std::this_thread::sleep_for(100ms);
    blockieren(ui, 900ms);
    std::this_thread::sleep_for(1'500ms);
    w.request_stop();
    w.join();
    const auto b = blockaden();
    ASSERT_FALSE(b.empty());
    for (const auto ms : b) {
        EXPECT_GT(ms, 300u);
        EXPECT_LE(ms, 500u);
    }
    EXPECT_LE(b.size(), 3u);  // about 900 ms blocked: at most three given-up cycles
}

TEST_F(Waechter, EndetWennNichtsMehrGepostetWerdenKann) {
    UiFaden ui;
    ui.schliessen();
    WaechterTakt takt;
    takt.probe = 10ms;
    auto fertig = std::async(std::launch::async, [&] {
        std::stop_source nie;
        hauptthread_waechter(
            nie.get_token(), [&](auto f) { return ui.posten(std::move(f)); }, takt);
    });
    EXPECT_EQ(fertig.wait_for(5s), std::future_status::ready);
}

}  // namespace
}  // namespace kelvo::shell
