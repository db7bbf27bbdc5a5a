// Applying approved file plans beside the plain tools of the system, as ratios:
// - a batch of 50 copies of 2 MiB files beside `cp` and `sha256sum` of the same files (goal: at
//   most 3x; every source is checked again and every new file verified, each synced);
// - a batch of 50 moves beside `mv` (goal: at most 5x, the folder syncs included);
// - 5,000 moves of 16 KiB files, 5 plans of 1,000 approved in batches of 50, beside `mv` of as
//   many such files, with the cost of one move beside that of 50 such moves in one plan (goal:
//   flat, a step writes only its entry whatever the plan's size), and their processor time beside
//   `mv`'s, which a loaded disk does not stretch; and beside `mv` with one `sync -f` after it, the
//   floor of moves that are on the device when they are reported (mv syncs nothing); and the
//   syncs alone that the durability order asks of its 100 batches (the log before a batch's
//   moves, its two folders side by side after them, the second by a thread started with the
//   batch as the batch starts it), the floor of batches of 50 whatever the work beside; and how
//   long the batches' thread waited for a processor (a loaded machine's share of the time).
// The 5,000 moves and their references run back to back in each round, and each ratio is given
// twice: best beside best, and the median of the rounds' own ratios.
//
// KELVO_BENCH_RUNDEN the rounds (5).

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "bench/bestzeit.hpp"
#include "bench/paare.hpp"
#include "mitarbeiter/dateien/arbeitsordner.hpp"
#include "mitarbeiter/dateien/dateiplaene.hpp"
#include "mitarbeiter/dateien/dateiwerkzeuge.hpp"
#include "mitarbeiter/verteiler/aufbau_einsetzen.hpp"

namespace fs = std::filesystem;
using namespace kelvo;
using nlohmann::json;

namespace {

constexpr int kDateien = 50;
constexpr int kViele = 5'000;
constexpr int kPlaene = 5;

void zeile(const char* was, double wert, double bezug) {
    std::printf("%-58s %10.1f ms %10.1f ms  x%.2f\n", was, wert, bezug, wert / bezug);
}

void dateien_anlegen(const fs::path& ordner, int anzahl, std::size_t groesse,
                     std::mt19937_64& zufall) {
    fs::create_directories(ordner);
    std::string block(groesse, '\0');
    for (int i = 0; i < anzahl; ++i) {
        for (std::size_t j = 0; j < block.size(); j += 8) {
            const auto w = zufall();
            std::memcpy(block.data() + j, &w, 8);
        }
        std::ofstream(ordner / (std::to_string(i) + ".bin"), std::ios::binary) << block;
    }
}

// `mv` of every file of `von` into `nach`, timed, with its processor time in ms; the files go
// back untimed. `sync_dazu`: one `sync -f` after it, the floor of a move that is durable.
std::pair<double, double> mv_messen(const fs::path& von, const fs::path& nach, int anzahl,
                                    bool sync_dazu = false) {
    fs::create_directories(nach);
    const std::string mv = "mv '" + von.native() + "'/*.bin '" + nach.native() + "'/" +
                           (sync_dazu ? " && sync -f '" + nach.native() + "'" : "");
    const double cpu = bench::kinder_cpu();
    const double zeit = bench::zeit_ms([&] { bench::pruefen(std::system(mv.c_str()) == 0, "mv"); });
    const double mv_cpu = (bench::kinder_cpu() - cpu) * 1000;
    for (int i = 0; i < anzahl; ++i)
        fs::rename(nach / (std::to_string(i) + ".bin"), von / (std::to_string(i) + ".bin"));
    return {zeit, mv_cpu};
}

// The time in ms the calling thread has waited for a processor while it could run.
double prozessorwarten_ms() {
    std::ifstream f("/proc/thread-self/schedstat");
    double lauf = 0, warten = 0;
    f >> lauf >> warten;
    return warten / 1e6;
}

// The syncs the durability order asks of `batches` batches, alone: a log write synced before
// the batch's moves (one rename here), then the two changed folders synced side by side, the
// second by a thread kept across the batches; the floor of the batched moves, whatever the work
// beside them.
double sync_boden_messen(const fs::path& von, const fs::path& nach, int batches) {
    fs::create_directories(nach);
    std::ofstream(von / "boden.bin") << "x";
    const int log = ::open((von / "boden.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int a = ::open(von.c_str(), O_RDONLY | O_DIRECTORY);
    const int b = ::open(nach.c_str(), O_RDONLY | O_DIRECTORY);
    bench::pruefen(log >= 0 && a >= 0 && b >= 0, "Boden");
    const std::string seite(4096, 's');
    const double zeit = bench::zeit_ms([&] {
        // Batch i is handed over as `los` = i + 1 and done as `fertig` = i + 1.
        std::atomic<int> los{0};
        std::atomic<int> fertig{0};
        int neben = 0;
        std::jthread t([&] {
            for (int i = 1; i <= batches; ++i) {
                los.wait(i - 1);
                neben |= ::fsync(a);
                fertig.store(i);
                fertig.notify_one();
            }
        });
        for (int i = 0; i < batches; ++i) {
            const bool hin = i % 2 == 0;
            bench::pruefen(
                ::write(log, seite.data(), seite.size()) == static_cast<ssize_t>(seite.size()) &&
                    ::fdatasync(log) == 0,
                "Protokoll");
            bench::pruefen(::renameat(hin ? a : b, "boden.bin", hin ? b : a, "boden.bin") == 0,
                           "Umbenennen");
            // Side by side, as a batch syncs its folders.
            los.store(i + 1);
            los.notify_one();
            const int selbst = ::fsync(b);
            for (int f = fertig.load(); f != i + 1; f = fertig.load()) fertig.wait(f);
            bench::pruefen(selbst == 0 && neben == 0, "Ordner");
        }
    });
    ::close(log);
    ::close(a);
    ::close(b);
    fs::remove(von / "boden.log");
    fs::remove(von / "boden.bin");
    fs::remove(nach / "boden.bin");
    return zeit;
}

}  // namespace

int main() {
    kelvo::mitarbeiter::kel_aufbau_einsetzen();
    const int runden = bench::runden_lesen(5);
    const fs::path ordner =
        fs::temp_directory_path() / ("kelvo_bench_plaene_" + std::to_string(::getpid()));
    fs::remove_all(ordner);
    const auto daten = ordner / "daten";
    const auto wurzel = ordner / "Ablage";
    fs::create_directories(daten);
    fs::create_directories(wurzel / "q");
    std::mt19937_64 zufall(5);
    dateien_anlegen(wurzel / "q", kDateien, 2 * 1024 * 1024, zufall);
    auto db = mitarbeiter::mitarbeiter_db_oeffnen(daten);
    bench::pruefen(db.has_value(), "oeffnen");
    auto g = mitarbeiter::arbeitsordner_freigeben(daten, 1, fs::canonical(wurzel).native());
    bench::pruefen(g.has_value(), "freigeben");
    const std::string scope = (*g)["scopeId"];

    // One plan per round, prepared outside the time; the approved batch is what is timed.
    int runde = 0;
    auto freigeben = [&](const std::string& plan) {
        json args{{"planId", plan}, {"batchSize", kDateien}};
        bench::pruefen(mitarbeiter::dateiplan_freigabe_vorbereiten(*db, "files.apply_changes", args)
                           .has_value(),
                       "Freigabe");
        return args;
    };
    auto planen = [&](const std::string& aktion, const std::string& von, const std::string& nach,
                      int erste, int anzahl) {
        json changes = json::array();
        for (int i = erste; i < erste + anzahl; ++i)
            changes.push_back({{"action", aktion},
                               {"source", von + "/" + std::to_string(i) + ".bin"},
                               {"destination", nach + "/" + std::to_string(i) + ".bin"}});
        auto v = mitarbeiter::dateiwerkzeug_ausfuehren(*db, daten, "files.preview_changes",
                                                       {{"scopeId", scope}, {"changes", changes}});
        bench::pruefen(v.has_value(), "Vorschau");
        return (*v)["planId"].get<std::string>();
    };
    auto plan_anwenden = [&](const std::string& aktion, const std::string& von,
                             const std::string& nach) {
        return freigeben(planen(aktion, von, nach, 0, kDateien));
    };
    auto anwenden = [&](const json& args, int anzahl, const char* was) {
        auto e = mitarbeiter::dateiwerkzeug_ausfuehren(*db, daten, "files.apply_changes", args);
        bench::pruefen(e && (*e)["processedBatch"].size() == static_cast<std::size_t>(anzahl) &&
                           (*e)["counts"]["failed"] == 0 && (*e)["counts"]["uncertain"] == 0,
                       was);
    };
    double kopien = 1e300;
    for (int r = 0; r < runden; ++r) {
        const auto args = plan_anwenden("copy", "q", "k" + std::to_string(runde++));
        kopien =
            std::min(kopien, bench::bestzeit_ms(1, [&] {
                         auto e = mitarbeiter::dateiwerkzeug_ausfuehren(
                             *db, daten, "files.apply_changes", args);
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

    // Both sides in turns, each best of its rounds; mv takes a set of its own (the copies of
    // the first round), so that the files of the next plan keep the identity their preview saw.
    double bewegt = 1e300;
    double mv_zeit = 1e300;
    std::string hier = "q";
    for (int r = 0; r < runden; ++r) {
        const std::string dort = "m" + std::to_string(r);
        const auto args = plan_anwenden("move", hier, dort);
        mv_zeit = std::min(mv_zeit, mv_messen(wurzel / "k0", ordner / "mv", kDateien).first);
        bewegt = std::min(
            bewegt, bench::zeit_ms([&] {
                auto e =
                    mitarbeiter::dateiwerkzeug_ausfuehren(*db, daten, "files.apply_changes", args);
                bench::pruefen(e && (*e)["counts"]["completed"] == kDateien, "Verschieben");
            }));
        hier = dort;
    }
    zeile("files.apply_changes 50 Verschiebungen / mv", bewegt, mv_zeit);

    // 5,000 small files: 50 moves in one plan, then 5 plans of 1,000 in batches of 50.
    dateien_anlegen(wurzel / "v", kViele, 16 * 1024, zufall);
    // mv's own set beside ours, on the same file system: mv and its way back never touch the
    // files of our next plans, whose identity their preview recorded.
    dateien_anlegen(ordner / "mv_q", kViele, 16 * 1024, zufall);
    std::vector<double> fuenfzig;
    for (int r = 0; r < runden; ++r) {
        const std::string neu = "w" + std::to_string(r);
        const auto args = freigeben(planen("move", "v", neu, 0, kDateien));
        fuenfzig.push_back(bench::zeit_ms([&] { anwenden(args, kDateien, "50"); }));
        for (int i = 0; i < kDateien; ++i)
            fs::rename(wurzel / neu / (std::to_string(i) + ".bin"),
                       wurzel / "v" / (std::to_string(i) + ".bin"));
    }
    // One round: our 5,000 moves (the sum of their 100 batches; each approval, the user's, is
    // outside the time), mv of as many files, mv with one `sync -f` and the syncs alone, back
    // to back, the order turned every other round; our files go there and back by turns.
    struct Runde {
        double wir = 0, cpu = 0, warten = 0;
        double mv = 0, mv_cpu = 0, mv_sync = 0, boden = 0;
    };
    std::vector<Runde> gemessen;
    std::vector<double> abschnitte;
    for (int r = 0; r < runden; ++r) {
        const std::string von = r % 2 == 0 ? "v" : "x";
        const std::string nach = r % 2 == 0 ? "x" : "v";
        std::vector<std::string> plaene;
        for (int p = 0; p < kPlaene; ++p)
            plaene.push_back(planen("move", von, nach, p * (kViele / kPlaene), kViele / kPlaene));
        Runde m;
        auto wir = [&] {
            for (const auto& plan : plaene)
                for (int b = 0; b < kViele / kPlaene / kDateien; ++b) {
                    const auto args = freigeben(plan);
                    const double cpu = bench::prozess_cpu();
                    const double warten = prozessorwarten_ms();
                    const double t = bench::zeit_ms([&] { anwenden(args, kDateien, "5000"); });
                    m.cpu += (bench::prozess_cpu() - cpu) * 1000;
                    m.warten += prozessorwarten_ms() - warten;
                    m.wir += t;
                    abschnitte.push_back(t);
                }
        };
        auto sie = [&] {
            std::tie(m.mv, m.mv_cpu) = mv_messen(ordner / "mv_q", ordner / "mv_z", kViele);
            m.mv_sync = mv_messen(ordner / "mv_q", ordner / "mv_z", kViele, true).first;
            m.boden = sync_boden_messen(wurzel / von, wurzel / nach, kViele / kDateien);
        };
        if (r % 2 == 0) {
            sie();
            wir();
        } else {
            wir();
            sie();
        }
        gemessen.push_back(m);
    }
    // Best beside best, and the median of the rounds' own ratios with their span: a load that
    // changes within the run falls on both sides of a round alike.
    auto vergleich = [&](const char* was, double Runde::*a, double Runde::*b) {
        std::vector<double> f;
        double beste_a = 1e300, beste_b = 1e300;
        for (const auto& m : gemessen) {
            beste_a = std::min(beste_a, m.*a);
            beste_b = std::min(beste_b, m.*b);
            f.push_back(m.*a / m.*b);
        }
        std::sort(f.begin(), f.end());
        std::printf("%-58s %10.1f ms %10.1f ms  x%.2f  Paare x%.2f (x%.2f-%.2f)\n", was, beste_a,
                    beste_b, beste_a / beste_b, bench::median(f), f.front(), f.back());
    };
    vergleich("files.apply_changes 5.000 Verschiebungen je 16 KiB / mv", &Runde::wir, &Runde::mv);
    vergleich("  dieselben / mv und ein sync -f danach", &Runde::wir, &Runde::mv_sync);
    vergleich("  davon Prozessorzeit / die von mv", &Runde::cpu, &Runde::mv_cpu);
    vergleich("  davon auf einen Prozessor gewartet / mv", &Runde::warten, &Runde::mv);
    vergleich("  die Syncs allein (100 Abschnitte je 3) / mv", &Runde::boden, &Runde::mv);
    const double je_viele = bench::median(abschnitte) / kDateien;
    const double je_fuenfzig = bench::median(fuenfzig) / kDateien;
    std::printf("%-58s %10.3f ms %10.3f ms  x%.2f\n",
                "je Verschiebung (Median): 5.000 in 5 Plänen / 50 in einem", je_viele, je_fuenfzig,
                je_viele / je_fuenfzig);
    fs::remove_all(ordner);
    return 0;
}
