#pragma once

// Looks at a folder that a pass holding the core carries out for whoever
// asked, between its folder steps and at its end: the new-mail watcher hands
// its look to the running pass instead of waiting for the core until the
// pass ends (a first sync of many thousand mails holds it for minutes).

#include <functional>
#include <mutex>
#include <vector>

#include "app/laufzeit/kern.hpp"

namespace kelvo::app {

class Zwischenblicke {
  public:
    using Blick = std::function<void(Kern&)>;

    // The pass begins: looks handed in from now on wait for it.
    void beginnen();
    // Hands a look to the running pass; false when no pass runs (the caller
    // then takes the core itself).
    [[nodiscard]] bool uebergeben(Blick blick);
    // Under the pass's hold of the core: carries out what was handed in.
    void abarbeiten(Kern& kern);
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
