#pragma once

// Who starts a use case and what it already holds: a command body, the
// co-worker's executor and a tool call for an MCP client or a plugin page
// all reach the same entries, which take the lock their caller does not
// hold yet and start their follow-up flushes on the caller's runtime.

#include "core/laufzeit.hpp"
#include "store/store.hpp"

namespace kelvo::app {

struct Kern;

struct Aufrufer {
    // The runtime whose timer the follow-up flushes try the core on; none:
    // they wait for the core on the caller's thread.
    core::Laufzeit* laufzeit = nullptr;
    // The store connection a caller already works on under the reader (a
    // tool job that asked its admission there); none: the entry takes the
    // reader itself.
    store::Store* leser = nullptr;
    // The core a caller already holds for a whole provider-bound tool call
    // (an MCP job waited for it, the co-worker tried it once); none: the
    // entry takes the core itself.
    Kern* kern = nullptr;
    // The caller raises the change stamp itself once the call went through
    // (the tool executor's one rule for writing tools); the entry leaves it.
    bool stand_beim_aufrufer = false;
};

}  // namespace kelvo::app
