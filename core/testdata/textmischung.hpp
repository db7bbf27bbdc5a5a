#pragma once

// Texts mixed from given pieces by a fixed sequence, the same texts on every run: for walks
// that compare a fast reader or writer with a plain one over many mixtures.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kelvo::core::test {

class Textmischung {
  public:
    Textmischung(std::span<const std::string_view> teile, std::uint64_t saat)
        : teile_(teile), stand_(saat) {}

    // A number below `n` (n > 0).
    std::uint64_t zahl(std::uint64_t n) {
        stand_ = stand_ * 6364136223846793005ull + 1442695040888963407ull;
        return (stand_ >> 33) % n;
    }

    // Fewer than `teile_hoechstens` pieces, each after fewer than `fuellung_hoechstens` 'x'
    // (none where it is 0).
    std::string text(std::uint64_t teile_hoechstens, std::uint64_t fuellung_hoechstens = 0) {
        std::string t;
        const auto anzahl = zahl(teile_hoechstens);
        for (std::uint64_t i = 0; i < anzahl; ++i) {
            if (fuellung_hoechstens > 0) t.append(zahl(fuellung_hoechstens), 'x');
            t += teile_[zahl(teile_.size())];
        }
        return t;
    }

  private:
    std::span<const std::string_view> teile_;
    std::uint64_t stand_;
};

}  // namespace kelvo::core::test
