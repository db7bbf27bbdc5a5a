#pragma once

#include <cstdint>

namespace kelvo::store {

// How many commits that changed rows went through the program's connections, each counted once
// before and once after every reader sees it: a value read before reading a database still
// stands afterwards only if nothing read was changed since. A commit of schema alone is not
// counted.
[[nodiscard]] std::uint64_t schreibstand();

}  // namespace kelvo::store
