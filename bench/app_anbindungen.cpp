// Costs of the connections' configuration, each beside the bare work it rests on, with the
// ratio:
// - `anbindungen_laden` of a 2 MiB anbindungen.json (32 connections of 128 tools each: strict
//   reading, renaming, the check of every connection with every tool's schema compiled),
//   beside nlohmann's parse of the same bytes;
// - `anbindung_stand_berechnen` of the largest connection, beside a bare `sha256_hex` of its
//   compact text.
//
// KELVO_BENCH_RUNDEN the rounds (best of, 5).

#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/anbindungen/ablage.hpp"
#include "app/anbindungen/vorbereitung.hpp"
#include "bench/bestzeit.hpp"
#include "core/sha256.hpp"

using namespace kelvo;

namespace {

void zeile(const char* was, double ms, double bezug_ms) {
    std::printf("%-62s %10.3f ms  %10.3f ms  x%.2f\n", was, ms, bezug_ms, ms / bezug_ms);
}

app::Konfiguration bauen(std::size_t beschreibung) {
    app::Konfiguration k;
    for (int v = 0; v < 32; ++v) {
        app::Verbindung c{.kennung = "crm_" + std::to_string(v),
                          .name = "CRM " + std::to_string(v),
                          .art = app::Art::crm,
                          .basisUrl = "https://crm" + std::to_string(v) + ".example/api/",
                          .aktiv = true,
                          .schluesselHeader = "Authorization",
                          .bearer = true,
                          .revision = 1'700'000'000'000};
        for (int t = 0; t < 128; ++t) {
            app::Werkzeug w;
            w.kennung = "werkzeug_" + std::to_string(t) + "_suche";
            w.beschreibung =
                "Sucht Kunden, Aufträge und Tickets im CRM. " + std::string(beschreibung, 'x');
            w.aktiv = t % 2 == 0;
            w.wirkung = t % 3 == 0 ? app::Wirkung::schreiben : app::Wirkung::lesen;
            w.methode = w.wirkung == app::Wirkung::schreiben ? "POST" : "GET";
            w.pfad = "kunden/{id}/auftraege";
            w.parameter = {{"limit", "n"}};
            w.schema = nlohmann::json::parse(
                R"({"type":"object","properties":{"id":{"type":"string"},"n":{"type":"integer"}}})");
            if (w.methode == "POST") w.rumpf = nlohmann::json{{"id", "{{id}}"}, {"n", "{{n}}"}};
            w.ergebnisPfad = "/daten";
            w.quellen = app::Quellen{
                .liste = "/treffer", .text = "/text", .titel = "/titel", .url = "/url"};
            c.werkzeuge.push_back(std::move(w));
        }
        k.verbindungen.push_back(std::move(c));
    }
    return k;
}

}  // namespace

int main() {
    const int n = bench::runden_lesen(5);
    // In the indented file form 4,096 tools take more than 2 MiB; the file is written compact
    // (as an edited file may be), with the longest description that keeps it within 2 MiB.
    std::size_t laenge = 0;
    while (app::kompakt(bauen(laenge + 8)).size() <= app::kMaxAnbindungsbytes) laenge += 8;
    const auto k = bauen(laenge);
    const std::string text = app::kompakt(k);
    const auto ordner = std::filesystem::temp_directory_path() / "kelvo-bench-anbindungen";
    std::filesystem::create_directories(ordner);
    std::ofstream(ordner / "anbindungen.json", std::ios::binary) << text;

    const double laden = bench::bestzeit_ms(n, [&] {
        if (auto r = app::anbindungen_laden(ordner); !r) {
            std::fprintf(stderr, "Fehler: %s\n", r.error().c_str());
            std::exit(1);
        }
    });
    const double parse = bench::bestzeit_ms(n, [&] {
        bench::pruefen(!nlohmann::json::parse(text, nullptr, false).is_discarded(), "parse");
    });
    const auto& groesste = k.verbindungen.front();
    const std::string kompakt = app::kompakt(groesste);
    std::string stand;
    const double fingerabdruck = bench::bestzeit_ms(n, [&] {
        for (int i = 0; i < 100; ++i) stand = app::anbindung_stand_berechnen(groesste);
    });
    const double hash = bench::bestzeit_ms(n, [&] {
        for (int i = 0; i < 100; ++i) stand = core::sha256_hex(kompakt);
    });

    std::printf("%-62s %13s  %13s  %s\n", "", "Kelvo", "Bezug", "Verhältnis");
    zeile("anbindungen_laden (2 MiB, 32 x 128 Werkzeuge) / nlohmann parse", laden, parse);
    zeile("anbindung_stand_berechnen x100 / sha256_hex x100", fingerabdruck, hash);
    std::printf("(%zu bytes in the file, %zu bytes in the largest compact form)\n", text.size(),
                kompakt.size());
    std::filesystem::remove_all(ordner);
    return 0;
}
