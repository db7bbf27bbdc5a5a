// The calendar's range query without the bridge: `store_list_termine_in_range`
// over the loaded range of March 2025 (Monday 24 February to Monday 7 April)
// with 5,000 events, alone and with the event records and their JSON as
// `termine` answers them. bench/kalender.mjs sets the same call through the
// bridge beside these figures. KELVO_BENCH_DB names a tarvex.db written by
// kelvo_testpostfach with events.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/pim/termine.hpp"
#include "bench/seitendaten.hpp"
#include "core/json.hpp"
#include "store/pim/termine.hpp"
#include "store/store.hpp"

namespace {

using namespace kelvo;

constexpr const char* kKonto = "anna.berger@beispiel.de";
constexpr std::int64_t kVon = 1740355200000;  // 2025-02-24 00:00 UTC
constexpr std::int64_t kBis = 1743984000000;  // 2025-04-07 00:00 UTC

store::Store& speicher() {
    return bench::seitendaten("kelvo_bench_kalender_termine", "bench/kalender.mjs");
}

std::vector<core::CalendarEvent> abfrage(benchmark::State& state) {
    auto zeilen = store::store_list_termine_in_range(speicher(), kKonto, kVon, kBis);
    if (!zeilen) state.SkipWithError("Abfrage");
    return zeilen ? std::move(*zeilen) : std::vector<core::CalendarEvent>{};
}

void Abfrage(benchmark::State& state) {
    std::size_t anzahl = 0;
    for (auto _ : state) {
        auto zeilen = abfrage(state);
        anzahl = zeilen.size();
        benchmark::DoNotOptimize(zeilen);
    }
    state.counters["termine"] = static_cast<double>(anzahl);
}
BENCHMARK(Abfrage)->Unit(benchmark::kMillisecond);

void AbfrageMitJson(benchmark::State& state) {
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto zeilen = abfrage(state);
        std::vector<app::TerminDto> liste;
        liste.reserve(zeilen.size());
        for (auto& t : zeilen) liste.push_back(app::termin_dto_bauen(std::move(t)));
        auto json = core::json::to_json(liste);
        bytes = json.size();
        benchmark::DoNotOptimize(json);
    }
    state.counters["json_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(AbfrageMitJson)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
