/*
 * Runs the locking procedures against held, poisoned and released locks and compares their exact
 * answers. Tests that look at the performance log use the MitLog fixture, the others do without a
 * log. Where a lock must be held, a second thread reports through a promise once it has it, so the
 * main thread never tries too early.
 */
#include "app/laufzeit/sperren.hpp"

#include <future>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "app/laufzeit/leistung.hpp"
#include "app/laufzeit/testdata/leistungslog.hpp"
#include "core/testdata/abwarten.hpp"

namespace kelvo::app {
namespace {

using namespace std::chrono_literals;

class MitLog : public test::MitLeistungslog {
  protected:
    // The log without its "start" line.
    std::string eintraege() {
        const auto t = log_text();
        // Without a line break find gives npos, and npos + 1 wraps to 0, so the whole text is
        // returned.
        return t.substr(t.find('\n') + 1);
    }
};

void vergiften_durch_ausnahme(core::Gesperrt<int>& g) {
    try {
        auto z = g.sperren();
        ASSERT_TRUE(z);
        // z is still alive here and is released while the exception unwinds, which is what poisons
        // the lock.
        throw std::runtime_error("Halter scheitert");
    } catch (const std::runtime_error&) {
    }
}

TEST_F(MitLog, WartezeitAbZwanzigMs) {
    struct Fall {
        const char* name;
        std::chrono::nanoseconds warte;
        std::string detail;
        bool geschrieben;
    };
    const std::vector<Fall> faelle{
        {"genau 20 ms", 20'000'000ns, "leser", true},
        {"knapp darunter", 19'999'999ns, "kern", false},
        {"lang", 1'234'567'891ns, "kern (Abgleich)", true},
    };
    for (const auto& f : faelle) {
        const auto vorher = eintraege();
        warten_protokollieren(f.warte, f.detail);
        // The log only grows, so cutting off the earlier length leaves what this case added.
        const auto neu = eintraege().substr(vorher.size());
        if (f.geschrieben) {
            const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(f.warte).count();
            // The first 12 characters of the entry are not compared. The third case must log 1234,
            // since the cast drops the fraction.
            EXPECT_EQ(neu.substr(12), "\twarten\t" + std::to_string(ms) + "\t" + f.detail + "\n")
                << f.name;
        } else {
            EXPECT_EQ(neu, "") << f.name;
        }
    }
}

TEST_F(MitLog, GemessenesWartenWirdProtokolliert) {
    core::Gesperrt<int> kern;
    std::promise<void> gehalten;
    std::thread halter([&] {
        auto z = kern.sperren();
        gehalten.set_value();
        // Held on once the other thread waits, however late it starts: the wait is then
        // measured above the log's threshold.
        core::test::abwarten_bis([&] { return kern.wartende() > 0; }, "den wartenden Kernzugriff",
                                 1ms);
        std::this_thread::sleep_for(300ms);
    });
    gehalten.get_future().wait();
    auto z = sperren_gemessen(kern, kWartenKern);
    // Joined before the ASSERT, which may return early: destroying a joinable thread would end the
    // program.
    halter.join();
    ASSERT_TRUE(z);
    EXPECT_NE(eintraege().find("\twarten\t"), std::string::npos);
    EXPECT_NE(eintraege().find("\tkern\n"), std::string::npos);
}

TEST_F(MitLog, VergifteterKernAntwortetOhneWarteEintrag) {
    core::Gesperrt<int> kern;
    vergiften_durch_ausnahme(kern);
    EXPECT_TRUE(kern.vergiftet());
    // Twice, because a refused access must not clear the poisoning.
    for (int i = 0; i < 2; ++i) {
        auto z = sperren_gemessen(kern, kWartenLeser);
        ASSERT_FALSE(z);
        EXPECT_EQ(z.error(),
                  "Der Kern befindet sich in einem unklaren Zustand. Bitte neu starten.");
        EXPECT_EQ(z.error().size(), 68u);
    }
    EXPECT_EQ(eintraege(), "");
    // The single try does not tell held from poisoned; the try with a deadline does.
    EXPECT_EQ(sperren_einmal(kern).error(), kKernGleichtAb);
    EXPECT_EQ(sperren_mit_frist(kern, 1ms, 5ms).error(), kKernUnklar);
}

TEST(Sperrtexte, GenauDieseBytes) {
    struct Fall {
        std::string_view text;
        std::size_t bytes;
    };
    // Sizes are bytes, not characters: the dash in kKernGleichtAb takes three bytes in UTF-8, so
    // its 58 characters make 60.
    const std::vector<Fall> faelle{
        {kKernUnklar, 68},
        {kKernGleichtAb, 60},
        {kFortschrittUnklar, 46},
    };
    for (const auto& f : faelle) EXPECT_EQ(f.text.size(), f.bytes) << f.text;
    EXPECT_EQ(kKernAnhangFrist,
              "Der Kern gleicht seit 5 Minuten ab — in dieser Zeit war kein Anhang zu holen. "
              "„Noch einmal versuchen“ nimmt einen neuen Anlauf.");
}

TEST(Gesperrt, VersuchenWaehrendEinAndererHaelt) {
    core::Gesperrt<int> kern;
    std::promise<void> gehalten;
    std::promise<void> los;
    std::thread halter([&] {
        auto z = kern.sperren();
        gehalten.set_value();
        los.get_future().wait();
    });
    gehalten.get_future().wait();
    const auto anfang = std::chrono::steady_clock::now();
    EXPECT_EQ(sperren_einmal(kern).error(),
              "Der Kern gleicht gerade ab — gleich noch einmal versuchen.");
    EXPECT_EQ(std::string(kKernGleichtAb).size(), 60u);
    EXPECT_EQ(sperren_mit_frist(kern, 2ms, 20ms).error(), kKernAnhangFrist);
    // Shows that the 20 ms passed in were used and not the default of five minutes.
    EXPECT_LT(std::chrono::steady_clock::now() - anfang, 5s);
    // Must come before the join, as the holder waits for it with the lock in hand.
    los.set_value();
    halter.join();
    // The access is a temporary that ends with the statement, so the next line finds the lock free
    // again.
    EXPECT_TRUE(sperren_einmal(kern));
    EXPECT_TRUE(sperren_mit_frist(kern, 2ms, 20ms));
}

}  // namespace
}  // namespace kelvo::app
