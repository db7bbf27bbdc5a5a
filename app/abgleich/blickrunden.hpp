#pragma once

// The looks handed to a pass, carried out where it lets them in: those
// handed in while they run go too, in a few rounds, unless someone waits for
// the core.

#include <chrono>
#include <functional>

#include "app/laufzeit/kern.hpp"
#include "app/laufzeit/zwischenblicke.hpp"

namespace kelvo::app {

inline constexpr int blickrunden = 8;
// Inside a folder's step, the least time from one look let in to the next.
inline constexpr std::chrono::milliseconds blickabstand_im_schritt{2'000};

// Carries out what `blicke` holds, then, while `weiter` says so, what was
// handed in meanwhile, in at most `blickrunden` rounds.
void blicke_in_runden(Zwischenblicke& blicke, Kern& kern, bool im_schritt,
                      const std::function<bool()>& weiter);

}  // namespace kelvo::app
