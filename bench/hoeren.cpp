// The log-mel spectrogram of 600 s beside the 400-point FFT of the same
// frames, as a ratio: both cut and window the frames; the spectrogram adds the
// filter bank, the logarithm and the floor.
//
// KELVO_BENCH_RUNDEN the rounds (best of, 3).

#include <array>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "bench/bestzeit.hpp"
#include "hoeren/logmel.hpp"
#include "hoeren/melbank.hpp"
#include "hoeren/testdata/sprachaehnlich.hpp"

using namespace kelvo;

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
    std::printf("Aufnahme von 600 s (%zu Rahmen, Prüfsumme %.3g)\n", hoeren::logmel_rahmen(p.size()), summe);
    std::printf("%-58s %10.1f ms %10.1f ms  x%.2f\n", "  Log-Mel | FFT derselben Rahmen", mel_ms, fft_ms,
                mel_ms / fft_ms);
    return 0;
}
