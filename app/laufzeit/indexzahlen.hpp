#pragma once

// The search index's figures as `status` answers them while the core is
// busy: whoever holds the core writes them (the index drain after each batch,
// the sync pass, a status taken with the core); `status` reads them without
// any lock, so the page shows live counts rather than zeros.

#include <atomic>
#include <cstdint>

#include "app/laufzeit/kern.hpp"
#include "app/laufzeit/sichten_status.hpp"

namespace kelvo::app {

struct Indexzahlen {
    std::atomic<bool> bekannt{false};
    std::atomic<std::uint64_t> dokumente{0};
    std::atomic<std::uint64_t> vektoren{0};
    // Queue rows of the main store whose vectors wait for their save or,
    // saved, for their deletion.
    std::atomic<std::uint64_t> ungesichert{0};
    std::atomic<int> ladestand{0};
};

// Takes the figures of the core's index; the caller holds the core.
void indexzahlen_ablegen(Indexzahlen& zahlen, const Kern& kern);

// The reader's figures completed by the last figures taken: index counts,
// start state of the vector part, the backlog without the rows waiting for
// their save. Nothing changes while none were taken yet.
void indexzahlen_einsetzen(const Indexzahlen& zahlen, StatusDto& status);

}  // namespace kelvo::app
