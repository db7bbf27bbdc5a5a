#pragma once

// The frame's small system commands: the notice the interface polls, the
// user's markers in the performance log, the log's figures and its folder,
// the application's version and "about" data, the store's status figures and
// stock counts, and opening a link.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "app/laufzeit/sichten_status.hpp"
#include "shell/app_state.hpp"
#include "shell/dispatch.hpp"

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
[[nodiscard]] app::ProtokollStandDto protokoll_stand();

// `protokoll_zeigen`: hands the log's folder to the user's file manager (the
// default program, an argument vector, no shell); fails without a log or
// when the program does not start.
[[nodiscard]] std::expected<void, std::string> protokoll_zeigen();

// `fassung`: the application's version.
[[nodiscard]] std::string fassung_befehl();

// `ueber`: version, publisher and the plugin folder (`TARVEX_PLUGINS` when
// set, else "plugins" in the data directory).
[[nodiscard]] app::UeberDto ueber_befehl();

// `status`: the store's figures. Tries the core once without waiting (a
// pass may hold it for minutes); from a free core the figures with the
// search index, kept as the snapshot; otherwise the reader's figures with
// the index figures of the last snapshot.
[[nodiscard]] std::expected<app::StatusDto, std::string> status_befehl(Zustand<AppState> state);

// `bestand`: the stored counts of contacts, events, open and overdue tasks
// and notes of the account (null or missing: the main account), read under
// the reader with its wait timed.
[[nodiscard]] app::AppResult<app::BestandDto> bestand_befehl(Zustand<AppState> state,
                                                             std::optional<std::string> konto);

// `link_oeffnen`: the link trimmed of white space and handed to the opener,
// whose one link rule refuses what it does not open. In browser mode the
// link passes the same rule and is answered for the page to open in a new
// tab; in desktop mode the answer is null.
[[nodiscard]] std::expected<std::optional<std::string>, std::string> link_oeffnen(App app,
                                                                                  std::string url);

}  // namespace kelvo::shell
