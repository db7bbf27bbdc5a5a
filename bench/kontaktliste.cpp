// The contacts view's two queries without the bridge: `kontakte_auflisten`
// of the whole mailbox (20,000 contacts) with its JSON as `kontakte`
// answers it, and `kontakte_durchsuchen` of one keystroke's text with the
// core's cap of 200. bench/kontakte.mjs sets the same calls through the
// bridge beside these figures. KELVO_BENCH_DB names a tarvex.db written by
// kelvo_testpostfach with contacts.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/pim/kontaktlisten.hpp"
#include "bench/seitendaten.hpp"
#include "core/json.hpp"
#include "store/store.hpp"

namespace {

using namespace kelvo;

constexpr const char* kKonto = "anna.berger@beispiel.de";

store::Store& speicher() {
    return bench::seitendaten("kelvo_bench_kontaktliste", "bench/kontakte.mjs");
}

void Auflisten(benchmark::State& state) {
    std::size_t bytes = 0;
    std::size_t anzahl = 0;
    for (auto _ : state) {
        auto liste = app::kontakte_auflisten(speicher(), std::string_view(kKonto), std::nullopt);
        if (!liste) {
            state.SkipWithError("kontakte_auflisten");
            return;
        }
        anzahl = liste->size();
        auto json = core::json::to_json(*liste);
        bytes = json.size();
        benchmark::DoNotOptimize(json);
    }
    state.counters["kontakte"] = static_cast<double>(anzahl);
    state.counters["json_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(Auflisten)->Unit(benchmark::kMillisecond);

void Suchen(benchmark::State& state) {
    for (auto _ : state) {
        auto liste = app::kontakte_durchsuchen(speicher(), std::string_view(kKonto), "Vog",
                                               std::nullopt, 200);
        if (!liste) {
            state.SkipWithError("kontakte_durchsuchen");
            return;
        }
        auto json = core::json::to_json(*liste);
        benchmark::DoNotOptimize(json);
    }
}
BENCHMARK(Suchen)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
