#pragma once

// What the rank functions on the match and the selections of the best hits
// share: bm25's data for one row, its score, and the varint of FTS5's
// position lists and row lengths. Only the rank's two files include it.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <queue>
#include <vector>

#include "store/mail/fts_rang.hpp"

namespace kelvo::store::fts {

constexpr int kRangSpalten = 5;

struct Rangdaten {
    bool fehler = false;
    Positionsweg weg;
    double avgdl = 0;
    std::vector<double> gewicht;
    std::vector<double> idf;
    std::vector<double> freq;
    bool alle_zeilen = true;
    std::vector<std::int64_t> menge;
    // The match comes in ascending rowid order: the set is walked alongside.
    std::size_t naechste = 0;
    std::int64_t zuletzt = 0;
    std::size_t limit = 0;
    std::priority_queue<double, std::vector<double>, std::greater<>> beste;  // worst on top
};

// One varint of a position list or a row's column sizes (SQLite's form, the
// low 32 bits kept, as FTS5 reads it); false where it runs past `b`.
inline bool varint_lesen(const unsigned char*& a, const unsigned char* b, int& wert) {
    std::uint64_t v = 0;
    for (int stelle = 0;; ++stelle) {
        if (a >= b) return false;
        const unsigned c = *a++;
        if (stelle == 8) {  // the ninth byte carries eight bits
            v = (v << 8) | c;
            break;
        }
        v = (v << 7) | (c & 0x7f);
        if ((c & 0x80) == 0) break;
    }
    wert = static_cast<int>(static_cast<std::uint32_t>(v));
    return true;
}

inline double bm25_wert(const Rangdaten& d, double D) {
    const double k1 = 1.2;
    const double b = 0.75;
    double score = 0.0;
    for (std::size_t i = 0; i < d.idf.size(); ++i) {
        score +=
            d.idf[i] * ((d.freq[i] * (k1 + 1.0)) / (d.freq[i] + k1 * (1 - b + b * D / d.avgdl)));
    }
    return score;
}

}  // namespace kelvo::store::fts
