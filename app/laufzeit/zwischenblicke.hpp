#pragma once

// Looks at a folder that a pass holding the core carries out for whoever
// asked, between its folder steps, between the transactions of a large one,
// and at its end: the new-mail watcher hands
// its look to the running pass instead of waiting for the core until the
// pass ends (a first sync of many thousand mails holds it for minutes).

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/laufzeit/kern.hpp"

namespace kelvo::app {

class Zwischenblicke {
  public:
    // `im_schritt`: carried out inside a folder's step of the pass, which
    // brings the rest of that folder itself, so a look asks little there.
    using Blick = std::function<void(Kern&, bool im_schritt)>;

    // One account's folder.
    struct Ordner {
        std::string konto;
        std::string ordner;
        bool operator==(const Ordner&) const = default;
    };

    // The pass begins: looks handed in from now on wait for it.
    void beginnen();
    // Hands a look to the running pass; false when no pass runs (the caller
    // then takes the core itself). `erreicht` is told once, when the pass
    // reached the look: right before it is carried out.
    [[nodiscard]] bool uebergeben(Blick blick, std::function<void()> erreicht = {});
    // As `uebergeben`, a look at `fuer` for what came while its watcher did
    // not listen. Inside the pass's step of that folder it waits for the
    // step's end: the step asks for the folder's new mail with each of its
    // pages, the look would bring a page the step brings anyway. The pass
    // reached it also when it waits for the step so.
    [[nodiscard]] bool nachholen_uebergeben(Blick blick, Ordner fuer,
                                            std::function<void()> erreicht = {});
    // The pass begins (or goes on with) the step of `ordner`.
    void schritt(Ordner ordner);
    // Whether a look waits that the pass may carry out now (the pass lets it
    // in after its next transaction).
    [[nodiscard]] bool stehen_an();
    // Whether a look was handed in and waits, those that wait for the step's end too.
    [[nodiscard]] bool haelt();
    // Under the pass's hold of the core: carries out what was handed in,
    // inside a step all but the looks that wait for its end.
    void abarbeiten(Kern& kern, bool im_schritt = false);
    // The pass ends, still holding the core: no more are taken, the last
    // ones are carried out.
    void beenden(Kern& kern);

  private:
    struct Eintrag {
        Blick blick;
        std::optional<Ordner> nachholen;
        std::function<void()> erreicht;
    };

    // False when no pass runs; a look that waits for the current step is reached at once.
    [[nodiscard]] bool einreihen(Eintrag e);
    [[nodiscard]] bool wartet_auf_den_schritt(const Eintrag& e) const;
    std::vector<Eintrag> nehmen(bool im_schritt);
    // `erreicht` of the looks the current step holds, taken under the lock.
    std::vector<std::function<void()>> erreichte_nehmen();

    std::mutex m_;
    bool laeuft_ = false;
    std::optional<Ordner> schritt_;
    std::vector<Eintrag> offen_;
};

}  // namespace kelvo::app
