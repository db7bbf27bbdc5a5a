#include "app/laufzeit/chatmelder.hpp"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace kelvo::app {
namespace {

// Each listener hears every conversation told until it is unsubscribed or answers false; a
// listener may unsubscribe from inside its call (it runs outside the lock).
TEST(Chatmelder, HoerenBisAbbestelltOderDieSeiteFortIst) {
    Chatmelder m;
    std::vector<std::int64_t> a, b, c;
    const auto abo_a = m.abonnieren([&](std::int64_t g) { return a.push_back(g), true; });
    (void)m.abonnieren([&](std::int64_t g) { return b.push_back(g), b.size() < 2; });
    std::uint64_t abo_c = 0;
    abo_c = m.abonnieren([&](std::int64_t g) {
        c.push_back(g);
        m.abbestellen(abo_c);
        return true;
    });
    m.melden(1);
    m.melden(2);
    m.abbestellen(abo_a);
    m.melden(3);
    EXPECT_EQ(a, (std::vector<std::int64_t>{1, 2}));
    EXPECT_EQ(b, (std::vector<std::int64_t>{1, 2}));
    EXPECT_EQ(c, (std::vector<std::int64_t>{1}));
    EXPECT_EQ(m.zahl(), 0u);
}

// The wait ends with its own conversation's notice, from another thread or told before it began;
// another conversation's notice does not end it; once it is gone nobody listens for it.
TEST(Chatmelder, WartenBisZurMeldungDesGespraechs) {
    Chatmelder m;
    {
        Meldungswarten w(m, 7);
        m.melden(8);
        EXPECT_FALSE(w.warten(std::chrono::milliseconds(0)));
        std::jthread melder([&] { m.melden(7); });
        EXPECT_TRUE(w.warten(std::chrono::minutes(5)));
    }
    {
        Meldungswarten w(m, 3);
        m.melden(3);
        EXPECT_TRUE(w.warten(std::chrono::milliseconds(0)));
    }
    EXPECT_EQ(m.zahl(), 0u);
}

}  // namespace
}  // namespace kelvo::app
