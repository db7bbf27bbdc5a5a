/*
 * Wraps Linux file calls made relative to an open folder descriptor and hands failures back as
 * errno values or as an empty optional. The free functions keep no state and take bare descriptors
 * they neither close nor keep; ownership lies with the two types. A folder walk opens a folder,
 * moves its descriptor into the reading type, and passes that type's descriptor on to the steps
 * below it, so the reader must outlive them.
 */
#include "platform/deskriptor.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/sysmacros.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>

namespace kelvo::platform {

Deskriptor& Deskriptor::operator=(Deskriptor&& o) noexcept {
    if (this != &o) {
        // The old descriptor is closed before the new one is taken, and the source is left at -1,
        // so that its destructor closes nothing.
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
    // A kernel that does not know the mount attribute leaves its mask bit clear; the attribute bit
    // alone would then read as "no mount", so an unclear answer counts as none.
    if ((x.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) == 0 ||
        (x.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0)
        return std::nullopt;
    // Fields not copied below stay zero, st_nlink and st_uid among them, so callers must not read
    // them from this result.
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
        // This test comes before the cast below, where a negative count would turn into a huge
        // prefix length. After a short write of 4 out of 10 bytes, the loop goes on with the
        // remaining 6.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::unexpected(errno);
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

namespace {

// Reads errno, so the system call has to be the argument itself, with nothing run in between.
std::expected<void, int> geschafft(int rueckgabe) {
    if (rueckgabe != 0) return std::unexpected(errno);
    return {};
}

}  // namespace

std::expected<struct stat, int> stand_lesen(int fd) {
    struct stat s {};
    if (::fstat(fd, &s) != 0) return std::unexpected(errno);
    return s;
}

bool eintrag_fehlt(int ordner, const std::string& name) {
    struct stat s {};
    // Only ENOENT proves absence. "text.txt/x" behind a regular file gives ENOTDIR and so answers
    // false.
    return ::fstatat(ordner, name.c_str(), &s, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT;
}

std::expected<std::size_t, int> lesen_ab(int fd, std::span<char> puffer, std::uint64_t ab) {
    while (true) {
        // pread leaves the descriptor's own offset alone. With 10 bytes in the file and room for
        // 4, offset 8 gives 2 and offset 10 gives 0.
        const auto n = ::pread(fd, puffer.data(), puffer.size(), static_cast<off_t>(ab));
        if (n >= 0) return static_cast<std::size_t>(n);
        if (errno != EINTR) return std::unexpected(errno);
    }
}

std::expected<void, int> sichern(int fd) { return geschafft(::fsync(fd)); }

std::expected<void, int> ordner_anlegen(int ordner, const std::string& name) {
    if (::mkdirat(ordner, name.c_str(), 0777) != 0 && errno != EEXIST)
        return std::unexpected(errno);
    return {};
}

std::expected<Deskriptor, int> datei_neu_anlegen(int ordner, const std::string& name) {
    Deskriptor d(
        ::openat(ordner, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (d.get() < 0) return std::unexpected(errno);
    return d;
}

std::expected<void, int> umbenennen_ohne_ersetzen(int von_ordner, const std::string& von,
                                                  int nach_ordner, const std::string& nach) {
    // The kernel checks the target and renames in one call; a lookup beforehand would leave a gap
    // in which another process could create the name.
    return geschafft(
        ::renameat2(von_ordner, von.c_str(), nach_ordner, nach.c_str(), RENAME_NOREPLACE));
}

std::expected<void, int> verknuepfen(int von_ordner, const std::string& von, int nach_ordner,
                                     const std::string& nach) {
    // With flags 0 a symbolic link at `von` gets the second name itself, not the file it points
    // to.
    return geschafft(::linkat(von_ordner, von.c_str(), nach_ordner, nach.c_str(), 0));
}

std::expected<void, int> name_entfernen(int ordner, const std::string& name) {
    return geschafft(::unlinkat(ordner, name.c_str(), 0));
}

bool feine_zeiten(int fd) {
    struct statfs fs {};
    if (::fstatfs(fd, &fs) != 0) return false;
    // The Btrfs number has its 32nd bit set, so a signed 32-bit f_type would be negative and miss
    // its case without the cast.
    switch (static_cast<unsigned long>(fs.f_type)) {
        case EXT4_SUPER_MAGIC:
        case XFS_SUPER_MAGIC:
        case BTRFS_SUPER_MAGIC:
        case TMPFS_MAGIC:
            return true;
        default:
            return false;
    }
}

std::expected<struct stat, int> pfadeintrag_lesen(const std::filesystem::path& pfad) {
    struct stat s {};
    if (::lstat(pfad.c_str(), &s) != 0) return std::unexpected(errno);
    return s;
}

std::expected<struct stat, int> pfadstand_lesen(const std::filesystem::path& pfad) {
    struct stat s {};
    if (::stat(pfad.c_str(), &s) != 0) return std::unexpected(errno);
    return s;
}

std::optional<int> einhaengung_lesen(int ordner, const std::string& name) {
    // The kernel writes the handle's bytes right behind the header, into `platz`; handle_bytes
    // must state that room before the call.
    struct Griff {
        file_handle kopf;
        unsigned char platz[MAX_HANDLE_SZ];
    } griff{};
    griff.kopf.handle_bytes = MAX_HANDLE_SZ;
    int id = 0;
    if (::name_to_handle_at(ordner, name.c_str(), &griff.kopf, &id,
                            name.empty() ? AT_EMPTY_PATH : 0) != 0)
        return std::nullopt;
    return id;
}

std::expected<Deskriptor, int> unterordner_oeffnen(int ordner, const std::string& name) {
    const int fd = ::openat(ordner, name.c_str(),
                            O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::unexpected(errno);
    return Deskriptor(fd);
}

Ordnerlesung::Ordnerlesung(Deskriptor ordner) {
    if (DIR* d = ::fdopendir(ordner.get())) {
        // The stream now owns the descriptor, so the parameter gives it up; otherwise it would be
        // closed here and again by closedir. On failure the parameter keeps it and closes it on
        // return.
        ordner_ = d;
        (void)ordner.abgeben();
    } else {
        fehler_ = errno;
    }
}

Ordnerlesung::~Ordnerlesung() {
    if (ordner_) ::closedir(static_cast<DIR*>(ordner_));
}

std::optional<std::string> Ordnerlesung::naechster() {
    if (!ordner_) return std::nullopt;
    while (true) {
        // readdir returns null both at the end and on an error, and leaves errno untouched at the
        // end; clearing it first makes 0 mean the end.
        errno = 0;
        const dirent* e = ::readdir(static_cast<DIR*>(ordner_));
        if (!e) {
            fehler_ = errno;
            return std::nullopt;
        }
        const std::string_view name(e->d_name);
        if (name != "." && name != "..") return std::string(name);
    }
}

// The descriptor is only lent: closedir closes it, so callers must not.
int Ordnerlesung::fd() const { return ordner_ ? ::dirfd(static_cast<DIR*>(ordner_)) : -1; }

}  // namespace kelvo::platform
