// Reading a streamed chat answer (a small driver, no Google Benchmark).
//
// 1. `strom_bytes_anfuegen` alone over a whole answer of 16 KiB and of
//    64 KiB, fed in parts of 8 and of 1,400 bytes, beside the floor: a bare
//    line split plus one nlohmann parse per `data:` line. The reader keeps
//    only the unfinished line and at most three bytes, so the ratio should
//    stay the same from 16 to 64 KiB; a growing ratio means rescanning.
// 2. The same with `teilantwort_lesen` after every part, as the progress
//    callback does it. It reads the whole text so far, so its total grows
//    with the square of the size; what is reported is the time per call per
//    byte of text read: flat from 16 to 64 KiB is as defined.
//
// KELVO_BENCH_RUNDEN picks the rounds (best of; 5 by default).

#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "agent/strom.hpp"
#include "bestzeit.hpp"

namespace {

using kelvo::agent::Stromleser;

// The answer record of about `groesse` bytes: {"antwort":"…"} with German
// words, umlauts included.
std::string antwort(std::size_t groesse) {
    static const char* woerter[] = {"Grüße",      "aus", "München", "wir",    "schicken", "die",
                                    "Unterlagen", "für", "den",     "15.03.", "gern",     "zurück"};
    std::string text;
    for (std::size_t i = 0; text.size() + 20 < groesse; ++i) {
        text += woerter[i % std::size(woerter)];
        text += ' ';
    }
    return nlohmann::json{{"antwort", text}}.dump();
}

// The answer as server-sent events of about 12 bytes of content each, cut at
// character boundaries, with a usage event and [DONE].
std::string ereignisse(const std::string& inhalt) {
    std::string strom;
    std::size_t i = 0;
    while (i < inhalt.size()) {
        std::size_t n = std::min<std::size_t>(12, inhalt.size() - i);
        while (i + n < inhalt.size() && (static_cast<unsigned char>(inhalt[i + n]) & 0xC0) == 0x80)
            ++n;
        const nlohmann::json e = {{"choices", {{{"delta", {{"content", inhalt.substr(i, n)}}}}}}};
        strom += "data: " + e.dump() + "\n\n";
        i += n;
    }
    strom += "data: " +
             nlohmann::json{{"choices", nlohmann::json::array()},
                            {"usage", {{"prompt_tokens", 100}, {"completion_tokens", 50}}}}
                 .dump() +
             "\n\n";
    return strom + "data: [DONE]\n\n";
}

std::vector<std::string_view> teile(const std::string& strom, std::size_t groesse) {
    std::vector<std::string_view> t;
    for (std::size_t i = 0; i < strom.size(); i += groesse)
        t.emplace_back(std::string_view(strom).substr(i, groesse));
    return t;
}

// The floor: lines split by hand, each `data:` line parsed once.
std::size_t boden(const std::vector<std::string_view>& stuecke) {
    std::string zeile;
    std::size_t ereignisse = 0;
    for (const auto teil : stuecke) {
        for (const char c : teil) {
            if (c != '\n') {
                zeile.push_back(c);
                continue;
            }
            if (zeile.starts_with("data: ") && zeile != "data: [DONE]") {
                const auto j =
                    nlohmann::json::parse(std::string_view(zeile).substr(6), nullptr, false);
                ereignisse += j.is_discarded() ? 0 : 1;
            }
            zeile.clear();
        }
    }
    return ereignisse;
}

std::size_t lesen(const std::vector<std::string_view>& stuecke) {
    Stromleser leser;
    for (const auto teil : stuecke) kelvo::agent::strom_bytes_anfuegen(leser, teil);
    kelvo::agent::strom_abschliessen(leser);
    return leser.inhalt.size();
}

struct MitTeilantwort {
    std::size_t aufrufe = 0;
    std::size_t gelesene_bytes = 0;
};

MitTeilantwort lesen_mit_teilantwort(const std::vector<std::string_view>& stuecke) {
    Stromleser leser;
    MitTeilantwort m;
    for (const auto teil : stuecke) {
        kelvo::agent::strom_bytes_anfuegen(leser, teil);
        m.gelesene_bytes += leser.inhalt.size();
        ++m.aufrufe;
        (void)kelvo::agent::teilantwort_lesen(leser.inhalt);
    }
    kelvo::agent::strom_abschliessen(leser);
    return m;
}

}  // namespace

int main() {
    const char* r = std::getenv("KELVO_BENCH_RUNDEN");
    const int runden = r ? std::max(1, std::atoi(r)) : 5;
    volatile std::size_t senke = 0;

    std::printf("Strom lesen (beste von %d Runden)\n", runden);
    std::printf("%-8s %-8s %12s %12s %8s %14s %16s\n", "Antwort", "Teile", "Leser ms", "Boden ms",
                "Faktor", "+Teilantw. ms", "ns/Aufruf/Byte");
    for (const std::size_t kib : {16u, 64u}) {
        const std::string strom = ereignisse(antwort(kib * 1024));
        for (const std::size_t groesse : {8u, 1400u}) {
            const auto stuecke = teile(strom, groesse);
            const double leser_ms =
                kelvo::bench::bestzeit_ms(runden, [&] { senke = lesen(stuecke); });
            const double boden_ms =
                kelvo::bench::bestzeit_ms(runden, [&] { senke = boden(stuecke); });
            MitTeilantwort m;
            const double teil_ms =
                kelvo::bench::bestzeit_ms(runden, [&] { m = lesen_mit_teilantwort(stuecke); });
            // Per call and per byte of text read; the reading itself is taken off.
            const double ns_pro_byte =
                (teil_ms - leser_ms) * 1e6 /
                static_cast<double>(std::max<std::size_t>(1, m.gelesene_bytes));
            std::printf("%5zu KiB %6zu B %12.3f %12.3f %8.2f %14.2f %16.4f\n", kib, groesse,
                        leser_ms, boden_ms, leser_ms / boden_ms, teil_ms, ns_pro_byte);
        }
    }
    (void)senke;
    return 0;
}
