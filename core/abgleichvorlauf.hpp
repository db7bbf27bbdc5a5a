#pragma once

// A provider whose folder listing signs in anew each time signs a session in ahead of the next
// pass, off that pass's road; it serves only that listing and is let go unused after a while.

namespace kelvo::core {

class Abgleichvorlauf {
  public:
    virtual ~Abgleichvorlauf() = default;
    virtual void naechsten_abgleich_vorbereiten() = 0;
};

// A provider whose folder step asks the server for the folder's new mail with each of its pages
// and hands it out first: a look at that folder inside the step brings only what the step's
// next page brings anyway.
class NeuePostJeSeite {
  public:
    virtual ~NeuePostJeSeite() = default;
};

}  // namespace kelvo::core
