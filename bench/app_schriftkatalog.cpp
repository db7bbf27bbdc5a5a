// The font catalogue's costs, each beside the bare work it stands for, with the ratio:
// - `schriftkatalog_bauen` over 4,000 font files (links to the DejaVu fonts) beside `fc-scan`
//   of the same folder (≤ 1.5 wanted);
// - a `/fonts/<id>` request of a machine font beside reading that file alone (≤ 1.2 wanted).
//
// KELVO_BENCH_PAARE the pairs (median of, 5).

#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/bearbeitung/editorhost.hpp"
#include "app/bearbeitung/paketdatei.hpp"
#include "app/schriftkatalog/katalog.hpp"
#include "bench/bestzeit.hpp"
#include "bench/paare.hpp"

namespace fs = std::filesystem;
using namespace kelvo;

namespace {

// Takes any callable without arguments; results that are needed later, such as the built
// catalogue, leave it through captured references.
double sekunden(const std::function<void()>& f) {
    const auto beginn = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - beginn).count();
}

void zeile(const char* was, const bench::Paarung& p) {
    std::printf("%-58s %10s  %10s  x%.2f\n", was, bench::dauer(p.wir_median()).c_str(),
                bench::dauer(p.sie_median()).c_str(), p.faktor());
}

// The package's side of the build is kept tiny, with one file and one font entry, so the work lies
// in the folder of links.
const std::string kSkript =
    "window[\"__fonts_files\"] = [\n\"000\"\n];\nwindow[\"__fonts_infos\"] = [\n"
    "[\"Arial\",0,0,-1,-1,-1,-1,-1,-1]\n];\nwindow[\"g_fonts_selection_bin\"] = \"AAAAAA==\";\n";

}  // namespace

int main() {
    const int paare = bench::paare_lesen("KELVO_BENCH_PAARE", 5);
    std::string muster = (fs::temp_directory_path() / "kelvo-bench-schriften.XXXXXX").string();
    bench::pruefen(::mkdtemp(muster.data()) != nullptr, "Ordner");
    const fs::path wurzel = muster;
    const fs::path ordner = wurzel / "schriften";
    fs::create_directories(ordner);
    std::vector<fs::path> quellen;
    // The iterator throws if this directory doesn't exist, so the benchmark needs the DejaVu fonts
    // installed there.
    for (const auto& e : fs::directory_iterator("/usr/share/fonts/truetype/dejavu"))
        if (e.path().extension() == ".ttf") quellen.push_back(e.path());
    // An empty list would also make the modulo in the loop below divide by zero.
    bench::pruefen(!quellen.empty(), "DejaVu");
    // Goes round the few real fonts under ever new names: with three sources, s4.ttf links to the
    // second one. The number is the catalogue's own limit, so the folder fills it exactly.
    for (std::size_t i = 0; i < app::kSchriftpfadeHoechstens; ++i)
        fs::create_symlink(quellen[i % quellen.size()],
                           ordner / ("s" + std::to_string(i) + ".ttf"));

    // Filled by each timed build; the last one supplies the entries for the request part below.
    std::optional<app::Katalogbau> bau;
    // The doubled backslash reaches fc-scan as \n, and the single quotes keep the shell from
    // changing the format.
    const std::string scan = "fc-scan --format '%{family}\\n' '" + ordner.string() + "' >/dev/null";
    const auto b = bench::abwechselnd(
        paare,
        [&] {
            return sekunden([&] {
                auto r = app::schriftkatalog_bauen(kSkript, wurzel / "paket", {ordner}, "k1");
                // Requires every link to count as new in each round, so no round gets by with the
                // work of an earlier one.
                bench::pruefen(r && r->neue_dateien == app::kSchriftpfadeHoechstens, "Bau");
                bau = std::move(*r);
            });
        },
        [&] {
            return sekunden([&] { bench::pruefen(std::system(scan.c_str()) == 0, "fc-scan"); });
        });
    zeile("schriftkatalog_bauen, 4000 files  vs  fc-scan", b);

    auto katalog = std::make_shared<app::Schriftkatalog>();
    for (const auto& e : bau->eintraege) katalog->tafel.emplace(e.id, e);
    core::Gesperrt<app::Schriftkatalogzustand> zustand;
    // The lock is a temporary that lives to the end of this statement, so it is held during the
    // whole call and released before the first request.
    app::schriftkatalog_einsetzen(**zustand.sperren(), katalog);
    app::Bearbeitungsablage ablage;
    app::Bueroablage buero;
    const app::Editorpaket paket = app::InstalliertesPlugin{wurzel / "paket", {}};
    const app::Editorumgebung umgebung{ablage, buero, nullptr, paket, "bruecke", &zustand};
    // Refers into bau, which must not be rebuilt from here on; the build has to have given at
    // least two entries.
    const auto& eintrag = bau->eintraege[1];
    platform::SchemaAnfrage anfrage;
    anfrage.schema = "editor";
    anfrage.methode = "GET";
    anfrage.pfad = "/fonts/" + eintrag.id;
    // One request is short beside a build, so it gets twenty times the pairs: 100 by default.
    const auto f = bench::abwechselnd(
        paare * 20,
        [&] {
            return sekunden([&] {
                auto a = app::editor_anfrage_bedienen(anfrage, umgebung);
                bench::pruefen(a.status == 200, "Schrift");
            });
        },
        [&] {
            // Reads the file behind the requested entry, so both sides handle the same font.
            return sekunden(
                [&] { bench::pruefen(app::paketdatei_lesen(eintrag.pfad).has_value(), "Datei"); });
        });
    zeile("/fonts/<id>  vs  reading the file", f);
    // Removes the links themselves and doesn't follow them, so the system's fonts stay.
    fs::remove_all(wurzel);
}
