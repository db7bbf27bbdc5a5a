// The co-worker's file tools beside the plain tools of the system, as ratios:
// - `files.search` with `contentContains` over 20,000 small text files beside `grep -rl` on
//   the same tree (goal: at most 3x);
// - `files.find_duplicates` over 512 MiB of candidates (16 files of 32 MiB, equal in pairs by
//   size) beside `sha256sum` of the same files (goal: at most 1.3x).
//
// KELVO_BENCH_RUNDEN the rounds (best of, 3).

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "bench/bestzeit.hpp"
#include "mitarbeiter/dateien/arbeitsordner.hpp"
#include "mitarbeiter/dateien/dateiwerkzeuge.hpp"

namespace fs = std::filesystem;
using namespace kelvo;

namespace {

// Prints both times and their ratio; bezug is the divisor, so a value above 1 means the tool is
// slower than its reference.
void zeile(const char* was, double wert, double bezug) {
    std::printf("%-58s %10.1f ms %10.1f ms  x%.2f\n", was, wert, bezug, wert / bezug);
}

// Replaces an existing file. The stream is a temporary, so the content is flushed and the file
// closed before the function returns.
void schreiben(const fs::path& p, const std::string& inhalt) {
    std::ofstream(p, std::ios::binary) << inhalt;
}

}  // namespace

int main() {
    const int runden = bench::runden_lesen(3);
    const fs::path ordner =
        fs::temp_directory_path() / ("kelvo_bench_dateien_" + std::to_string(::getpid()));
    fs::remove_all(ordner);
    // The database gets a folder beside the two trees, so its own files never count among those
    // searched or compared.
    const auto daten = ordner / "daten";
    const auto suche = ordner / "suche";
    const auto doppelt = ordner / "doppelt";
    fs::create_directories(daten);
    // 100 folders of 200 files, numbered through: d = 3 and i = 7 give 607. Only i = 7 carries the
    // keyword, one hit per folder, hence the 100 matches checked below.
    for (int d = 0; d < 100; ++d) {
        const auto unter = suche / ("ordner" + std::to_string(d));
        fs::create_directories(unter);
        for (int i = 0; i < 200; ++i)
            schreiben(unter / ("notiz" + std::to_string(i) + ".txt"),
                      "Notiz " + std::to_string(d * 200 + i) +
                          (i == 7 ? " mit dem Stichwort Zielwert\n" : " ohne Treffer\n"));
    }
    fs::create_directories(doppelt);
    // A fixed seed, so every run writes the same bytes.
    std::mt19937_64 zufall(3);
    std::string block(32 * 1024 * 1024, '\0');
    for (int i = 0; i < 16; ++i) {
        // Only even files refill the block; the odd one after it writes the same bytes again, so
        // teil0 equals teil1, teil2 equals teil3, and so on to 8 pairs. All 16 have the same size,
        // so size alone can't tell the pairs apart.
        if (i % 2 == 0)
            for (std::size_t j = 0; j < block.size(); j += 8) {
                // Eight bytes per draw; the block's size must stay a multiple of 8, or the last
                // copy would run past its end.
                const auto w = zufall();
                std::memcpy(block.data() + j, &w, 8);
            }
        schreiben(doppelt / ("teil" + std::to_string(i) + ".bin"), block);
    }

    auto db = mitarbeiter::mitarbeiter_db_oeffnen(daten);
    bench::pruefen(db.has_value(), "oeffnen");
    const auto freigabe = [&](const fs::path& p) {
        // fs::canonical throws on a missing path, so both trees must exist before they are shared.
        // The tools then take the returned scopeId instead of a path.
        auto g = mitarbeiter::arbeitsordner_freigeben(daten, 1, fs::canonical(p).native());
        bench::pruefen(g.has_value(), "freigeben");
        return (*g)["scopeId"].get<std::string>();
    };
    const auto such_id = freigabe(suche);
    const auto doppelt_id = freigabe(doppelt);

    const double eigen = bench::bestzeit_ms(runden, [&] {
        auto r = mitarbeiter::dateiwerkzeug_ausfuehren(
            *db, daten, "files.search", {{"scopeId", such_id}, {"contentContains", "zielwert"}});
        // Tests r first, so a failed call ends in the check instead of being dereferenced.
        bench::pruefen(r && (*r)["matchedCount"] == 100, "Suche");
    });
    // The files spell the word with a capital and the search doesn't, so grep needs -i to find the
    // same files; without a match it would exit with 1 and fail the check.
    const std::string grep = "grep -rli zielwert '" + suche.native() + "' >/dev/null";
    const double bezug =
        bench::bestzeit_ms(runden, [&] { bench::pruefen(std::system(grep.c_str()) == 0, "grep"); });
    zeile("files.search contentContains 20,000 Dateien / grep -rl", eigen, bezug);

    const double duplikate = bench::bestzeit_ms(runden, [&] {
        auto r = mitarbeiter::dateiwerkzeug_ausfuehren(*db, daten, "files.find_duplicates",
                                                       {{"scopeId", doppelt_id}});
        // One group per pair: 16 files make 8.
        bench::pruefen(r && (*r)["groups"].size() == 8, "Duplikate");
    });
    const std::string summe = "sha256sum '" + doppelt.native() + "'/*.bin >/dev/null";
    // The time includes starting the shell and the program, as with grep above.
    const double sha = bench::bestzeit_ms(
        runden, [&] { bench::pruefen(std::system(summe.c_str()) == 0, "sha256sum"); });
    zeile("files.find_duplicates 512 MiB / sha256sum", duplikate, sha);
    fs::remove_all(ordner);
    return 0;
}
