// The stock of memos: as many as were lent at once, whichever threads lent them.

#include "search/merkvorrat.hpp"

#include <gtest/gtest.h>

#include <barrier>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace kelvo::search {
namespace {

struct Memo {
    std::vector<std::string> woerter;
};

TEST(Merkvorrat, SoVieleWieZugleichGeliehenNichtJeFaden) {
    struct Fall {
        const char* name;
        int faeden;
        bool zugleich;
        std::size_t gehalten;
    };
    const Fall faelle[] = {
        {"ein Faden", 1, false, 1},
        {"acht Fäden nacheinander", 8, false, 1},
        {"acht Fäden zugleich", 8, true, 8},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        Merkvorrat<Memo> vorrat;
        std::barrier alle_halten(f.faeden);
        std::set<const Memo*> gesehen;
        std::mutex m;
        const auto leihen = [&](int i) {
            // The loan lasts until the lambda returns, so its memo is back in the stock by the
            // time the thread can be joined.
            Merkvorrat<Memo>::Leihe l(vorrat);
            l->woerter.push_back(std::to_string(i));
            {
                std::lock_guard g(m);
                gesehen.insert(&*l);
            }
            // Each thread holds its memo until all eight have one, which forces eight memos;
            // without the wait an early thread could hand its memo on and the count would depend
            // on timing.
            if (f.zugleich) alle_halten.arrive_and_wait();
        };
        if (f.zugleich) {
            // The vector's end joins the threads, so the counts below see every loan given back.
            std::vector<std::jthread> faeden;
            for (int i = 0; i < f.faeden; ++i) faeden.emplace_back(leihen, i);
        } else {
            for (int i = 0; i < f.faeden; ++i) std::jthread(leihen, i).join();
        }
        EXPECT_EQ(vorrat.gehalten(), f.gehalten);
        EXPECT_EQ(gesehen.size(), f.gehalten);
        // A memo lent again keeps what its earlier uses put in it.
        Merkvorrat<Memo>::Leihe wieder(vorrat);
        // One after another, eight threads each leave a word in the same memo, so it holds 8; at
        // once, each memo got a single word.
        EXPECT_EQ(wieder->woerter.size(), f.zugleich ? 1u : static_cast<std::size_t>(f.faeden));
    }
}

}  // namespace
}  // namespace kelvo::search
