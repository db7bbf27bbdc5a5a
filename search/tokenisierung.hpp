#pragma once

// The three tokenisers of the full-text index. Each cuts a text into maximal
// runs of Unicode letters and digits, drops runs of 40 bytes or more (60 for
// kp_raw) before they reach the term dictionary, lower-cases the rest
// (Unicode, locale-independent) and stems it with the Snowball stemmer of its
// language; kp_raw does not stem. No stop words are removed.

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
void laeufe_durchgehen(std::string_view text, bool (*zeichen)(char32_t),
                       const std::function<bool(std::string_view, bool)>& je);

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
