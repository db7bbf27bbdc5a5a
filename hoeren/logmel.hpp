#pragma once

// The log-mel spectrogram of the Whisper model family: periodic Hann window of
// 400 samples, hop 160, centred frames with reflected edges, power spectrum,
// the filter bank, log10 of at least 1e−10 floored at the maximum minus 8,
// then (x + 4) / 4. The samples are first padded with 30 s of silence, so
// there are always more frames than the samples fill.

#include <array>
#include <complex>
#include <cstddef>
#include <span>
#include <vector>

#include "hoeren/melbank.hpp"

namespace kelvo::hoeren {

inline constexpr std::size_t kSchritt = 160;
inline constexpr std::size_t kStille = 30 * 16'000;

// The power spectrum of one frame of 400 samples (mixed radix 4·4·5·5).
class Fft400 {
  public:
    Fft400();
    // `rahmen` has kFftGroesse values; `leistung` gets kFrequenzen.
    void leistung(const double* rahmen, double* leistung);

  private:
    void schritt(const std::complex<double>* ein, std::size_t abstand, std::complex<double>* aus,
                 std::size_t n, std::size_t stufe);
    std::array<std::complex<double>, kFftGroesse> drehung_{};
    std::array<std::complex<double>, kFftGroesse> ein_{};
    std::array<std::complex<double>, kFftGroesse> aus_{};
};

struct LogMel {
    std::size_t baender = 0;
    std::size_t rahmen = 0;
    std::vector<float> werte;  // baender × rahmen, band by band
};

// The frames of `proben` after the padding: (S + kStille) / kSchritt.
[[nodiscard]] std::size_t logmel_rahmen(std::size_t proben);

// `bank` holds baender × kFrequenzen weights.
[[nodiscard]] LogMel log_mel(std::span<const float> proben, std::span<const float> bank,
                             std::size_t baender);

// Frame f of the padded, reflected, windowed signal, as the spectrogram takes it.
void rahmen_holen(std::span<const float> proben, std::size_t f, double* rahmen);

}  // namespace kelvo::hoeren
