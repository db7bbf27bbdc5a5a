#pragma once

// A conversation that still carries a placeholder title takes its title
// from the user's first real message; its memory topic follows while the
// topic still carries a placeholder too.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "mitarbeiter/speicher/speicher.hpp"

namespace kelvo::mitarbeiter {

inline constexpr std::string_view kNeuesGespraech = "Neues Gespräch";
inline constexpr std::string_view kNeuesThema = "Neues Thema";

// The text without "#", "*", "_" and "`".
[[nodiscard]] std::string markdown_zeichen_entfernen(std::string_view text);
// The first character in its full upper case ("ß" gives "SS").
[[nodiscard]] std::string erstes_zeichen_gross(std::string_view text);

// The title a message gives: none for a slash command, an approval answer,
// a bare greeting or a text without a space. Pure.
[[nodiscard]] std::optional<std::string> titel_aus_nachricht(std::string_view text);

// Titles the selected conversation from the message while it carries a
// placeholder; conversation 1 keeps its title.
[[nodiscard]] Ergebnis<void> gespraech_titel_ableiten(MitarbeiterDb& db, std::string_view text);

}  // namespace kelvo::mitarbeiter
