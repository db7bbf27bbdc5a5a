#pragma once

// A provider whose folder listing signs in anew each time signs a session in ahead of the next
// pass, off that pass's road; it serves only that listing and is let go unused after a while.

namespace kelvo::core {

class Abgleichvorlauf {
  public:
    virtual ~Abgleichvorlauf() = default;
    virtual void naechsten_abgleich_vorbereiten() = 0;
};

}  // namespace kelvo::core
