/*
 * Opens files named by outside paths and refuses the program's own databases. fremde_datei_oeffnen
 * first takes an O_PATH descriptor, judges the file behind it by fstat and ist_eigene_datenbank,
 * and only then opens the same inode for reading. The resulting Lesedatei owns its descriptor and
 * closes it when destroyed or overwritten.
 */
#include "platform/lesezugriff.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <string>
#include <string_view>

#include "platform/datenverzeichnis.hpp"

namespace kelvo::platform {

Lesedatei& Lesedatei::operator=(Lesedatei&& o) noexcept {
    if (this != &o) {
        if (fd >= 0) ::close(fd);
        // Leaves -1 in `o`, so its destructor does not close the descriptor a second time.
        fd = std::exchange(o.fd, -1);
        groesse = o.groesse;
    }
    return *this;
}

Lesedatei::~Lesedatei() {
    if (fd >= 0) ::close(fd);
}

bool ist_eigene_datenbank(const struct stat& info) {
    static constexpr std::array<std::string_view, 2> dateien{"tarvex.db", "mitarbeiter.db"};
    static constexpr std::array<std::string_view, 4> endungen{"", "-wal", "-shm", "-journal"};
    const auto ordner = data_dir();
    // Every name is tried by itself, 2 × 4 = 8 in all, so a leftover tarvex.db-wal is recognised
    // even without tarvex.db. A name that does not exist simply cannot match.
    for (const auto d : dateien) {
        for (const auto e : endungen) {
            struct stat eigen {};
            // stat opens nothing, so it drops no lock.
            const auto pfad = ordner / (std::string(d) + std::string(e));
            if (::stat(pfad.c_str(), &eigen) == 0 && eigen.st_dev == info.st_dev &&
                eigen.st_ino == info.st_ino)
                return true;
        }
    }
    return false;
}

std::expected<Lesedatei, LesezugriffFehler> fremde_datei_oeffnen(
    const std::filesystem::path& pfad) {
    using A = LesezugriffFehler::Art;
    const int ort = ::open(pfad.c_str(), O_PATH | O_CLOEXEC);
    if (ort < 0) return std::unexpected(LesezugriffFehler{A::system, errno});
    struct stat info {};
    // Each refusal before the reopening goes through here, so `ort` gets closed. errno arrives by
    // value, read before close can change it.
    const auto fehler = [&](A art, int nummer) {
        ::close(ort);
        return std::unexpected(LesezugriffFehler{art, nummer});
    };
    if (::fstat(ort, &info) != 0) return fehler(A::system, errno);
    if (!S_ISREG(info.st_mode)) return fehler(A::keine_datei, 0);
    if (ist_eigene_datenbank(info)) return fehler(A::eigene_daten, 0);
    // Reopened through the checked descriptor: the path cannot be swapped between.
    const auto ueber = "/proc/self/fd/" + std::to_string(ort);
    Lesedatei d;
    d.fd = ::open(ueber.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    // Saved at once because the close below may overwrite errno.
    const int nummer = errno;
    ::close(ort);
    if (d.fd < 0) return std::unexpected(LesezugriffFehler{A::system, nummer});
    struct stat offen {};
    if (::fstat(d.fd, &offen) != 0) return std::unexpected(LesezugriffFehler{A::system, errno});
    if (offen.st_dev != info.st_dev || offen.st_ino != info.st_ino || !S_ISREG(offen.st_mode))
        return std::unexpected(LesezugriffFehler{A::keine_datei, 0});
    // The size at opening; the file can still grow or shrink while it is read.
    d.groesse = static_cast<std::uint64_t>(offen.st_size);
    return d;
}

}  // namespace kelvo::platform
