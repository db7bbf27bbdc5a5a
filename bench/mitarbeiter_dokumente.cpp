// The work documents, each beside the bare work it rests on, as ratios:
// - `arbeitsdokument_ablegen` of a 25 MiB DOCX (50,000 paragraphs and a stored picture part)
//   beside `datei_ansicht_laden` plus the SHA-256 of the same bytes alone, and beside those
//   plus a bare INSERT of the bytes (the floor of the write);
// - `arbeitsdokumente_auflisten` of 1,000 documents of 20 kB each beside its bare SELECT
//   run straight on SQLite (the listing never loads the bytes).
//
// KELVO_BENCH_RUNDEN the rounds (best of, 5).

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "app/dateien/dateiansicht.hpp"
#include "bench/bestzeit.hpp"
#include "bench/nackte_abfragen.hpp"
#include "core/sha256.hpp"
#include "dokument/testdata/zip_bauen.hpp"
#include "mitarbeiter/dokumente/arbeitsdokumente.hpp"

namespace fs = std::filesystem;
using namespace kelvo;

namespace {

void zeile(const char* was, double wert, double bezug) {
    std::printf("%-58s %10.1f ms %10.1f ms  x%.2f\n", was, wert, bezug, wert / bezug);
}

std::vector<std::uint8_t> docx_bauen() {
    std::string koerper;
    for (int i = 0; i < 50'000; ++i)
        koerper += "<w:p><w:r><w:t xml:space=\"preserve\">Absatz " + std::to_string(i) +
                   " mit etwas Text &amp; mehr</w:t></w:r></w:p>";
    // A picture does not compress: it brings the file to its size.
    std::mt19937 zufall(7);
    std::string bild(24 * 1024 * 1024, '\0');
    for (auto& c : bild) c = static_cast<char>(zufall());
    auto datei = dokument::testdaten::docx_bauen(koerper, {{"word/media/bild.png", bild, false}});
    bench::pruefen(datei.size() <= mitarbeiter::kDokumentHoechstens, "DOCX zu gross");
    return datei;
}

}  // namespace

int main() {
    const int runden = bench::runden_lesen(5);
    const fs::path ordner =
        fs::temp_directory_path() / ("kelvo_bench_dokumente_" + std::to_string(::getpid()));
    fs::remove_all(ordner);
    fs::create_directories(ordner);
    auto db = mitarbeiter::mitarbeiter_db_oeffnen(ordner);
    bench::pruefen(db.has_value(), "oeffnen");
    auto& v = db->verbindung;

    const auto docx = docx_bauen();
    const std::string_view bytes(reinterpret_cast<const char*>(docx.data()), docx.size());
    // The three in turns, each round on an empty table: a load that comes and goes on the
    // machine falls on all alike.
    double ablegen = 1e300, lesen = 1e300, einfuegen = 1e300;
    for (int i = 0; i < runden; ++i) {
        bench::sql(v, "DELETE FROM arbeitsdokumente");
        ablegen = std::min(ablegen, bench::zeit_ms([&] {
                               auto id = mitarbeiter::arbeitsdokument_ablegen(
                                   v, 1, "Bericht.docx", bytes, {{"art", "dateiauswahl"}});
                               bench::pruefen(id.has_value(), "ablegen");
                           }));
        lesen = std::min(lesen, bench::zeit_ms([&] {
                             auto ansicht = app::datei_ansicht_laden("Bericht.docx", docx);
                             bench::pruefen(ansicht.has_value(), "Ansicht");
                             bench::pruefen(core::sha256_hex(bytes).size() == 64, "SHA-256");
                         }));
        // The floor of the write itself: the same bytes inserted bare, on the same connection.
        bench::sql(v, "DELETE FROM arbeitsdokumente");
        einfuegen = std::min(
            einfuegen, bench::zeit_ms([&] {
                bench::pruefen(
                    v.ausfuehren("INSERT INTO arbeitsdokumente(gespraech,name,sha,original,"
                                 "quelle,status,zeit) VALUES(1,'b','s',?,'{}','fertig',0)",
                                 store::GelieheneBytes{bytes.data(), bytes.size()})
                        .has_value(),
                    "einfuegen");
            }));
    }
    zeile("ablegen 25 MiB DOCX / Ansicht + SHA-256", ablegen, lesen);
    zeile("ablegen 25 MiB DOCX / Ansicht + SHA-256 + nacktes INSERT", ablegen, lesen + einfuegen);

    bench::sql(v,
               "DELETE FROM arbeitsdokumente;"
               "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<1000) "
               "INSERT INTO arbeitsdokumente(gespraech,name,sha,original,quelle,text,status,zeit) "
               "SELECT 1,'Dokument '||i||'.txt',lower(hex(randomblob(32))),randomblob(20000),"
               "'{\"art\":\"dateiauswahl\"}','','fertig',i FROM n;");
    const double liste = bench::bestzeit_ms(runden * 4, [&] {
        auto l = mitarbeiter::arbeitsdokumente_auflisten(v, 1);
        bench::pruefen(l.has_value() && l->size() == 1000, "auflisten");
    });
    static const char* const kNackt[] = {
        "SELECT id,name,sha,length(original),status,job,hinweis,zeit,quelle FROM arbeitsdokumente "
        "WHERE gespraech IN (SELECT gespraech FROM gespraech_themen WHERE thema=(SELECT thema FROM "
        "gespraech_themen WHERE gespraech=1)) AND status!='bereinigt' ORDER BY id DESC",
        nullptr};
    double nackt = 1e300;
    for (int i = 0; i < runden * 4; ++i)
        nackt = std::min(nackt, bench::nackt((ordner / "mitarbeiter.db").string(), kNackt));
    zeile("auflisten 1.000 Dokumente / nacktes SELECT", liste, nackt);
    fs::remove_all(ordner);
}
