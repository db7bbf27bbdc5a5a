/*
 * Computes the spectrogram frame by frame: rahmen_holen cuts and windows the samples, Fft400 turns
 * them into a power spectrum, and log_mel weights it by band and takes the logarithm. Scaling
 * follows in a second pass, since it needs the maximum over all frames. The arithmetic is in
 * double until a value is stored.
 */
#include "hoeren/logmel.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kelvo::hoeren {

namespace {

// The product must equal kFftGroesse; the sizes run 400, 100, 25, 5, 1. A factor above 5 would
// overrun the array t in schritt.
constexpr std::array<std::size_t, 4> kFaktoren{4, 4, 5, 5};
constexpr std::size_t kHalb = kFftGroesse / 2;

const std::array<double, kFftGroesse>& fenster() {
    static const auto w = [] {
        std::array<double, kFftGroesse> w{};
        // Dividing by the full length makes the window periodic: w[0] is 0 and w[200] is 1.
        for (std::size_t n = 0; n < kFftGroesse; ++n)
            w[n] = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * double(n) / double(kFftGroesse));
        return w;
    }();
    return w;
}

// Sample i of the signal padded with silence at the end and reflected at
// both ends by half a window.
double probe(std::span<const float> proben, std::size_t gesamt, std::ptrdiff_t i) {
    const auto n = static_cast<std::ptrdiff_t>(gesamt);
    // The edge sample isn't repeated: -3 reads sample 3, and n reads n - 2. One reflection is
    // enough, as a frame reaches at most 200 past an edge of a far longer signal.
    if (i < 0) i = -i;
    if (i >= n) i = 2 * (n - 1) - i;
    return i < static_cast<std::ptrdiff_t>(proben.size()) ? double(proben[std::size_t(i)]) : 0.0;
}

}  // namespace

Fft400::Fft400() {
    for (std::size_t j = 0; j < kFftGroesse; ++j)
        drehung_[j] = std::polar(1.0, -2.0 * std::numbers::pi * double(j) / double(kFftGroesse));
}

// Splits the input into p interleaved sequences, transforms each into its own block of m values in
// aus, then combines the blocks. ein and aus must not overlap.
void Fft400::schritt(const std::complex<double>* ein, std::size_t abstand,
                     std::complex<double>* aus, std::size_t n, std::size_t stufe) {
    if (n == 1) {
        aus[0] = ein[0];
        return;
    }
    const std::size_t p = kFaktoren[stufe];
    const std::size_t m = n / p;
    for (std::size_t r = 0; r < p; ++r)
        schritt(ein + r * abstand, abstand * p, aus + r * m, m, stufe + 1);
    // One table serves all sizes: for n = 100, teil is 4, and exponent 7 reads drehung_[28]. The
    // modulo keeps the index below kFftGroesse.
    const std::size_t teil = kFftGroesse / n;
    std::array<std::complex<double>, 5> t{};
    for (std::size_t k = 0; k < m; ++k) {
        // Copied first, because the results overwrite the same p places.
        for (std::size_t r = 0; r < p; ++r) t[r] = aus[r * m + k];
        for (std::size_t q = 0; q < p; ++q) {
            const std::size_t j = k + q * m;
            std::complex<double> s = t[0];
            for (std::size_t r = 1; r < p; ++r) s += t[r] * drehung_[(r * j % n) * teil];
            aus[j] = s;
        }
    }
}

void Fft400::leistung(const double* rahmen, double* leistung) {
    for (std::size_t i = 0; i < kFftGroesse; ++i) ein_[i] = {rahmen[i], 0.0};
    schritt(ein_.data(), 1, aus_.data(), kFftGroesse, 0);
    // Real input makes the upper half of the spectrum a mirror image, so the lower bins suffice.
    for (std::size_t k = 0; k < kFrequenzen; ++k) leistung[k] = std::norm(aus_[k]);
}

std::size_t logmel_rahmen(std::size_t proben) { return (proben + kStille) / kSchritt; }

void rahmen_holen(std::span<const float> proben, std::size_t f, double* rahmen) {
    const std::size_t gesamt = proben.size() + kStille;
    const auto& w = fenster();
    // Centres the frame on sample f * 160: frame 0 starts at -200, frame 2 at 120.
    const auto anfang =
        static_cast<std::ptrdiff_t>(f * kSchritt) - static_cast<std::ptrdiff_t>(kHalb);
    // Inside the samples no edge needs handling: the common case, read straight.
    if (anfang >= 0 && std::size_t(anfang) + kFftGroesse <= proben.size()) {
        const float* p = proben.data() + anfang;
        for (std::size_t n = 0; n < kFftGroesse; ++n) rahmen[n] = double(p[n]) * w[n];
        return;
    }
    for (std::size_t n = 0; n < kFftGroesse; ++n)
        rahmen[n] = probe(proben, gesamt, anfang + std::ptrdiff_t(n)) * w[n];
}

LogMel log_mel(std::span<const float> proben, std::span<const float> bank, std::size_t baender) {
    LogMel aus;
    aus.baender = baender;
    aus.rahmen = logmel_rahmen(proben.size());
    aus.werte.assign(baender * aus.rahmen, 0.0f);

    // Each band is a narrow triangle: only its non-zero bins are summed.
    std::vector<std::pair<std::size_t, std::size_t>> bereich(baender, {0, 0});
    for (std::size_t b = 0; b < baender; ++b) {
        const float* z = bank.data() + b * kFrequenzen;
        // Half-open range: weights in bins 1 and 2 give {1, 3}. A band without weights keeps {0,
        // 0} and sums to zero.
        std::size_t von = kFrequenzen, bis = 0;
        for (std::size_t k = 0; k < kFrequenzen; ++k)
            if (z[k] != 0.0f) {
                von = std::min(von, k);
                bis = k + 1;
            }
        if (von < bis) bereich[b] = {von, bis};
    }

    Fft400 fft;
    std::array<double, kFftGroesse> rahmen{};
    std::array<double, kFrequenzen> leistung{};
    float hoechst = -INFINITY;
    for (std::size_t f = 0; f < aus.rahmen; ++f) {
        rahmen_holen(proben, f, rahmen.data());
        fft.leistung(rahmen.data(), leistung.data());
        for (std::size_t b = 0; b < baender; ++b) {
            const float* z = bank.data() + b * kFrequenzen;
            double s = 0.0;
            for (std::size_t k = bereich[b].first; k < bereich[b].second; ++k)
                s += double(z[k]) * leistung[k];
            // The lower bound keeps silence at -10 instead of minus infinity.
            const float v = static_cast<float>(std::log10(std::max(s, 1e-10)));
            aus.werte[b * aus.rahmen + f] = v;
            hoechst = std::max(hoechst, v);
        }
    }
    // Relative to the loudest value of the whole recording, not of a segment: a maximum of 1 gives
    // a floor of -7, scaled to 1.25 and -0.75.
    const float boden = hoechst - 8.0f;
    for (auto& v : aus.werte) v = (std::max(v, boden) + 4.0f) / 4.0f;
    return aus;
}

}  // namespace kelvo::hoeren
