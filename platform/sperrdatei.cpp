/*
 * Couples one open descriptor with the flock on it: opening yields only the descriptor, a separate
 * attempt takes the lock, and closing the descriptor releases it, so a move leaves its source at
 * -1.
 */
#include "platform/sperrdatei.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/systemfehler.hpp"

namespace kelvo::platform {

std::expected<Sperrdatei, std::string> Sperrdatei::oeffnen(const std::filesystem::path& pfad) {
    // Without O_CLOEXEC a program started by this process would inherit the descriptor and keep
    // the lock after this object closed its own.
    const int fd = ::open(pfad.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return std::unexpected(systemfehler_text(errno));
    return Sperrdatei(fd);
}

Sperrdatei::Sperrdatei(Sperrdatei&& o) noexcept
    : fd_(std::exchange(o.fd_, -1)), gehalten_(std::exchange(o.gehalten_, false)) {}

Sperrdatei& Sperrdatei::operator=(Sperrdatei&& o) noexcept {
    if (this != &o) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(o.fd_, -1);
        gehalten_ = std::exchange(o.gehalten_, false);
    }
    return *this;
}

Sperrdatei::~Sperrdatei() {
    if (fd_ >= 0) ::close(fd_);
}

bool Sperrdatei::versuchen() {
    if (gehalten_) return true;
    if (fd_ < 0) return false;
    gehalten_ = ::flock(fd_, LOCK_EX | LOCK_NB) == 0;
    return gehalten_;
}

}  // namespace kelvo::platform
