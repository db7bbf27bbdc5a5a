#include "app/abgleich/blickrunden.hpp"

#include <chrono>

#include "app/laufzeit/leistung.hpp"

namespace kelvo::app {

void blicke_in_runden(Zwischenblicke& blicke, Kern& kern, bool im_schritt,
                      const std::function<bool()>& weiter) {
    // Else a look handed in meanwhile waits for the pass's next transaction,
    // which begins by asking the server. Each look brings a page of its
    // folder, so the folder goes on meanwhile; the bound lets the pass
    // stream again.
    for (int runde = 0; runde < blickrunden; ++runde) {
        if (runde > 0 && (!blicke.stehen_an() || !weiter())) return;
        const auto anfang = std::chrono::steady_clock::now();
        blicke.abarbeiten(kern, im_schritt);
        // What the looks cost the pass that let them in, for the performance log.
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now() - anfang)
                            .count();
        if (ms >= 20)
            perf_log_entry("blick", static_cast<std::uint64_t>(ms),
                           im_schritt ? "im Schritt" : "zwischen den Ordnern");
    }
}

}  // namespace kelvo::app
