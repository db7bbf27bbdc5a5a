// The writers of work papers and presentations, each beside the bare work it rests on, as
// ratios:
// - `pptx_writer` of 50 slides (twelve paragraphs and long notes each) beside libzip packing the
//   same 211 entries alone, straight through its API;
// - the XLSX writer for 12 tables of 5,000 rows by 50 columns beside libzip packing its entries
//   alone (the record limit of 2 MiB is left aside: the writer itself is measured);
// - `heatmap_erstellen` for 16 value columns by 40 rows beside `rsvg-convert` drawing the same
//   SVG text into a PNG file.
//
// The heap is kept as the app keeps it from its start, for the writers and the bare packing
// alike.
//
// KELVO_BENCH_RUNDEN the rounds (best of, 5).

#include <unistd.h>
#include <zip.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/arbeitsunterlagen/heatmap.hpp"
#include "app/arbeitsunterlagen/praesentation.hpp"
#include "app/arbeitsunterlagen/unterlage.hpp"
#include "bench/bestzeit.hpp"
#include "platform/system.hpp"

namespace fs = std::filesystem;
using namespace kelvo;

namespace {

void zeile(const char* was, double wert, double bezug) {
    std::printf("%-58s %10.1f ms %10.1f ms  x%.2f\n", was, wert, bezug, wert / bezug);
}

// The floor: the entries handed to libzip with the same options, nothing else.
std::size_t nackt_packen(const app::Eintragsliste& eintraege) {
    zip_error_t fehler;
    zip_error_init(&fehler);
    zip_source_t* quelle = zip_source_buffer_create(nullptr, 0, 0, &fehler);
    zip_t* archiv = zip_open_from_source(quelle, ZIP_TRUNCATE, &fehler);
    bench::pruefen(archiv != nullptr, "libzip");
    zip_source_keep(quelle);
    for (const auto& [name, inhalt] : eintraege) {
        const auto i = zip_file_add(archiv, name.c_str(),
                                    zip_source_buffer(archiv, inhalt.data(), inhalt.size(), 0), 0);
        zip_set_file_compression(archiv, static_cast<zip_uint64_t>(i), ZIP_CM_DEFLATE, 0);
    }
    bench::pruefen(zip_close(archiv) == 0, "libzip schliessen");
    zip_stat_t stand;
    zip_source_stat(quelle, &stand);
    zip_source_free(quelle);
    zip_error_fini(&fehler);
    return static_cast<std::size_t>(stand.size);
}

std::string umlaute(std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += i % 7 == 0 ? " " : "ä";
    return s;
}

}  // namespace

int main() {
    platform::freigegebenen_speicher_behalten();  // as the app at its start
    const int runden = bench::runden_lesen(5);

    app::PresentationSpec p{"Vortrag", {}};
    for (int i = 0; i < 50; ++i)
        p.slides.push_back({"Folie " + std::to_string(i),
                            std::vector<std::string>(12, umlaute(120)), umlaute(2'000)});
    const auto folien = app::pptx_eintraege(p);
    const double pptx = bench::bestzeit_ms(
        runden, [&] { bench::pruefen(app::pptx_writer(p).has_value(), "PPTX"); });
    const double pptx_zip = bench::bestzeit_ms(
        runden, [&] { bench::pruefen(nackt_packen(folien) > 0, "PPTX-Eintraege"); });
    zeile("pptx_writer 50 Folien / libzip der Eintraege", pptx, pptx_zip);

    app::Unterlage u{"Tabellen", {}, {}};
    for (int t = 0; t < 12; ++t) {
        app::Tabelle tab{"Tabelle " + std::to_string(t), {}, {}};
        for (int s = 0; s < 50; ++s) tab.spalten.push_back("Spalte " + std::to_string(s));
        for (int z = 0; z < 5'000; ++z) {
            std::vector<std::string> reihe;
            for (int s = 0; s < 50; ++s) reihe.push_back(std::to_string(z * 50 + s));
            tab.zeilen.push_back(std::move(reihe));
        }
        u.tabellen.push_back(std::move(tab));
    }
    auto blatt = app::xlsx_eintraege(u);
    bench::pruefen(blatt.has_value(), "XLSX-Eintraege");
    const double xlsx = bench::bestzeit_ms(runden, [&] {
        auto e = app::xlsx_eintraege(u);
        bench::pruefen(e && app::unterlage_packen(*e).has_value(), "XLSX");
    });
    const double xlsx_zip = bench::bestzeit_ms(
        runden, [&] { bench::pruefen(nackt_packen(*blatt) > 0, "XLSX packen"); });
    zeile("XLSX 12 x 5.000 x 50 / libzip der Eintraege", xlsx, xlsx_zip);

    app::Tabelle karte{"Auslastung", {"Team"}, {}};
    for (int s = 0; s < 16; ++s) karte.spalten.push_back("KW " + std::to_string(s + 1));
    for (int z = 0; z < 40; ++z) {
        std::vector<std::string> reihe{"Team " + std::to_string(z)};
        for (int s = 0; s < 16; ++s)
            reihe.push_back(std::to_string((z * 37 + s * 11) % 100) + " %");
        karte.zeilen.push_back(std::move(reihe));
    }
    const app::Unterlage heat{"Auslastung je Woche", {{"Hinweis", "Werte in Prozent"}}, {karte}};
    bench::pruefen(app::heatmap_erstellen(heat).has_value(), "Heatmap");  // fonts loaded once
    const double heatmap = bench::bestzeit_ms(
        runden, [&] { bench::pruefen(app::heatmap_erstellen(heat).has_value(), "Heatmap"); });
    const fs::path ordner =
        fs::temp_directory_path() / ("kelvo_bench_unterlagen_" + std::to_string(::getpid()));
    fs::create_directories(ordner);
    std::ofstream(ordner / "k.svg") << *app::heatmap_svg(heat);
    const std::string befehl = "rsvg-convert -o '" + (ordner / "k.png").string() + "' '" +
                               (ordner / "k.svg").string() + "'";
    const double rsvg = bench::bestzeit_ms(
        runden, [&] { bench::pruefen(std::system(befehl.c_str()) == 0, "rsvg-convert"); });
    zeile("heatmap_erstellen 16 x 40 / rsvg-convert", heatmap, rsvg);
    fs::remove_all(ordner);
    return 0;
}
