#pragma once

// The seeded tarvex.db of the interface benchmarks' direct halves: the page
// script (bench/<name>.mjs) writes it with kelvo_testpostfach and names it in
// KELVO_BENCH_DB; without it the program ends at once, with nothing measured.

#include <cstdio>
#include <cstdlib>

#include "store/store.hpp"

namespace kelvo::bench {

inline store::Store& seitendaten(const char* programm, const char* skript) {
    static store::Store s = [&] {
        const char* pfad = std::getenv("KELVO_BENCH_DB");
        if (!pfad) {
            std::fprintf(stderr, "%s: KELVO_BENCH_DB fehlt (%s setzt es)\n", programm, skript);
            std::exit(0);
        }
        auto r = store::store_oeffnen(pfad);
        if (!r) {
            std::fprintf(stderr, "%s: %s\n", programm, r.error().text().c_str());
            std::exit(1);
        }
        return std::move(*r);
    }();
    return s;
}

}  // namespace kelvo::bench
