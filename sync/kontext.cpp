/*
 * Tells when a run has to end: at a requested stop, or once its optional steady-clock deadline is
 * reached.
 */
#include "sync/kontext.hpp"

#include <utility>

namespace kelvo::sync {

bool Laufgrenze::erreicht() const {
    if (stop.stop_requested()) return true;
    return frist && std::chrono::steady_clock::now() >= *frist;
}

Laufgrenze Laufgrenze::fuer(std::chrono::milliseconds dauer, std::stop_token stop) {
    return Laufgrenze{std::move(stop), std::chrono::steady_clock::now() + dauer};
}

}  // namespace kelvo::sync
