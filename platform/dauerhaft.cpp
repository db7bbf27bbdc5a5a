#include "platform/dauerhaft.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace kelvo::platform {

namespace fs = std::filesystem;

namespace {

std::unexpected<IoFehler> fehler(int nummer) {
    return std::unexpected(IoFehler::aus_errno(nummer));
}

fs::path ordner_von(const fs::path& pfad) {
    fs::path ordner = pfad.parent_path();
    return ordner.empty() ? fs::path(".") : ordner;
}

}  // namespace

std::expected<void, IoFehler> schreiben_und_sichern(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return fehler(errno);
        }
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    if (::fsync(fd) != 0) return fehler(errno);
    return {};
}

std::expected<void, IoFehler> auf_platte_bringen(const fs::path& pfad) {
    const int fd = ::open(pfad.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fehler(errno);
    const int ergebnis = ::fsync(fd);
    const int nummer = errno;
    ::close(fd);
    if (ergebnis != 0) return fehler(nummer);
    return {};
}

std::expected<void, IoFehler> dauerhaft_umbenennen(const fs::path& von, const fs::path& nach) {
    if (::rename(von.c_str(), nach.c_str()) != 0) return fehler(errno);
    return auf_platte_bringen(ordner_von(nach));
}

std::expected<void, IoFehler> dauerhaft_entfernen(const fs::path& pfad) {
    if (::unlink(pfad.c_str()) != 0) {
        if (errno == ENOENT) return {};
        return fehler(errno);
    }
    return auf_platte_bringen(ordner_von(pfad));
}

std::expected<void, IoFehler> datei_ersetzen(const fs::path& ziel, std::string_view inhalt,
                                             mode_t modus) {
    fs::path neu = ziel;
    neu += ".neu";
    const int fd =
        ::open(neu.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, modus);
    if (fd < 0) return fehler(errno);
    auto geschrieben = schreiben_und_sichern(fd, inhalt);
    if (::close(fd) != 0 && geschrieben) geschrieben = fehler(errno);
    if (geschrieben && ::rename(neu.c_str(), ziel.c_str()) != 0) geschrieben = fehler(errno);
    if (!geschrieben) {
        ::unlink(neu.c_str());
        return geschrieben;
    }
    return auf_platte_bringen(ordner_von(ziel));
}

}  // namespace kelvo::platform
