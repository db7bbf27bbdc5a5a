#include "store/schreibstand.hpp"

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace kelvo::store {

namespace {

// Commits through any connection of this process.
std::atomic<std::uint64_t> festschreibungen{0};
// Only while someone waits does a commit take the lock to wake them.
std::atomic<int> wartende{0};
std::mutex wache;
std::condition_variable_any geweckt;

}  // namespace

std::uint64_t schreibstand() { return festschreibungen.load(std::memory_order_seq_cst); }

bool schreibstand_abwarten(const std::stop_token& stop, std::uint64_t bekannt,
                           std::chrono::milliseconds hoechstens) {
    wartende.fetch_add(1, std::memory_order_seq_cst);
    {
        std::unique_lock lock(wache);
        (void)geweckt.wait_for(lock, stop, hoechstens, [&] { return schreibstand() != bekannt; });
    }
    wartende.fetch_sub(1, std::memory_order_seq_cst);
    return !stop.stop_requested();
}

namespace detail {

void festschreibung_zaehlen() {
    festschreibungen.fetch_add(1, std::memory_order_seq_cst);
    // A waiter counted itself before it looked at the count: it either sees this commit or is
    // asleep by the time the lock is free.
    if (wartende.load(std::memory_order_seq_cst) == 0) return;
    { std::lock_guard lock(wache); }
    geweckt.notify_all();
}

}  // namespace detail

}  // namespace kelvo::store
