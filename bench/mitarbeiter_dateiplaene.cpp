// Applying approved file plans beside the plain tools of the system, as ratios:
// - a batch of 50 copies of 2 MiB files beside `cp` and `sha256sum` of the same files (goal: at
//   most 3x; every source is checked again and every new file verified, each synced);
// - a batch of 50 moves beside `mv` (goal: at most 5x, the folder syncs included).
//
// KELVO_BENCH_RUNDEN the rounds (best of, 3).

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "bench/bestzeit.hpp"
#include "mitarbeiter/dateien/arbeitsordner.hpp"
#include "mitarbeiter/dateien/dateiplaene.hpp"
#include "mitarbeiter/dateien/dateiwerkzeuge.hpp"

namespace fs = std::filesystem;
using namespace kelvo;
using nlohmann::json;

namespace {

constexpr int kDateien = 50;

void zeile(const char* was, double wert, double bezug) {
    std::printf("%-58s %10.1f ms %10.1f ms  x%.2f\n", was, wert, bezug, wert / bezug);
}

}  // namespace

int main() {
    const int runden = bench::runden_lesen(3);
    const fs::path ordner =
        fs::temp_directory_path() / ("kelvo_bench_plaene_" + std::to_string(::getpid()));
    fs::remove_all(ordner);
    const auto daten = ordner / "daten";
    const auto wurzel = ordner / "Ablage";
    fs::create_directories(daten);
    fs::create_directories(wurzel / "q");
    std::mt19937_64 zufall(5);
    std::string block(2 * 1024 * 1024, '\0');
    for (int i = 0; i < kDateien; ++i) {
        for (std::size_t j = 0; j < block.size(); j += 8) {
            const auto w = zufall();
            std::memcpy(block.data() + j, &w, 8);
        }
        std::ofstream(wurzel / "q" / (std::to_string(i) + ".bin"), std::ios::binary) << block;
    }
    auto db = mitarbeiter::mitarbeiter_db_oeffnen(daten);
    bench::pruefen(db.has_value(), "oeffnen");
    auto g = mitarbeiter::arbeitsordner_freigeben(daten, 1, fs::canonical(wurzel).native());
    bench::pruefen(g.has_value(), "freigeben");
    const std::string scope = (*g)["scopeId"];

    // One plan per round, prepared outside the time; the approved batch is what is timed.
    int runde = 0;
    auto plan_anwenden = [&](const std::string& aktion, const std::string& von,
                             const std::string& nach) {
        json changes = json::array();
        for (int i = 0; i < kDateien; ++i)
            changes.push_back({{"action", aktion},
                               {"source", von + "/" + std::to_string(i) + ".bin"},
                               {"destination", nach + "/" + std::to_string(i) + ".bin"}});
        auto v = mitarbeiter::dateiwerkzeug_ausfuehren(
            *db, daten, "files.preview_changes", {{"scopeId", scope}, {"changes", changes}});
        bench::pruefen(v.has_value(), "Vorschau");
        json args{{"planId", (*v)["planId"]}, {"batchSize", kDateien}};
        bench::pruefen(mitarbeiter::dateiplan_freigabe_vorbereiten(*db, "files.apply_changes", args)
                           .has_value(),
                       "Freigabe");
        return args;
    };
    double kopien = 1e300;
    for (int r = 0; r < runden; ++r) {
        const auto args = plan_anwenden("copy", "q", "k" + std::to_string(runde++));
        kopien = std::min(kopien, bench::bestzeit_ms(1, [&] {
            auto e = mitarbeiter::dateiwerkzeug_ausfuehren(*db, daten, "files.apply_changes", args);
            bench::pruefen(e && (*e)["counts"]["completed"] == kDateien, "Kopien");
        }));
    }
    const std::string cp = "mkdir -p '" + (ordner / "cp").native() + "' && cp '" +
                           (wurzel / "q").native() + "'/*.bin '" + (ordner / "cp").native() +
                           "'/ && sha256sum '" + (ordner / "cp").native() + "'/*.bin >/dev/null";
    const double cp_zeit = bench::bestzeit_ms(runden, [&] {
        fs::remove_all(ordner / "cp");
        bench::pruefen(std::system(cp.c_str()) == 0, "cp");
    });
    zeile("files.apply_changes 50 Kopien je 2 MiB / cp + sha256sum", kopien, cp_zeit);

    double bewegt = 1e300;
    std::string hier = "q";
    for (int r = 0; r < runden; ++r) {
        const std::string dort = "m" + std::to_string(r);
        const auto args = plan_anwenden("move", hier, dort);
        bewegt = std::min(bewegt, bench::bestzeit_ms(1, [&] {
            auto e = mitarbeiter::dateiwerkzeug_ausfuehren(*db, daten, "files.apply_changes", args);
            bench::pruefen(e && (*e)["counts"]["completed"] == kDateien, "Verschieben");
        }));
        hier = dort;
    }
    double mv_zeit = 1e300;
    for (int r = 0; r < runden; ++r) {
        const auto a = wurzel / hier;
        const auto b = ordner / "mv";
        fs::create_directories(b);
        const std::string mv = "mv '" + a.native() + "'/*.bin '" + b.native() + "'/";
        mv_zeit = std::min(mv_zeit, bench::bestzeit_ms(1, [&] {
            bench::pruefen(std::system(mv.c_str()) == 0, "mv");
        }));
        for (int i = 0; i < kDateien; ++i)
            fs::rename(b / (std::to_string(i) + ".bin"), a / (std::to_string(i) + ".bin"));
    }
    zeile("files.apply_changes 50 Verschiebungen / mv", bewegt, mv_zeit);
    fs::remove_all(ordner);
    return 0;
}
