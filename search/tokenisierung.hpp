#pragma once

// The three tokenisers of the full-text index. Each cuts a text into maximal
// runs of Unicode letters and digits, drops runs of 40 bytes or more (60 for
// kp_raw) before they reach the term dictionary, lower-cases the rest
// (Unicode, locale-independent) and stems it with the Snowball stemmer of its
// language; kp_raw does not stem. No stop words are removed.

#include <unicode/utf8.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace kelvo::search {

enum class Tokenisierer { kp_de, kp_en, kp_raw };

[[nodiscard]] std::string_view tokenisierer_name(Tokenisierer t);

// Calls `je(lauf, ascii)` for each maximal run of characters for which
// `zeichen` holds (ill-formed bytes never do), `ascii` when the run and the
// character after it are ASCII, until `je` answers false.
template <typename Zeichen, typename Je>
void laeufe_durchgehen(std::string_view text, Zeichen zeichen, Je&& je) {
    const auto* daten = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto laenge = static_cast<int32_t>(text.size());
    bool ascii = true;
    // Decodes the character at `i` and moves past it; ill-formed bytes separate.
    const auto zeichen_bei = [&](int32_t& i) {
        UChar32 c = daten[i];
        if (c < 0x80) {
            ++i;
        } else {
            U8_NEXT(daten, i, laenge, c);
            ascii = false;
        }
        return c >= 0 && zeichen(static_cast<char32_t>(c));
    };
    int32_t i = 0;
    while (i < laenge) {
        const int32_t anfang = i;
        ascii = true;
        if (!zeichen_bei(i)) continue;
        int32_t ende = i;
        while (ende < laenge) {
            int32_t j = ende;
            if (!zeichen_bei(j)) break;
            ende = j;
        }
        i = ende;
        if (!je(text.substr(static_cast<std::size_t>(anfang),
                            static_cast<std::size_t>(ende - anfang)),
                ascii))
            return;
    }
}

class Tokenisierung {
  public:
    explicit Tokenisierung(Tokenisierer art);
    ~Tokenisierung();
    Tokenisierung(Tokenisierung&&) noexcept;
    Tokenisierung& operator=(Tokenisierung&&) noexcept;

    // Calls `token(term, position)` for each surviving token; positions count
    // every run from 1, dropped ones included.
    void zerlegen(std::string_view text,
                  const std::function<void(std::string_view, std::uint32_t)>& token);

  private:
    struct Innen;
    std::unique_ptr<Innen> innen_;
};

}  // namespace kelvo::search
