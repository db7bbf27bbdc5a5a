#pragma once

// The attachment tray: attachments handed to other programs are written to
// compartments (folders named by 16 lower-case hexadecimal digits) inside the
// folder `tarvex-anhaenge`. The tray lives in a folder that belongs to the
// user alone (mode 0700), never under a name that other users of a shared
// temporary directory could occupy first, and its clean-up never follows a
// symbolic link.

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "app/laufzeit/hinweis.hpp"

namespace kelvo::app {

// Where the per-user base directory comes from; tests pass their own values.
struct AblageUmgebung {
    std::optional<std::string> xdg_runtime_dir;
    std::optional<std::string> xdg_cache_home;
    std::optional<std::string> home;
    unsigned uid = 0;
};
[[nodiscard]] AblageUmgebung ablage_umgebung_lesen();

// The tray folder: `tarvex-anhaenge` in the user's runtime directory
// ($XDG_RUNTIME_DIR, private by definition), else in the user's cache
// directory ($XDG_CACHE_HOME or ~/.cache), else a folder
// "tarvex-anhaenge-{uid}" in the system's temporary directory.
[[nodiscard]] std::filesystem::path anhang_ablageordner(const AblageUmgebung& umgebung);
[[nodiscard]] std::filesystem::path anhang_ablageordner();

// Creates the tray (and missing parents) with mode 0700 and checks that it
// is a real directory of this user; an existing one with a wider mode is
// narrowed. The error is a German text.
[[nodiscard]] std::expected<std::filesystem::path, std::string> anhang_ablageordner_anlegen(
    const std::filesystem::path& ordner);

struct AnhangfachBericht {
    std::vector<std::string> meldungen;
    std::uint64_t geraeumt = 0;
    std::uint64_t behalten = 0;
    std::uint64_t fremd = 0;
};

// True for a name of exactly 16 characters 0-9 or a-f.
[[nodiscard]] bool ist_fachname(std::string_view name);

// Removes the compartments whose newest entry (or, when empty, the
// compartment itself) is at least `hoechstalter` old. Never fails as a whole.
[[nodiscard]] AnhangfachBericht anhangfaecher_raeumen(const std::filesystem::path& ordner,
                                                      std::chrono::nanoseconds hoechstalter,
                                                      std::chrono::system_clock::time_point jetzt);

// The clean-up at start: waits 5 s (ends early when stopped), clears
// compartments older than seven days, writes the report to standard error
// and, when nothing could be looked at, leaves a notice in an empty slot.
void anhangfaecher_beim_start(std::stop_token stop, const std::filesystem::path& ordner,
                              Hinweisfach& hinweis);

// The lines written to standard error and the notice (if any) for a report.
struct AufraeumAusgabe {
    std::vector<std::string> zeilen;
    std::optional<std::string> hinweis;
};
[[nodiscard]] AufraeumAusgabe aufraeum_ausgabe(const std::filesystem::path& ordner,
                                               const AnhangfachBericht& bericht);

}  // namespace kelvo::app
