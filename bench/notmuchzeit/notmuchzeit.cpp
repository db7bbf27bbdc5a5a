// notmuch's side of the search figures of speicher_start.mjs, through libnotmuch in this process
// on a database opened once: for each query its count and its first 50 messages, unsorted and
// newest first, the median of the rounds after one untimed run.
//
//   kelvo_notmuchzeit <notmuch-config> <rounds> <query>...
//
// Prints one line a query: the query, then the unsorted and the newest-first median in ms,
// separated by tabs.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/notmuch_abfrage.hpp"

namespace {

using Uhr = std::chrono::steady_clock;

double median_ms(kelvo::bench::Notmuch& nm, const std::string& abfrage, notmuch_sort_t ordnung,
                 int runden) {
    (void)nm.zahl_und_erste(abfrage, 50, ordnung);
    std::vector<double> zeiten;
    for (int r = 0; r < runden; ++r) {
        const auto t = Uhr::now();
        (void)nm.zahl_und_erste(abfrage, 50, ordnung);
        zeiten.push_back(std::chrono::duration<double, std::milli>(Uhr::now() - t).count());
    }
    std::ranges::sort(zeiten);
    return zeiten[zeiten.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "kelvo_notmuchzeit <notmuch-config> <runden> <abfrage>...\n");
        return 2;
    }
    const int runden = std::max(1, std::atoi(argv[2]));
    kelvo::bench::Notmuch nm(argv[1]);
    for (int i = 3; i < argc; ++i)
        std::printf("%s\t%.3f\t%.3f\n", argv[i],
                    median_ms(nm, argv[i], NOTMUCH_SORT_UNSORTED, runden),
                    median_ms(nm, argv[i], NOTMUCH_SORT_NEWEST_FIRST, runden));
    return 0;
}
