#include "platform/dateiabbild.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "platform/systemfehler.hpp"

namespace kelvo::platform {

std::expected<Dateiabbild, std::string> Dateiabbild::oeffnen(const std::filesystem::path& pfad) {
    const int fd = ::open(pfad.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::unexpected(systemfehler_text(errno));
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int e = errno;
        ::close(fd);
        return std::unexpected(systemfehler_text(e));
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return std::unexpected(systemfehler_text(EISDIR));
    }
    const auto groesse = static_cast<std::size_t>(st.st_size);
    if (groesse == 0) {
        ::close(fd);
        return Dateiabbild(nullptr, 0);
    }
    void* p = ::mmap(nullptr, groesse, PROT_READ, MAP_PRIVATE, fd, 0);
    const int e = errno;
    // The mapping keeps the file; the descriptor is no longer needed.
    ::close(fd);
    if (p == MAP_FAILED) return std::unexpected(systemfehler_text(e));
    return Dateiabbild(static_cast<const std::uint8_t*>(p), groesse);
}

Dateiabbild::Dateiabbild(Dateiabbild&& o) noexcept
    : daten_(std::exchange(o.daten_, nullptr)), groesse_(std::exchange(o.groesse_, 0)) {}

Dateiabbild& Dateiabbild::operator=(Dateiabbild&& o) noexcept {
    if (this != &o) {
        if (daten_) ::munmap(const_cast<std::uint8_t*>(daten_), groesse_);
        daten_ = std::exchange(o.daten_, nullptr);
        groesse_ = std::exchange(o.groesse_, 0);
    }
    return *this;
}

void Dateiabbild::verstreut_lesen() const {
    if (daten_) (void)::madvise(const_cast<std::uint8_t*>(daten_), groesse_, MADV_RANDOM);
}

void Dateiabbild::seiten_abgeben(std::size_t von, std::size_t laenge) const {
    const auto seite = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    von = std::min(von, groesse_);
    const std::size_t bis = laenge >= groesse_ - von ? groesse_ : von + laenge;
    // Only pages wholly inside; the end of the file counts as a page end.
    const std::size_t anfang = (von + seite - 1) / seite * seite;
    const std::size_t ende =
        bis == groesse_ ? (groesse_ + seite - 1) / seite * seite : bis / seite * seite;
    if (!daten_ || ende <= anfang) return;
    // A read-only file mapping: the pages go back to the page cache, nothing is lost.
    (void)::madvise(const_cast<std::uint8_t*>(daten_) + anfang, ende - anfang, MADV_DONTNEED);
}

Dateiabbild::~Dateiabbild() {
    if (daten_) ::munmap(const_cast<std::uint8_t*>(daten_), groesse_);
}

}  // namespace kelvo::platform
