// The log-mel spectrogram of 600 s beside the 400-point FFT of the same
// frames, as a ratio: both cut and window the frames; the spectrogram adds the
// filter bank, the logarithm and the floor. Then one decoding step of a
// network of Whisper tiny's size (random weights) at position 200 beside one
// at position 10, each with the attention cache filled up to there.
//
// KELVO_BENCH_RUNDEN the rounds (best of, 3).

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <span>
#include <vector>

#include "bench/bestzeit.hpp"
#include "hoeren/diktat.hpp"
#include "hoeren/logmel.hpp"
#include "hoeren/melbank.hpp"
#include "hoeren/testdata/kleines_modell.hpp"
#include "hoeren/testdata/sprachaehnlich.hpp"

using namespace kelvo;

namespace {

int dekodierschritte(int runden) {
    hoeren::test::KleinesModell m;
    m.aufbau["d_model"] = 384;
    m.aufbau["encoder_attention_heads"] = m.aufbau["decoder_attention_heads"] = 6;
    m.aufbau["encoder_layers"] = m.aufbau["decoder_layers"] = 4;
    m.aufbau["vocab_size"] = 51865;
    m.aufbau["max_target_positions"] = 448;
    const auto datei = m.safetensors(m.formen());
    const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(datei.data()), datei.size());
    auto tensoren = hoeren::safetensors_lesen(bytes);
    auto aufbau = hoeren::aufbau_lesen(m.aufbau.dump());
    auto gewichte = hoeren::netzgewichte_pruefen(*tensoren, *aufbau);
    if (!gewichte) {
        std::printf("Netz: %s\n", gewichte.error().c_str());
        return 1;
    }
    auto netz = hoeren::whisper_bauen(*gewichte, *aufbau);
    if (!netz) {
        std::printf("Netz: %s\n", netz.error().c_str());
        return 1;
    }
    std::mt19937 zufall(7);
    std::uniform_real_distribution<float> wert(-1.0f, 1.0f);
    std::vector<float> mel(80 * 3000);
    for (auto& v : mel) v = wert(zufall);
    if (!(*netz)->kodieren(mel, 3000)) return 1;
    std::vector<std::uint32_t> folge(201);
    for (auto& t : folge) t = zufall() % 50000;

    // Per round the cache is filled to the position untimed, then one step is timed.
    const auto schritt = [&](std::size_t position) {
        double beste = 1e300;
        for (int i = 0; i < runden; ++i) {
            if (!(*netz)->dekodieren(std::span(folge).first(position), true)) std::abort();
            beste =
                std::min(beste, bench::zeit_ms([&] {
                             if (!(*netz)->dekodieren(std::span(folge).first(position + 1), false))
                                 std::abort();
                         }));
        }
        return beste;
    };
    const double bei10 = schritt(10), bei200 = schritt(200);
    std::printf("Netz in der Größe von Whisper tiny (d_model 384, je 4 Schichten)\n");
    std::printf("%-58s %10.2f ms %10.2f ms  x%.2f\n",
                "  Dekodierschritt an Position 200 | an Position 10", bei200, bei10,
                bei200 / bei10);
    return 0;
}

}  // namespace

int main() {
    const int runden = bench::runden_lesen(3);
    const auto p = hoeren::test::sprachaehnlich(600 * 16'000);
    const auto bank = *hoeren::melbank(80);

    double summe = 0;
    const auto [mel_ms, fft_ms] = bench::bestzeiten_ms(
        runden, [&] { summe += hoeren::log_mel(p, bank, 80).werte[7]; },
        [&] {
            hoeren::Fft400 fft;
            std::array<double, hoeren::kFftGroesse> rahmen{};
            std::array<double, hoeren::kFrequenzen> leistung{};
            const auto n = hoeren::logmel_rahmen(p.size());
            for (std::size_t f = 0; f < n; ++f) {
                hoeren::rahmen_holen(p, f, rahmen.data());
                fft.leistung(rahmen.data(), leistung.data());
                summe += leistung[3];
            }
        });
    std::printf("Aufnahme von 600 s (%zu Rahmen, Prüfsumme %.3g)\n",
                hoeren::logmel_rahmen(p.size()), summe);
    std::printf("%-58s %10.1f ms %10.1f ms  x%.2f\n", "  Log-Mel | FFT derselben Rahmen", mel_ms,
                fft_ms, mel_ms / fft_ms);
    return dekodierschritte(runden * 5);
}
