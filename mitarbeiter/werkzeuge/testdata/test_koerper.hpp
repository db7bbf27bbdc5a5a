#pragma once

// A family that shares one handler of the router keeps its bodies in its own room, by card name:
// the table must name exactly the family's cards, each once, and no body may serve two of them.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <span>
#include <string_view>

#include "mitarbeiter/werkzeuge/mitarbeiterkarte.hpp"

namespace kelvo::mitarbeiter::test {

template <class Zeile>
void koerper_gehoeren_den_karten(Weg weg, std::span<const Zeile> tabelle) {
    std::set<std::string_view> karten;
    for (const auto& k : mitarbeiterkarten())
        if (k.weg == weg) karten.insert(k.name);
    std::set<std::string_view> namen;
    for (const auto& z : tabelle) {
        SCOPED_TRACE(std::string(z.name));
        EXPECT_TRUE(namen.insert(z.name).second);
        EXPECT_NE(z.koerper, nullptr);
        EXPECT_EQ(std::count_if(tabelle.begin(), tabelle.end(),
                                [&](const Zeile& andere) { return andere.koerper == z.koerper; }),
                  1);
    }
    EXPECT_EQ(namen, karten);
}

}  // namespace kelvo::mitarbeiter::test
