#pragma once

// The frame's small system commands: the notice the interface polls, the
// user's markers in the performance log and the log's figures, and the
// application's version.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "shell/app_state.hpp"
#include "shell/dispatch.hpp"
#include "shell/dto_status.hpp"

namespace kelvo::shell {

// Markers keep this many characters of the user's text.
inline constexpr std::size_t kMarkeZeichen = 200;

// `hinweis`: a copy of the notice (it stays in the slot), or none.
[[nodiscard]] std::expected<std::optional<std::string>, std::string> hinweis_befehl(
    Zustand<AppState> state);

// The marker text as the log keeps it: its first 200 characters, every
// control character (below U+0020, U+007F to U+009F) a blank, so that the
// entry stays one line with four fields.
[[nodiscard]] std::string marke_bereinigen(std::string_view text);

// `protokoll_marke`: a "marke" entry with the cleaned text.
void protokoll_marke(std::string text);

// `protokoll_stand`: the log's path (empty without a log), the entries
// requested since start and the longest UI stall.
[[nodiscard]] ProtokollStandDto protokoll_stand();

// `fassung`: the application's version.
[[nodiscard]] std::string fassung_befehl();

}  // namespace kelvo::shell
