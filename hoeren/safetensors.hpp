#pragma once

// The weights file: an 8-byte little-endian header length, a JSON header that
// names each tensor's type, shape and byte range, then the data. Only F32 is
// read; every range is checked against the shape and the file before use.

#include <cstdint>
#include <expected>
#include <map>
#include <span>
#include <string>
#include <vector>

namespace kelvo::hoeren {

// A header larger than this is refused before it is read.
inline constexpr std::uint64_t kKopfHoechstens = 100'000'000;

struct Tensor {
    std::vector<std::uint64_t> form;
    std::span<const std::uint8_t> daten;  // little-endian F32, exactly the shape's size
};

// The tensors of the file's bytes (which must outlive the result), by name;
// a German text on failure.
[[nodiscard]] std::expected<std::map<std::string, Tensor, std::less<>>, std::string>
safetensors_lesen(std::span<const std::uint8_t> datei);

}  // namespace kelvo::hoeren
