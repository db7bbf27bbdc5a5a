#pragma once

// The mel filter banks the program carries: 80 and 128 bands over the 201
// frequency bins of a 400-sample FFT at 16 kHz (daten/melbaenke_erzeugen.py
// wrote them once).

#include <cstddef>
#include <optional>
#include <vector>

namespace kelvo::hoeren {

inline constexpr std::size_t kFftGroesse = 400;
inline constexpr std::size_t kFrequenzen = kFftGroesse / 2 + 1;

// Row-major, kFrequenzen values per band; none for another number of bands.
[[nodiscard]] std::optional<std::vector<float>> melbank(std::size_t baender);

}  // namespace kelvo::hoeren
