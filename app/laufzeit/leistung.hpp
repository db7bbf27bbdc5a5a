#pragma once

// The performance log `leistung.log` in the data directory: the only log the
// program writes. One line per slow event, tab-separated:
//   HH:MM:SS.mmm <kind> <ms> <detail>
// with the UTC time of day. Writing never fails towards the caller; before
// the log is opened (or when it cannot be) entries only raise the counter.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kelvo::app {

// The product line of the "start" entry.
inline constexpr std::string_view kProduktFassung = "Fenra Kelvo 0.4.15";

// At or above this size `leistung.log` is moved to `leistung.log.alt` at start.
inline constexpr std::uintmax_t kLogRotationBytes = 4'194'304;

// Opens `leistung.log` in the data directory (rotating a large one first)
// and writes the "start" entry. Never fails: without a file, lines are lost.
void perf_log_open(const std::filesystem::path& datenordner);

// Appends one line under the log's own lock.
void perf_log_entry(std::string_view art, std::uint64_t ms, std::string_view detail);

// The path of `leistung.log` once the log was opened.
[[nodiscard]] std::optional<std::filesystem::path> perf_log_pfad();

// Entries requested since the program started, also those not written.
[[nodiscard]] std::uint64_t perf_log_eintraege();

// The longest stall of the UI thread seen so far, in ms.
[[nodiscard]] std::uint64_t perf_log_laengste_blockade();
// Raises the longest stall to `ms` when that is larger.
void perf_log_blockade_melden(std::uint64_t ms);

// The line as it is written, without taking the clock: for `unix_ms` the
// UTC time of day, 00:00:00.000 for times before 1970.
[[nodiscard]] std::string perf_log_zeile(std::int64_t unix_ms, std::string_view art,
                                         std::uint64_t ms, std::string_view detail);

namespace detail {
// Closes the file and forgets the path (tests only).
void perf_log_schliessen();
}  // namespace detail

}  // namespace kelvo::app
