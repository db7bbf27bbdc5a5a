/*
 * Holds the start-up table as write-once state: writers take a mutex, fill the table and then
 * publish its address, and readers go through the atomic pointer without locking.
 */
#include "mitarbeiter/aufbau/aufbau.hpp"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace kelvo::mitarbeiter {

namespace {

std::mutex sperre;
Aufbau tafel;
// Set once the table is filled; a reader sees the whole table after it.
std::atomic<const Aufbau*> gefuellt{nullptr};

[[noreturn]] void abbrechen(const char* grund) {
    std::fprintf(stderr, "Aufbau des Mitarbeiters: %s\n", grund);
    std::abort();
}

}  // namespace

void aufbau_einsetzen(const Aufbau& aufbau) {
    if (!aufbau.werkzeuge || !aufbau.mindestfenster) abbrechen("unvollständig eingesetzt");
    std::scoped_lock l(sperre);
    // Checked under the lock, so of two concurrent first calls the second compares with the
    // finished table instead of overwriting it.
    if (const auto* t = gefuellt.load(std::memory_order_acquire)) {
        if (*t == aufbau) return;
        abbrechen("ein zweites Mal mit anderem Inhalt eingesetzt");
    }
    // The copy must come before the release store, or a reader could see the pointer before the
    // members.
    tafel = aufbau;
    gefuellt.store(&tafel, std::memory_order_release);
}

const Aufbau& aufbau() {
    const auto* t = gefuellt.load(std::memory_order_acquire);
    if (!t) abbrechen("vor dem Start gelesen; nichts hat ihn eingesetzt");
    return *t;
}

const Werkzeugregister& werkzeugregister() { return *aufbau().werkzeuge; }

}  // namespace kelvo::mitarbeiter
