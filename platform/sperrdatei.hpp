#pragma once

// Lock files that keep single instances: an exclusive whole-file lock on a
// descriptor of our own, which the operating system drops with the process
// (and when the object is destroyed). Two descriptors of one process exclude
// each other too, so two threads of one program contend like two programs.

#include <expected>
#include <filesystem>
#include <string>

namespace kelvo::platform {

class Sperrdatei {
  public:
    // Opens (creating with mode 0600) the lock file; a symbolic link in its
    // place is refused. The failure is the system error's German text.
    [[nodiscard]] static std::expected<Sperrdatei, std::string> oeffnen(
        const std::filesystem::path& pfad);

    Sperrdatei(Sperrdatei&& o) noexcept;
    Sperrdatei& operator=(Sperrdatei&& o) noexcept;
    Sperrdatei(const Sperrdatei&) = delete;
    Sperrdatei& operator=(const Sperrdatei&) = delete;
    ~Sperrdatei();

    // Takes the exclusive lock without waiting; false while another holder
    // has it (or taking it fails). Held until the object goes.
    [[nodiscard]] bool versuchen();
    [[nodiscard]] bool gehalten() const { return gehalten_; }

  private:
    explicit Sperrdatei(int fd) : fd_(fd) {}
    int fd_ = -1;
    bool gehalten_ = false;
};

}  // namespace kelvo::platform
