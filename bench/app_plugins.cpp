// The plugin package costs, each beside the common tool that does the bare work, with the ratio:
// - `paket_pruefen` of an installed package, beside `sha256sum` of its files;
// - the signature check of its archive (`archiv_hashen`, `signatur_pruefen`), beside
//   `minisign -V`;
// - installing the archive (`plugin_install_archive`: signature, unpacking, integrity check,
//   putting it in place), beside `unzip -q` of the same archive.
//
// KELVO_BENCH_ORDNER the directory of the data (a temporary one without it), KELVO_BENCH_RUNDEN
// the rounds (best of, 3), KELVO_BENCH_PLUGIN_MB the package's size (1024).

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "app/plugins/einspielen.hpp"
#include "app/plugins/installiert.hpp"
#include "app/plugins/signatur.hpp"
#include "bench/bestzeit.hpp"
#include "core/sha256.hpp"

namespace fs = std::filesystem;
using namespace kelvo;

namespace {

// The ratio is the first time over the second: 1,500 ms beside 1,000 ms prints x1.50.
void zeile(const char* was, double ms, double bezug_ms) {
    std::printf("%-52s %10.1f ms  %10.1f ms  x%.2f\n", was, ms, bezug_ms, ms / bezug_ms);
}

// Runs a shell command without its output and insists on exit status 0. Where it is timed,
// starting the shell and the tool is part of the figure.
void befehl(const std::string& b) {
    bench::pruefen(std::system((b + " >/dev/null 2>&1").c_str()) == 0, b.c_str());
}

// Text-like content that deflate shrinks about as much as a web package's scripts.
std::string inhalt(std::size_t bytes, std::mt19937_64& zufall) {
    static const char* woerter[] = {"function ", "return ", "const ",   "this.",    "=> ",
                                    "{\n",       "}\n",     "editor",   "dokument", "(a, b)",
                                    "; ",        "0x1f",    "\"text\"", "\n"};
    std::string s;
    // The longest step adds ten bytes, "function " and one letter, so the text passes the limit by
    // nine at most and the reserve of 32 spares any reallocation.
    s.reserve(bytes + 32);
    while (s.size() < bytes) {
        s += woerter[zufall() % 14];
        // About every fourth word gets a random letter, which breaks up the repeats. The generator
        // is the caller's and runs on from file to file, so the files differ in content.
        if (zufall() % 4 == 0) s += static_cast<char>('a' + zufall() % 26);
    }
    s.resize(bytes);
    return s;
}

}  // namespace

int main() {
    const int runden = bench::runden_lesen(3);
    const char* mb_text = std::getenv("KELVO_BENCH_PLUGIN_MB");
    // atoi gives 0 for text that is no number; the lower bound turns this, and negative values,
    // into 1 MB.
    const std::size_t mb = mb_text ? std::max(1, std::atoi(mb_text)) : 1024;
    fs::path basis;
    if (const char* o = std::getenv("KELVO_BENCH_ORDNER")) {
        // Works in a subdirectory of its own, because basis is deleted as a whole before and after
        // the run; other data in the given directory stays.
        basis = fs::path(o) / "plugins";
    } else {
        std::string muster = (fs::temp_directory_path() / "kelvo-bench-plugins.XXXXXX").string();
        bench::pruefen(::mkdtemp(muster.data()) != nullptr, "Ordner");
        basis = muster;
    }
    fs::remove_all(basis);
    const auto quelle = basis / "quelle";
    fs::create_directories(quelle);
    fs::create_directories(basis / "TARVEX" / "plugins");
    ::setenv("APPDATA", basis.c_str(), 1);
    ::setenv("TARVEX_PLUGINS", (basis / "TARVEX" / "plugins").c_str(), 1);

    // Eight large files and some small ones, with their list and manifest.
    std::mt19937_64 zufall(3);
    std::string liste;
    std::string dateien;
    // Multiplies before dividing, so small sizes don't round to zero: 1 MB gives 131,072 bytes per
    // large file, the default of 1024 gives 128 MiB.
    const std::size_t gross = mb * 1024 * 1024 / 8;
    for (int i = 0; i < 40; ++i) {
        const auto name = "teil" + std::to_string(i) + ".js";
        const auto text = inhalt(i < 8 ? gross : 4096, zufall);
        std::ofstream(quelle / name, std::ios::binary) << text;
        // The line form of sha256sum: digest, two spaces, name.
        liste += core::sha256_hex(text) + "  " + name + "\n";
        // Each name brings its leading space, so the string can be put straight after the
        // sha256sum command below.
        dateien += " " + name;
    }
    std::ofstream(quelle / "index.html") << "<p>x</p>";
    liste += core::sha256_hex("<p>x</p>") + "  index.html\n";
    // The manifest carries the digest of this list, and the list those of the files. The bytes
    // written here must therefore be the ones hashed for the manifest; changing a file means
    // redoing both.
    std::ofstream(quelle / "dateien.sha256", std::ios::binary) << liste;
    std::ofstream(quelle / "plugin.json")
        << R"({"kennung":"gross","name":"Gross","fassung":"1.0.0","schema":"plugtest","einstieg":"index.html","vertrag":2,"pruefsumme":"sha256:)"
        << core::sha256_hex(liste) << "\"}";
    // The archive lies beside the source folder, not in it, so it can't become part of its own
    // contents.
    const auto zip = basis / "gross.zip";
    befehl(std::string(KELVO_QUELLORDNER) + "/app/plugins/testdata/paket_bauen.py " + zip.string() +
           " " + quelle.string());
    // With -W the key has no password, so neither this command nor the signing waits for input.
    befehl("minisign -G -W -p " + (basis / "k.pub").string() + " -s " + (basis / "k.key").string());
    befehl("minisign -S -W -s " + (basis / "k.key").string() + " -m " + zip.string());
    // The fresh public key has to be in place before vertraute_schluessel is called below.
    fs::copy_file(basis / "k.pub", basis / "TARVEX" / "plugin-schluessel.pub");

    // Read once outside the timing, so the rounds measure the package check alone.
    auto manifest = app::plugin_manifest_lesen(quelle);
    bench::pruefen(manifest.has_value(), "Manifest");
    const double pruefen = bench::bestzeit_ms(runden, [&] {
        bench::pruefen(app::paket_pruefen(quelle, *manifest).has_value(), "paket_pruefen");
    });
    const double sha256sum = bench::bestzeit_ms(runden, [&] {
        // Changes into the folder first because the names are relative. It covers the 41 listed
        // files, not the list or the manifest.
        befehl("cd " + quelle.string() + " && sha256sum" + dateien + " index.html");
    });

    // The signature's text and the keys are fetched once; opening, hashing, parsing and verifying
    // are repeated in every round.
    const auto signatur = app::signatur_neben(zip);
    const auto schluessel = app::vertraute_schluessel();
    const double signatur_ms = bench::bestzeit_ms(runden, [&] {
        // Opened anew each round, so hashing starts at the beginning of the archive.
        const int fd = ::open(zip.c_str(), O_RDONLY | O_CLOEXEC);
        auto h = app::archiv_hashen(fd);
        ::close(fd);
        auto s = app::signatur_lesen(*signatur);
        bench::pruefen(
            h && s && app::signatur_pruefen(*s, h->blake2b, schluessel) == app::Signaturbefund::gut,
            "Signatur");
    });
    const double minisign = bench::bestzeit_ms(runden, [&] {
        befehl("minisign -V -q -p " + (basis / "k.pub").string() + " -m " + zip.string());
    });

    // Nothing in the loop removes the installed package, so later rounds install the same archive
    // again.
    const double einspielen = bench::bestzeit_ms(runden, [&] {
        auto e = app::plugin_install_archive(zip);
        // The error is touched only when there is one; on success the message is empty.
        bench::pruefen(e.has_value(), e ? "" : e.error().text().c_str());
    });
    const double unzip = bench::bestzeit_ms(runden, [&] {
        // Lets unzip write into a new directory each round instead of over the files of the last
        // one.
        fs::remove_all(basis / "entpackt");
        befehl("unzip -q -o " + zip.string() + " -d " + (basis / "entpackt").string());
    });

    std::printf("Plugin-Paket von %zu MB, beste von %d Runden\n", mb, runden);
    zeile("paket_pruefen / sha256sum", pruefen, sha256sum);
    zeile("Signaturpruefung / minisign -V", signatur_ms, minisign);
    zeile("plugin_install_archive / unzip -q", einspielen, unzip);
    fs::remove_all(basis);
    return 0;
}
