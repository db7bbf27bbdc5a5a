#pragma once

// Whether a few files, and every folder on their way, are still the ones a full check found,
// without walking their paths again. inotify watches each file, the entries of its folder and
// every folder up to "/"; the mount table is watched beside them. Both are read without blocking
// by the asking call itself: the kernel queues an event inside the changing system call, so a call
// made after a change always finds it. A write through a shared mapping makes none: every open of
// the files is an event, and arming refuses a file that is open for writing (or mapped so). Only
// absolute paths without links on local file systems are vouched for; anything else, and every
// group something touched, is left to the caller's own check, which stays the truth.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kelvo::platform {

class Pfadwache {
  public:
    Pfadwache();
    ~Pfadwache();
    Pfadwache(const Pfadwache&) = delete;
    Pfadwache& operator=(const Pfadwache&) = delete;

    // Files watched together (none armed yet); the number to ask by.
    [[nodiscard]] std::size_t gruppe(std::vector<std::string> dateien);

    // True when the group's files are still those `pruefen` (the caller's full check) last
    // confirmed: without asking it while the armed watches saw nothing that concerns them. Else
    // `pruefen` decides; when it passes the watches are set again and it is asked once more, so
    // that a change while they were being set is never missed.
    [[nodiscard]] bool unveraendert(std::size_t gruppe, const std::function<bool()>& pruefen);

  private:
    struct Innen;
    std::unique_ptr<Innen> innen_;
};

}  // namespace kelvo::platform
