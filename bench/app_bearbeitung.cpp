// The editor scheme's costs, each beside the bare work it adds to, with the ratio (≤ 1.2 wanted):
// - `/dokument/<key>` of a 60 MiB document, beside `bearbeitung_dokument`'s copy alone;
// - a 5 MB package script with its .br twin, Brotli accepted, beside the interface host serving
//   an embedded asset of the same size.
//
// KELVO_BENCH_PAARE the pairs (median of, 9).

#include <brotli/encode.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "app/bearbeitung/editorhost.hpp"
#include "bench/bestzeit.hpp"
#include "bench/paare.hpp"
#include "platform/fenster/fenster_assets.hpp"

namespace fs = std::filesystem;
using namespace kelvo;

namespace {

// Times one call of f on the steady clock, which adjustments to the system time don't move. The
// callers keep their answers as locals inside f, so freeing a 60 MiB body counts too, on both
// sides of a pair.
double sekunden(const std::function<void()>& f) {
    const auto beginn = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - beginn).count();
}

// The strings from dauer are temporaries that live until printf has returned, so their c_str
// pointers hold for this one statement only.
void zeile(const char* was, const bench::Paarung& p) {
    std::printf("%-58s %10s  %10s  x%.2f\n", was, bench::dauer(p.wir_median()).c_str(),
                bench::dauer(p.sie_median()).c_str(), p.faktor());
}

// Builds the script from a small set of words, so that Brotli has repeats to work with as in real
// code. The result has exactly the requested length.
std::string skripttext(std::size_t bytes) {
    static const char* woerter[] = {"function ", "return ", "const ", "this.", "=> ",      "{\n",
                                    "}\n",       "editor",  "(a, b)", "; ",    "\"text\"", "\n"};
    // The seed is fixed and the standard defines this generator's sequence, so every run packs the
    // same text.
    std::mt19937_64 zufall(7);
    std::string s;
    while (s.size() < bytes) s += woerter[zufall() % 12];
    // The last word may run past the limit; this cuts it off, so 5,000,000 requested bytes give
    // 5,000,000.
    s.resize(bytes);
    return s;
}

// Packs the text in one call into a buffer of the library's upper bound for that input length.
std::string brotli(const std::string& text) {
    std::string aus(BrotliEncoderMaxCompressedSize(text.size()), '\0');
    std::size_t laenge = aus.size();
    // laenge goes in as the buffer's capacity and comes back as the number of bytes written.
    bench::pruefen(BrotliEncoderCompress(9, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, text.size(),
                                         reinterpret_cast<const std::uint8_t*>(text.data()),
                                         &laenge, reinterpret_cast<std::uint8_t*>(aus.data())),
                   "brotli");
    // Drops the unused tail. The twin file, the asset and the size check in main all rely on
    // size() being the packed length.
    aus.resize(laenge);
    return aus;
}

}  // namespace

int main() {
    const int paare = bench::paare_lesen("KELVO_BENCH_PAARE", 9);
    // mkdtemp replaces the X characters in place, so the template has to be a writable string;
    // afterwards it holds the real path.
    std::string muster = (fs::temp_directory_path() / "kelvo-bench-editor.XXXXXX").string();
    bench::pruefen(::mkdtemp(muster.data()) != nullptr, "Ordner");
    const fs::path wurzel = muster;

    app::Bearbeitungsablage ablage;
    app::Bueroablage buero;
    const app::Editorpaket paket = app::InstalliertesPlugin{wurzel, {}};
    const app::Editorumgebung umgebung{ablage, buero, nullptr, paket, "bruecke"};

    // A 60 MiB document in a session.
    auto schluessel = app::bearbeitung_anlegen(ablage, "Gross.docx", "application/x",
                                               std::string(app::kBearbeitungHoechstBytes, 'd'),
                                               std::nullopt, std::nullopt, 1);
    // Has to come before the key is dereferenced for the request path below.
    bench::pruefen(schluessel.has_value(), "Sitzung");
    platform::SchemaAnfrage dokument;
    dokument.schema = "editor";
    dokument.methode = "GET";
    dokument.pfad = "/dokument/" + *schluessel;
    const auto d = bench::abwechselnd(
        paare,
        [&] {
            return sekunden([&] {
                auto a = app::editor_anfrage_bedienen(dokument, umgebung);
                // An answer without the whole document would be quick and distort the ratio, so
                // the body's length is checked in each round.
                bench::pruefen(a.koerper.size() == app::kBearbeitungHoechstBytes, "Dokument");
            });
        },
        [&] {
            return sekunden([&] {
                auto k = app::bearbeitung_dokument(ablage, *schluessel);
                bench::pruefen(k && k->inhalt.size() == app::kBearbeitungHoechstBytes, "Kopie");
            });
        });
    zeile("/dokument/<key>, 60 MiB  vs  bearbeitung_dokument", d);

    // A 5 MB script of the package and its Brotli twin, and the same as an interface asset.
    const std::string text = skripttext(5'000'000);
    const std::string gepackt = brotli(text);
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // the first request.
    std::ofstream(wurzel / "app.js", std::ios::binary) << text;
    std::ofstream(wurzel / "app.js.br", std::ios::binary) << gepackt;
    // The asset only points at the packed bytes and doesn't own them, so gepackt must stay
    // unchanged and alive while assets is in use. It carries both lengths, packed and unpacked.
    const platform::Asset asset{"/app.js", reinterpret_cast<const unsigned char*>(gepackt.data()),
                                gepackt.size(), text.size()};
    const platform::Assetsatz assets(std::span(&asset, 1), "");
    platform::SchemaAnfrage skript;
    skript.schema = "editor";
    skript.methode = "GET";
    skript.pfad = "/app.js";
    // The timed request below expects a body as long as the packed twin, which depends on br being
    // accepted here.
    skript.kopfzeilen.emplace_back("accept-encoding", "gzip, br");
    const auto s = bench::abwechselnd(
        paare,
        [&] {
            return sekunden([&] {
                auto a = app::editor_anfrage_bedienen(skript, umgebung);
                bench::pruefen(a.koerper.size() == gepackt.size(), "Paketdatei");
            });
        },
        [&] {
            return sekunden([&] {
                auto a = assets.ausliefern("/app.js");
                bench::pruefen(a.status == 200, "Asset");
            });
        });
    zeile("5 MB package script with .br  vs  interface asset", s);
    fs::remove_all(wurzel);
    return 0;
}
