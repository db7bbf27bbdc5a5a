#include "platform/deskriptor.hpp"

#include <fcntl.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>

namespace kelvo::platform {

Deskriptor& Deskriptor::operator=(Deskriptor&& o) noexcept {
    if (this != &o) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(o.fd_, -1);
    }
    return *this;
}

Deskriptor::~Deskriptor() {
    if (fd_ >= 0) ::close(fd_);
}

std::optional<struct stat> eintrag_lesen(int ordner, const std::string& name) {
    struct stat s {};
    if (::fstatat(ordner, name.c_str(), &s, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
    return s;
}

std::optional<struct stat> eintrag_ohne_einhaengung(int ordner, const std::string& name) {
    struct statx x {};
    if (::statx(ordner, name.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS, &x) != 0)
        return std::nullopt;
    if ((x.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) == 0 ||
        (x.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0)
        return std::nullopt;
    struct stat s {};
    s.st_dev = makedev(x.stx_dev_major, x.stx_dev_minor);
    s.st_ino = x.stx_ino;
    s.st_mode = x.stx_mode;
    s.st_size = static_cast<off_t>(x.stx_size);
    s.st_mtim.tv_sec = x.stx_mtime.tv_sec;
    s.st_mtim.tv_nsec = x.stx_mtime.tv_nsec;
    return s;
}

std::expected<void, int> alles_schreiben(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const auto n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::unexpected(errno);
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

}  // namespace kelvo::platform
