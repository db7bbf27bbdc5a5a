#pragma once

// Looks at a folder that a pass holding the core carries out for whoever
// asked, between its folder steps, between the transactions of a large one,
// and at its end: the new-mail watcher hands
// its look to the running pass instead of waiting for the core until the
// pass ends (a first sync of many thousand mails holds it for minutes).

#include <functional>
#include <mutex>
#include <vector>

#include "app/laufzeit/kern.hpp"

namespace kelvo::app {

class Zwischenblicke {
  public:
    // `im_schritt`: carried out inside a folder's step of the pass, which
    // brings the rest of that folder itself, so a look asks little there.
    using Blick = std::function<void(Kern&, bool im_schritt)>;

    // The pass begins: looks handed in from now on wait for it.
    void beginnen();
    // Hands a look to the running pass; false when no pass runs (the caller
    // then takes the core itself).
    [[nodiscard]] bool uebergeben(Blick blick);
    // Whether a look waits for its turn (the pass then ends its folder step
    // at the next transaction).
    [[nodiscard]] bool stehen_an();
    // Under the pass's hold of the core: carries out what was handed in.
    void abarbeiten(Kern& kern, bool im_schritt = false);
    // The pass ends, still holding the core: no more are taken, the last
    // ones are carried out.
    void beenden(Kern& kern);

  private:
    std::vector<Blick> nehmen();

    std::mutex m_;
    bool laeuft_ = false;
    std::vector<Blick> offen_;
};

}  // namespace kelvo::app
