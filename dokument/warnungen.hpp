#pragma once

// Reading warnings: what a reader left out or where it stopped, counted
// while it reads and turned into the fixed German sentences at its end.

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "dokument/modell.hpp"

namespace kelvo::dokument {

enum class Warnart : std::uint8_t {
    makros,
    externe_verweise,
    eingebettetes_objekt,
    feldfunktion,
    formeln,
    abgeschnitten,
    unlesbar,
    ohne_bilder,
};

// The JSON value of a kind ("makros", "externe-verweise", …).
[[nodiscard]] std::string_view warnart_text(Warnart art);

// The kinds in the order each was first counted, with their counts.
class Warnzaehler {
  public:
    void zaehlen(Warnart art);
    [[nodiscard]] const std::vector<std::pair<Warnart, std::uint64_t>>& paare() const {
        return paare_;
    }

  private:
    std::vector<std::pair<Warnart, std::uint64_t>> paare_;
};

inline void warnung_zaehlen(Warnzaehler& zaehler, Warnart art) { zaehler.zaehlen(art); }

[[nodiscard]] Warnung warnung_erstellen(Warnart art, std::uint64_t anzahl);
[[nodiscard]] std::vector<Warnung> warnungen_erstellen(const Warnzaehler& zaehler);

}  // namespace kelvo::dokument
