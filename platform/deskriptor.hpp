#pragma once

// An owned file descriptor and the steps taken through one: an entry of an open folder read
// without following it, a whole text written.

#include <sys/stat.h>

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace kelvo::platform {

// A descriptor closed when the value goes; -1 holds none.
class Deskriptor {
  public:
    explicit Deskriptor(int fd = -1) : fd_(fd) {}
    Deskriptor(Deskriptor&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
    Deskriptor& operator=(Deskriptor&& o) noexcept;
    Deskriptor(const Deskriptor&) = delete;
    Deskriptor& operator=(const Deskriptor&) = delete;
    ~Deskriptor();

    [[nodiscard]] int get() const { return fd_; }

  private:
    int fd_;
};

// Whether two entries are the same file: device and inode.
[[nodiscard]] inline bool gleiche_datei(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The entry `name` of the open folder, not followed; none when it is missing.
[[nodiscard]] std::optional<struct stat> eintrag_lesen(int ordner, const std::string& name);

// The entry `name` of the open folder, not followed, as a path through its folder would find
// it; none when it is missing, when a mount stands on it (the path would not cross it) or when
// the kernel cannot tell. Device, inode, mode, size and write time are filled.
[[nodiscard]] std::optional<struct stat> eintrag_ohne_einhaengung(int ordner,
                                                                  const std::string& name);

// Writes all of `bytes` to the open file, through interrupted and short writes; errno else.
[[nodiscard]] std::expected<void, int> alles_schreiben(int fd, std::string_view bytes);

}  // namespace kelvo::platform
