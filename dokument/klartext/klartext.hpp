#pragma once

// Plain-text files: UTF-8 (with or without a byte-order mark), UTF-16 with
// a mark, else Windows-1252; turned into clean UTF-8 without control
// characters other than tab and line feed, cut at the text limit.

#include <cstdint>
#include <vector>

#include "dokument/modell.hpp"
#include "dokument/paket.hpp"

namespace kelvo::dokument {

[[nodiscard]] Officeergebnis<Klartext> text_encoding_detect(std::vector<std::uint8_t> bytes,
                                                            const Paketgrenzen& grenzen);

}  // namespace kelvo::dokument
