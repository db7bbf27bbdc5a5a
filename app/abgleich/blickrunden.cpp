#include "app/abgleich/blickrunden.hpp"

namespace kelvo::app {

void blicke_in_runden(Zwischenblicke& blicke, Kern& kern, bool im_schritt,
                      const std::function<bool()>& weiter) {
    // Else a look handed in meanwhile waits for the pass's next transaction,
    // which begins by asking the server. Each look brings a page of its
    // folder, so the folder goes on meanwhile; the bound lets the pass
    // stream again.
    for (int runde = 0; runde < blickrunden; ++runde) {
        if (runde > 0 && (!blicke.stehen_an() || !weiter())) return;
        blicke.abarbeiten(kern, im_schritt);
    }
}

}  // namespace kelvo::app
