#pragma once

#include <chrono>
#include <cstdint>
#include <stop_token>

namespace kelvo::store {

// How many commits that changed rows went through the program's connections, each counted once
// before and once after every reader sees it: a value read before reading a database still
// stands afterwards only if nothing read was changed since. A commit of schema alone is not
// counted.
[[nodiscard]] std::uint64_t schreibstand();

// Waits until `schreibstand()` is no longer `bekannt` (a commit that every reader sees came),
// at most `hoechstens`; false when the thread was asked to stop.
[[nodiscard]] bool schreibstand_abwarten(const std::stop_token& stop, std::uint64_t bekannt,
                                         std::chrono::milliseconds hoechstens);

namespace detail {
// Counts a commit and wakes those waiting for one.
void festschreibung_zaehlen();
}  // namespace detail

}  // namespace kelvo::store
