// The mail list's page query without the bridge: `ordner_mails_seite` on a
// folder of 50,000 mails, with the JSON the command answers, for pages of
// 1,000 and 10,000. bench/mailliste.mjs sets the same pages through the
// bridge beside these figures. KELVO_BENCH_DB names a tarvex.db written by
// kelvo_testpostfach (else one is written into a temporary folder).

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/mail/mail_seite.hpp"
#include "bench/seitendaten.hpp"
#include "core/json.hpp"
#include "store/store.hpp"

namespace {

using namespace kelvo;

store::Store& speicher() {
    return bench::seitendaten("kelvo_bench_mailliste", "bench/mailliste.mjs");
}

void Seite(benchmark::State& state) {
    auto& s = speicher();
    const auto limit = static_cast<std::uint32_t>(state.range(0));
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto seite = app::ordner_mails_seite(s, std::nullopt, std::string_view("INBOX"), 0, limit);
        if (!seite) state.SkipWithError("Seite");
        auto json = core::json::to_json(*seite);
        bytes = json.size();
        benchmark::DoNotOptimize(json);
    }
    state.counters["json_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(Seite)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
