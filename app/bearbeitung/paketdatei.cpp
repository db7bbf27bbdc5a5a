/*
 * Reads one file whole into a string, or reports the errno value and whether the name was absent.
 * The size from fstat sets the first buffer, but the loop reads on to the end of the file, so the
 * result has the length actually read.
 */
#include "app/bearbeitung/paketdatei.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <fmt/format.h>

#include "app/plugins/installiert.hpp"

namespace kelvo::app {

namespace fs = std::filesystem;

std::expected<std::string, Paketlesefehler> paketdatei_lesen(const fs::path& pfad,
                                                             std::size_t reserve) {
    const int fd = ::open(pfad.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::unexpected(Paketlesefehler{errno == ENOENT || errno == ENOTDIR, errno});
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int fehler = S_ISDIR(st.st_mode) ? EISDIR : errno;
        ::close(fd);
        return std::unexpected(Paketlesefehler{false, fehler});
    }
    std::string inhalt;
    inhalt.reserve(static_cast<std::size_t>(st.st_size) + reserve);
    inhalt.resize(static_cast<std::size_t>(st.st_size));
    // Up to the size the file had, then whatever it grew by meanwhile.
    std::size_t gelesen = 0;
    char block[65536];
    while (true) {
        // Once the expected bytes are in, reads go to block. A 10-byte file takes one read of 10
        // and a second that returns 0, which alone marks the end.
        const bool voll = gelesen == inhalt.size();
        auto* ziel = voll ? block : inhalt.data() + gelesen;
        const auto n = ::read(fd, ziel, voll ? sizeof block : inhalt.size() - gelesen);
        if (n < 0) {
            if (errno == EINTR) continue;
            // Saved first, because close may overwrite errno.
            const int fehler = errno;
            ::close(fd);
            return std::unexpected(Paketlesefehler{false, fehler});
        }
        if (n == 0) break;
        if (voll) inhalt.append(block, static_cast<std::size_t>(n));
        gelesen += static_cast<std::size_t>(n);
    }
    ::close(fd);
    // Cuts off the zero bytes resize left if the file shrank while being read.
    inhalt.resize(gelesen);
    return inhalt;
}

std::string paketdatei_fehlertext(const fs::path& pfad, int fehlernummer) {
    return fmt::format("{} liess sich nicht lesen: {}", pfad.string(),
                       dateifehler_text(fehlernummer));
}

}  // namespace kelvo::app
