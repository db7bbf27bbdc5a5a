#pragma once

// The back-off a server asked an account for (Exchange's BackOffMilliseconds,
// Microsoft Graph's Retry-After). One per account for the whole process: the
// pass, the watchers and the outbox each build a connection of their own, and
// each must wait until the named time, also after a restart. With a file set
// (`zurueckhaltung_ablegen`) every change is written there and read back at
// the first use.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

namespace kelvo::core {

// Keeps the back-offs in `datei` from now on and takes up those it holds;
// without a call they live in memory only.
void zurueckhaltung_ablegen(const std::filesystem::path& datei);

// Until when (Unix ms) requests of `konto` wait; none when they may go at `jetzt_ms`.
[[nodiscard]] std::optional<std::int64_t> zurueckhaltung_bis(std::string_view konto,
                                                             std::int64_t jetzt_ms);

// Requests of `konto` wait until `bis_ms`; a later time already set stays.
void zurueckhalten(std::string_view konto, std::int64_t bis_ms);

// The time `sekunden` (as a server named them) after `jetzt_ms`; a value past what the clock
// can hold waits until its end instead of overflowing.
[[nodiscard]] std::int64_t zurueckhaltung_ende(std::int64_t jetzt_ms, std::uint64_t sekunden);

// The whole seconds still to wait from `jetzt_ms` until `bis_ms`, at least one.
[[nodiscard]] std::uint64_t zurueckhaltung_sekunden(std::int64_t bis_ms, std::int64_t jetzt_ms);

// Forgets what memory holds and which file it keeps, as the end of the process does; the
// file stays (tests: a restart is this, then `zurueckhaltung_ablegen` again).
void zurueckhaltung_vergessen();

}  // namespace kelvo::core
