/*
 * Alternates between resting and drawing a token under the relay link lock, until a rest reports
 * the stop.
 */
#include "app/relmora/pflege.hpp"

namespace kelvo::app {

namespace {

constexpr std::chrono::seconds kErsteRast{45};
constexpr std::chrono::seconds kBesetztRast{300};
constexpr std::chrono::seconds kPassRast{21'600};

}  // namespace

void relmora_anmeldung_pflegen(Relmorabetrieb& r, std::stop_token stopp) {
    if (!r.rast(stopp, kErsteRast)) return;
    while (true) {
        auto sperre = r.verbindungssperre.versuchen();
        if (!sperre) {
            if (!r.rast(stopp, kBesetztRast)) return;
            continue;
        }
        if (*sperre) {
            // Failures are dropped: the next pass tries again.
            if (auto gespeichert = relmora_zugang_lesen(r); gespeichert && *gespeichert)
                (void)relmora_zugriffstoken(r);
        }
        // Given back before the long rest; if it were kept, the quarantine tools would wait up to
        // six hours for it.
        sperre.reset();
        if (!r.rast(stopp, kPassRast)) return;
    }
}

}  // namespace kelvo::app
