#include "hoeren/logmel.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

#include "hoeren/melbank.hpp"

namespace kelvo::hoeren {
namespace {

// The non-zero weights of one band, as (bin, weight) rounded to six places.
std::vector<std::pair<std::size_t, double>> band(const std::vector<float>& bank, std::size_t b) {
    std::vector<std::pair<std::size_t, double>> aus;
    for (std::size_t k = 0; k < kFrequenzen; ++k)
        if (const float w = bank[b * kFrequenzen + k]; w != 0.0f)
            aus.emplace_back(k, std::round(double(w) * 1e6) / 1e6);
    return aus;
}

// The telling values of both banks; no other size is carried.
TEST(Melbank, BekannteWerte) {
    const auto b80 = melbank(80);
    const auto b128 = melbank(128);
    ASSERT_TRUE(b80 && b128);
    EXPECT_EQ(b80->size(), 16'080u);
    EXPECT_EQ(b128->size(), 25'728u);
    using B = std::vector<std::pair<std::size_t, double>>;
    EXPECT_EQ(band(*b80, 0), (B{{1, 0.024863}}));
    EXPECT_EQ(band(*b80, 1), (B{{1, 0.001991}, {2, 0.022872}}));
    EXPECT_EQ(band(*b128, 0), (B{{1, 0.012374}}));
    // The top band of both ends below the Nyquist bin, and every band has weight.
    for (const auto* b : {&*b80, &*b128}) {
        const std::size_t n = b->size() / kFrequenzen;
        for (std::size_t i = 0; i < n; ++i) EXPECT_FALSE(band(*b, i).empty()) << n << " " << i;
        EXPECT_EQ((*b)[n * kFrequenzen - 1], 0.0f);
    }
    EXPECT_FALSE(melbank(100));
    EXPECT_FALSE(melbank(0));
}

// The mixed-radix transform against the plain sum of its definition.
TEST(Fft400, GleichDerDefinition) {
    std::mt19937 zufall(7);
    std::uniform_real_distribution<double> v(-1.0, 1.0);
    std::array<double, kFftGroesse> x{};
    for (auto& s : x) s = v(zufall);
    std::array<double, kFrequenzen> p{};
    Fft400 fft;
    fft.leistung(x.data(), p.data());
    for (std::size_t k = 0; k < kFrequenzen; ++k) {
        std::complex<double> s{};
        for (std::size_t n = 0; n < kFftGroesse; ++n)
            s += x[n] * std::polar(1.0, -2.0 * std::numbers::pi * double(k * n) / kFftGroesse);
        EXPECT_NEAR(p[k], std::norm(s), 1e-9 * (1.0 + std::norm(s))) << k;
    }
}

// A 1 kHz tone: frames after 30 s of padding, its energy in the band that
// holds 1 kHz, the floor eight decades below the top, and (x + 4) / 4.
TEST(LogMel, TonUndBoden) {
    std::vector<float> ton(16'000);
    for (std::size_t i = 0; i < ton.size(); ++i)
        ton[i] = 0.5f * float(std::sin(2.0 * std::numbers::pi * 1000.0 * double(i) / 16000.0));
    const auto bank = *melbank(80);
    const auto m = log_mel(ton, bank, 80);
    EXPECT_EQ(m.rahmen, (16'000u + 480'000u) / 160u);
    EXPECT_EQ(m.werte.size(), 80u * m.rahmen);
    const auto wert = [&](std::size_t b, std::size_t f) { return m.werte[b * m.rahmen + f]; };
    // Bin 25 (1,000 Hz) has its largest weight in one band; that band wins in mid-tone.
    std::size_t bester = 0;
    for (std::size_t b = 1; b < 80; ++b)
        if (bank[b * kFrequenzen + 25] > bank[bester * kFrequenzen + 25]) bester = b;
    std::size_t lautester = 0;
    for (std::size_t b = 1; b < 80; ++b)
        if (wert(b, 50) > wert(lautester, 50)) lautester = b;
    EXPECT_EQ(lautester, bester);
    float hoechst = -100, tiefst = 100;
    for (float v : m.werte) {
        hoechst = std::max(hoechst, v);
        tiefst = std::min(tiefst, v);
    }
    EXPECT_NEAR(hoechst - tiefst, 2.0f, 1e-5f);  // eight decades, divided by four
    // The silence after the tone lies on the floor.
    EXPECT_FLOAT_EQ(wert(0, m.rahmen - 1), tiefst);
}

// Reflection at the start: frame 0 is centred on sample 0, mirrored around it.
TEST(LogMel, RahmenAmRandGespiegelt) {
    std::vector<float> p(1000);
    for (std::size_t i = 0; i < p.size(); ++i) p[i] = float(i);
    std::array<double, kFftGroesse> r{};
    rahmen_holen(p, 0, r.data());
    const auto fenster = [](std::size_t n) {
        return 0.5 - 0.5 * std::cos(2 * std::numbers::pi * n / 400.0);
    };
    EXPECT_DOUBLE_EQ(r[0], 200.0 * fenster(0));
    EXPECT_DOUBLE_EQ(r[10], 190.0 * fenster(10));
    EXPECT_DOUBLE_EQ(r[210], 10.0 * fenster(210));
    // Past the samples the padding is silence.
    rahmen_holen(p, 7, r.data());
    EXPECT_DOUBLE_EQ(r[399], 0.0);
    EXPECT_DOUBLE_EQ(r[50], 970.0 * fenster(50));
}

}  // namespace
}  // namespace kelvo::hoeren
