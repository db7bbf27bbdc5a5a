#pragma once

// The tokenizer's file (tokenizer.json): the byte-level vocabulary and the
// added tokens, enough to look tokens up and to turn ids back into text.
// Merges are not read: dictation only decodes.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "hoeren/diktatfehler.hpp"

namespace kelvo::hoeren {

// Ids beyond this are refused: the table is indexed by id.
inline constexpr std::uint32_t kKennungenHoechstens = 1u << 20;

struct Wortschatz {
    std::unordered_map<std::string, std::uint32_t> nach_text;
    struct Eintrag {
        std::string text;
        bool vorhanden = false;
        bool hinzugefuegt = false;  // an added token: its text is plain UTF-8
        bool besonders = false;     // left out when decoding
    };
    std::vector<Eintrag> nach_kennung;
};

// A German text on failure.
[[nodiscard]] std::expected<Wortschatz, std::string> wortschatz_lesen(std::string_view text);

// The id of a token text, or ModellUnbrauchbar "Im Wortschatz fehlt {}.".
[[nodiscard]] std::expected<std::uint32_t, DiktatFehler> wortschatz_kennung(const Wortschatz& w,
                                                                            std::string_view text);

// The text of the ids without special tokens; an unknown id or a character
// outside the byte map is an error text.
[[nodiscard]] std::expected<std::string, std::string> wortschatz_entschluesseln(
    const Wortschatz& w, std::span<const std::uint32_t> kennungen);

}  // namespace kelvo::hoeren
