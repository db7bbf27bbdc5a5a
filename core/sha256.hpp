// SHA-256 of a byte string, as its 32 digest bytes or as text; and part by part,
// for data too large to hold at once.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace kelvo::core {

using Sha256 = std::array<std::uint8_t, 32>;

// The digest in the order SHA-256 defines.
[[nodiscard]] Sha256 sha256(std::string_view bytes);

// 64 lower-case hexadecimal digits.
[[nodiscard]] std::string sha256_hex(std::string_view bytes);
[[nodiscard]] std::string sha256_hex(const Sha256& digest);

// The digest of bytes given part by part: the same as `sha256` of all parts joined.
class Sha256Strom {
  public:
    Sha256Strom();
    Sha256Strom(Sha256Strom&&) noexcept;
    Sha256Strom& operator=(Sha256Strom&&) noexcept;
    ~Sha256Strom();

    void dazu(std::string_view stueck);
    // Ends the stream; the object starts a new one afterwards.
    [[nodiscard]] Sha256 fertig();

  private:
    struct Innen;
    std::unique_ptr<Innen> innen_;
};

}  // namespace kelvo::core
