#include "shell/waechter.hpp"

#include <deque>
#include <regex>
#include <sstream>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "app/laufzeit/leistung.hpp"
#include "app/laufzeit/testdata/leistungslog.hpp"

namespace kelvo::shell {
namespace {

using namespace std::chrono_literals;
using std::chrono::milliseconds;

// The watchdog on a clock of its own: each wait moves the time on, and the UI thread is busy
// during the given spans, so a probe posted inside one runs at its end (work runs in order).
// Every figure is exact, whatever the machine does.
class Zeitbahn {
  public:
    Zeitbahn(std::vector<std::pair<milliseconds, milliseconds>> belegt, milliseconds ende)
        : belegt_(std::move(belegt)), ende_(ende) {}

    WaechterTakt takt(milliseconds probe) {
        WaechterTakt t;
        t.probe = probe;
        t.uhr = [this] { return std::chrono::steady_clock::time_point{} + jetzt_; };
        t.warten = [this](const std::stop_token&, milliseconds d) {
            jetzt_ += d;
            while (!wartend_.empty() && wartend_.front().first <= jetzt_) {
                auto arbeit = std::move(wartend_.front().second);
                wartend_.pop_front();
                arbeit();
            }
            return jetzt_ < ende_;
        };
        return t;
    }
    UiPosten posten() {
        return [this](std::move_only_function<void()> arbeit) {
            auto ab = jetzt_;
            for (const auto& [von, bis] : belegt_)
                if (jetzt_ >= von && jetzt_ < bis) ab = bis;
            if (ab == jetzt_ && wartend_.empty())
                arbeit();
            else
                wartend_.emplace_back(std::max(ab, wartend_.empty() ? ab : wartend_.back().first),
                                      std::move(arbeit));
            return true;
        };
    }

  private:
    std::vector<std::pair<milliseconds, milliseconds>> belegt_;
    milliseconds ende_;
    milliseconds jetzt_{0};
    std::deque<std::pair<milliseconds, std::move_only_function<void()>>> wartend_;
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
};

TEST_F(Waechter, EineBlockadeEinEintrag) {
    // Busy from 200 to 1,400 ms: the probe posted at 200 runs at the end.
    Zeitbahn bahn({{200ms, 1'400ms}}, 3'000ms);
    hauptthread_waechter({}, bahn.posten(), bahn.takt(50ms));
    EXPECT_EQ(blockaden(), std::vector<std::uint64_t>{1'200});
    EXPECT_EQ(app::perf_log_laengste_blockade(), 1'200u);
}

TEST_F(Waechter, KurzeStockungenBleibenUngezaehlt) {
    std::vector<std::pair<milliseconds, milliseconds>> stockungen;
    for (int i = 0; i < 5; ++i) stockungen.emplace_back(250ms * i, 250ms * i + 240ms);
    Zeitbahn bahn(stockungen, 2'000ms);
    hauptthread_waechter({}, bahn.posten(), bahn.takt(30ms));
    EXPECT_TRUE(blockaden().empty());
}

TEST_F(Waechter, GrenzeGibtAufUndDerNaechsteZyklusZaehltNull) {
    // Busy from 100 to 1,000 ms with a limit of 300: the probe of 120 is given up at 320 ms,
    // the next one (posted at 470) counts from its own start and is given up at 320 ms too;
    // the third (820) runs at 1,000 after 180 ms, under the threshold.
    Zeitbahn bahn({{100ms, 1'000ms}}, 2'000ms);
    auto takt = bahn.takt(30ms);
    takt.grenze_ms = 300;
    hauptthread_waechter({}, bahn.posten(), takt);
    EXPECT_EQ(blockaden(), (std::vector<std::uint64_t>{320, 320}));
}

TEST_F(Waechter, EndetWennNichtsMehrGepostetWerdenKann) {
    WaechterTakt takt;
    int gewartet = 0;
    takt.warten = [&](const std::stop_token&, milliseconds) { return ++gewartet < 1'000; };
    hauptthread_waechter(
        {}, [](std::move_only_function<void()>) { return false; }, takt);
    EXPECT_EQ(gewartet, 1);
    EXPECT_TRUE(blockaden().empty());
}

}  // namespace
}  // namespace kelvo::shell
