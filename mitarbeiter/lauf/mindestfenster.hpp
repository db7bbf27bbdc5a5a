#pragma once

// The smallest context window in which Kel takes a chat turn: its instructions with the whole
// catalogue a chat is offered, the answer schema, the largest skills a turn brings along, room
// for the turn's own context and the smallest answer reserve, all inside the 85 % of the window
// that a request may fill. The context settings refuse any window below it.

#include <cstdint>
#include <string>
#include <string_view>

namespace kelvo::mitarbeiter {

inline constexpr std::uint32_t kKleinsteAntwortreserve = 1'024;
// The rest of a turn's context without history or memories (its settings, journal, the
// message and a few tool results), estimated with room to spare.
inline constexpr std::uint64_t kZugkontextToken = 4'000;

// In tokens, for the given persona text (it stands in the instructions and in the context).
[[nodiscard]] std::uint32_t kel_mindestfenster(std::string_view persoenlichkeit);

// "Kel braucht mindestens 61.234 Token Kontextfenster."
[[nodiscard]] std::string mindestfenster_text(std::uint32_t token);

}  // namespace kelvo::mitarbeiter
