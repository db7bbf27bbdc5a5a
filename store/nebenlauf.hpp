#pragma once

// One thread of the process for work that only helps the reads beside it (a list's read-ahead):
// each job in the order given, never waited for, so that it costs the thread that asks nothing
// but the hand-over. While a few jobs wait, a new one is dropped: a hint that comes late helps
// no one. What waits or runs when the program ends is dropped with it.

#include <functional>

namespace kelvo::store {

void nebenher(std::move_only_function<void()> arbeit);

}  // namespace kelvo::store
