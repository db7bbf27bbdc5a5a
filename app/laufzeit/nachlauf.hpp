#pragma once

// Follow-up flushes: work that a local change leaves for the core (carrying
// the outbox to the provider), one waiting flush per kind.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/laufzeit/betrieb.hpp"
#include "core/laufzeit.hpp"

namespace kelvo::app {

// How often a waiting flush tries the core.
inline constexpr std::chrono::milliseconds nachlauf_abstand{100};

// Starts the flush of `art` unless one of that kind still waits for the core
// (then the new change rides with it). `lauf` runs under the core. With a
// runtime the core is tried on its timer, so a flush behind a long pass holds
// no pool thread, and not while a command waits for the core, which thus goes
// first; without one it waits for the core on the caller's thread.
// `abstand` is how often it tries.
void nachlauf_starten(Betrieb& b, core::Laufzeit* laufzeit, std::string art,
                      std::function<void(Kernzustand&)> lauf,
                      std::chrono::milliseconds abstand = nachlauf_abstand);

// Work that a flush leaves for after the core (an index write that holds a
// lock of its own); it runs on the flush's thread once the core is let go.
using Kernfrei = std::move_only_function<void()>;

// As `nachlauf_starten`, but what `lauf` answers runs after the core is let
// go, so that commands take the core meanwhile. A flush of the same kind
// started while that runs takes the core only after it.
void nachlauf_kernfrei_starten(Betrieb& b, core::Laufzeit* laufzeit, std::string art,
                               std::function<Kernfrei(Kernzustand&)> lauf,
                               std::chrono::milliseconds abstand = nachlauf_abstand);

// The parts of the runtime a follow-up pass takes along (the core, the progress, the notice
// slot, the stamp, the index figures, the watchers' hand-over, the pass's outcome); the flush
// list only weakly, as its timers hold the follow-up: holding it, a follow-up that never got
// the core would keep itself and the core alive past the program's end.
struct Folgegriff {
    std::shared_ptr<core::Gesperrt<Kernzustand>> kern;
    std::shared_ptr<core::Gesperrt<SyncFortschrittDto>> fortschritt;
    std::shared_ptr<Hinweisfach> hinweis;
    std::shared_ptr<std::atomic<std::uint64_t>> stand;
    std::shared_ptr<Indexzahlen> indexzahlen;
    std::shared_ptr<Zwischenblicke> zwischenblicke;
    std::shared_ptr<core::Gesperrt<AbgleichAusgangDto>> abgleichausgang;
    std::weak_ptr<Nachlaeufe> nachlaeufe;

    explicit Folgegriff(const Betrieb& b);
    // None once the runtime is gone.
    [[nodiscard]] std::optional<Betrieb> betrieb() const;
};

// A chain of follow-up steps of `art`, each planning the next after its work
// without the core: true when none runs (the caller starts it); else the
// running one is asked for one more step. Two at once would take the same
// work, and the one behind would drop what the other had under way.
[[nodiscard]] bool kette_beginnen(Nachlaeufe& n, std::string_view art);
// At each hold of the chain: what was asked for before it, this step sees.
void kette_schritt(Nachlaeufe& n, std::string_view art);
// Where the chain would end: false when a start was asked for since its last
// hold (then it takes one more step); else it is over.
[[nodiscard]] bool kette_enden(Nachlaeufe& n, std::string_view art);

}  // namespace kelvo::app
