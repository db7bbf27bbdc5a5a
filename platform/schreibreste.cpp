/*
 * Keeps a record, one per process, of temporary files whose saving is under way, so that a later
 * run can delete what a dead process left behind. schreibreste_aufzeichnen creates the record and
 * holds it locked; until it has succeeded, schreibrest_oeffnen notes nothing. Opening a save
 * appends a "+" line, closing it appends a "-" line or empties the record. schreibreste_aufraeumen
 * takes the records whose lock is free, replays them and removes the files still open in them,
 * provided device, inode and birth time still agree.
 */
#include "platform/schreibreste.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <mutex>

#include "platform/dauerhaft.hpp"
#include "platform/zufall.hpp"

namespace kelvo::platform {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kEndung = ".offen";
constexpr std::string_view kHex = "0123456789abcdef";
// A record longer than this is damaged: read no further.
constexpr std::size_t kHoechstens = 16u << 20;

// fd stays -1 until schreibreste_aufzeichnen succeeds and is then kept open, because the lock that
// marks this process as alive lasts only as long as the open file. offen counts the saves noted
// and not yet closed. Both are used under mutex.
struct Aufzeichnung {
    std::mutex mutex;
    int fd = -1;
    std::size_t offen = 0;
};

Aufzeichnung& aufzeichnung() {
    static Aufzeichnung a;
    return a;
}

std::unexpected<IoFehler> fehler(int nummer) {
    return std::unexpected(IoFehler::aus_errno(nummer));
}

// A path may hold spaces and newlines, which separate fields and lines in the record; as hex it is
// one unbroken word, "/a" becoming "2f61". The unsigned type keeps bytes from 0x80 up from turning
// into negative indices.
std::string als_hex(std::string_view text) {
    std::string aus;
    aus.reserve(text.size() * 2);
    for (const unsigned char c : text) {
        aus += kHex[c >> 4];
        aus += kHex[c & 15];
    }
    return aus;
}

std::optional<std::string> aus_hex(std::string_view text) {
    if (text.empty() || text.size() % 2 != 0) return std::nullopt;
    std::string aus;
    aus.reserve(text.size() / 2);
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const auto hoch = kHex.find(text[i]);
        const auto tief = kHex.find(text[i + 1]);
        if (hoch == std::string_view::npos || tief == std::string_view::npos) return std::nullopt;
        const char c = static_cast<char>((hoch << 4) | tief);
        // A path with a null byte would end there once passed on as a C string, and so name
        // another file.
        if (c == '\0') return std::nullopt;
        aus += c;
    }
    return aus;
}

// Takes the digits off the front of text and leaves the rest for the next check: "12 7" gives 12
// and leaves " 7". False when no digit leads or the number exceeds 64 bits, which makes the reader
// skip the line.
bool zahl_lesen(std::string_view& text, std::uint64_t& zahl) {
    const auto [ende, f] = std::from_chars(text.data(), text.data() + text.size(), zahl);
    if (f != std::errc{} || ende == text.data()) return false;
    text.remove_prefix(static_cast<std::size_t>(ende - text.data()));
    return true;
}

// One write per line: a kill leaves whole lines, at most a last one cut short.
void anhaengen(int fd, const std::string& zeile) {
    std::string_view rest(zeile);
    while (!rest.empty()) {
        const ssize_t n = ::write(fd, rest.data(), rest.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        rest.remove_prefix(static_cast<std::size_t>(n));
    }
}

// Device 5, inode 7, birth 9 and path "/a" give "+5 7 9 2f61". The matching close is "-5 7", as
// device and inode are enough to find the entry again.
std::string zeile_auf(const Schreibrest& r) {
    return "+" + std::to_string(r.geraet) + " " + std::to_string(r.inode) + " " +
           std::to_string(r.entstanden) + " " + als_hex(r.pfad) + "\n";
}

std::string zeile_zu(const Schreibrest& r) {
    return "-" + std::to_string(r.geraet) + " " + std::to_string(r.inode) + "\n";
}

// Device, inode and birth of a regular file; none for anything else.
std::optional<Schreibrest> kennzeichen(int ordner_fd, const char* name, int flags) {
    struct statx st {};
    if (::statx(ordner_fd, name, flags, STATX_TYPE | STATX_INO | STATX_BTIME, &st) != 0 ||
        !S_ISREG(st.stx_mode))
        return std::nullopt;
    Schreibrest r;
    // Major number in the upper 32 bits, minor in the lower: 8 and 1 give 34359738369.
    r.geraet = (static_cast<std::uint64_t>(st.stx_dev_major) << 32) | st.stx_dev_minor;
    r.inode = st.stx_ino;
    // The birth time, in nanoseconds, tells a later file that reuses the inode number from the
    // recorded one. It is filled in only where the file system supplies it.
    if ((st.stx_mask & STATX_BTIME) != 0 && st.stx_btime.tv_sec >= 0)
        r.entstanden =
            static_cast<std::uint64_t>(st.stx_btime.tv_sec) * 1'000'000'000u + st.stx_btime.tv_nsec;
    return r;
}

// Removes the file a dead save left, when it is still that file.
bool rest_entfernen(const Schreibrest& r) {
    const fs::path pfad(r.pfad);
    // The path in the record is not enough by itself: unless it is absolute and ends in a name of
    // the temporary pattern, nothing is deleted.
    if (!pfad.is_absolute() || !schreibrest_name(pfad.filename().native())) return false;
    auto ordner = OffenerOrdner::oeffnen(pfad.parent_path(), OffenerOrdner::Verweis::nicht_folgen);
    if (!ordner) return false;
    const std::string name = pfad.filename().native();
    const auto jetzt = kennzeichen(ordner->fd(), name.c_str(), AT_SYMLINK_NOFOLLOW);
    if (!jetzt || jetzt->geraet != r.geraet || jetzt->inode != r.inode ||
        jetzt->entstanden != r.entstanden)
        return false;
    if (::unlinkat(ordner->fd(), name.c_str(), 0) != 0) return false;
    (void)::fsync(ordner->fd());
    return true;
}

// The leftovers one record names, when its process is gone (nobody holds its lock); then
// the record goes too.
std::size_t aufzeichnung_abschliessen(const fs::path& datei) {
    const int fd = ::open(datei.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return 0;
    std::size_t entfernt = 0;
    // A living owner holds this lock, so the attempt fails at once and its record stays untouched.
    // That covers this process's own record too, since flock conflicts between separately opened
    // descriptors. The kernel drops the lock once the owner's last descriptor is closed, at the
    // latest when it dies.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        std::string inhalt;
        char puffer[8192];
        for (;;) {
            const ssize_t n = ::read(fd, puffer, sizeof puffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            inhalt.append(puffer, static_cast<std::size_t>(n));
            if (inhalt.size() > kHoechstens) break;
        }
        for (const auto& r : schreibreste_lesen(inhalt)) entfernt += rest_entfernen(r) ? 1 : 0;
        ::unlink(datei.c_str());
    }
    ::close(fd);
    return entfernt;
}

// This process's record: made under a name the cleaning passes over, locked, then moved in,
// so that nobody ever takes a record being set up for a dead one.
std::expected<int, IoFehler> eigene_aufzeichnung(const fs::path& ordner) {
    auto zufall = zufallsbytes(8);
    if (!zufall) return fehler(EIO);
    std::string stamm = std::to_string(::getpid()) + "-";
    for (const std::uint8_t b : *zufall) {
        stamm += kHex[b >> 4];
        stamm += kHex[b & 15];
    }
    const fs::path neu = ordner / ("." + stamm + ".neu");
    // O_EXCL refuses an existing name. O_APPEND matters after schreibrest_schliessen has emptied
    // the record: the next line then starts at offset 0, not at the old position behind a gap of
    // null bytes.
    const int fd =
        ::open(neu.c_str(), O_RDWR | O_APPEND | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return fehler(errno);
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 ||
        ::rename(neu.c_str(), (ordner / (stamm + std::string(kEndung))).c_str()) != 0) {
        // Saved first, as unlink and close may overwrite errno.
        const int e = errno;
        ::unlink(neu.c_str());
        ::close(fd);
        return fehler(e);
    }
    return fd;
}

}  // namespace

bool schreibrest_name(std::string_view name) {
    constexpr std::string_view anfang = ".kelvo-";
    constexpr std::string_view ende = ".tmp";
    // The length must be 7 + 16 + 4 = 27. Once it is known, the start and the end cannot overlap
    // and substr stays in range.
    if (name.size() != anfang.size() + 16 + ende.size() || !name.starts_with(anfang) ||
        !name.ends_with(ende))
        return false;
    return name.substr(anfang.size(), 16).find_first_not_of(kHex) == std::string_view::npos;
}

// Replays the record and returns what is still open, oldest first: "+5 7 9 2f61" followed by "-5
// 7" leaves nothing. A last line without its newline is ignored, and a malformed one is skipped
// without ending the replay.
std::vector<Schreibrest> schreibreste_lesen(std::string_view text) {
    std::vector<Schreibrest> offen;
    for (auto ende = text.find('\n'); ende != std::string_view::npos; ende = text.find('\n')) {
        std::string_view zeile = text.substr(0, ende);
        text.remove_prefix(ende + 1);
        if (zeile.empty() || (zeile[0] != '+' && zeile[0] != '-')) continue;
        const bool auf = zeile[0] == '+';
        zeile.remove_prefix(1);
        Schreibrest r;
        if (!zahl_lesen(zeile, r.geraet) || !zeile.starts_with(' ')) continue;
        zeile.remove_prefix(1);
        if (!zahl_lesen(zeile, r.inode)) continue;
        const auto gleich = [&](const Schreibrest& o) {
            return o.geraet == r.geraet && o.inode == r.inode;
        };
        if (!auf) {
            if (!zeile.empty()) continue;
            std::erase_if(offen, gleich);
            continue;
        }
        if (!zeile.starts_with(' ')) continue;
        zeile.remove_prefix(1);
        if (!zahl_lesen(zeile, r.entstanden) || !zeile.starts_with(' ')) continue;
        auto pfad = aus_hex(zeile.substr(1));
        if (!pfad) continue;
        r.pfad = std::move(*pfad);
        std::erase_if(offen, gleich);
        offen.push_back(std::move(r));
    }
    return offen;
}

std::expected<std::size_t, IoFehler> schreibreste_aufraeumen(const fs::path& ordner) {
    std::error_code ec;
    if (!fs::is_directory(ordner, ec)) return 0;
    // Names are collected before any record is handled, because handling removes entries from the
    // folder being walked. A read error midway therefore returns before anything is deleted.
    std::vector<fs::path> aufzeichnungen;
    for (fs::directory_iterator it(ordner, ec), ende; !ec && it != ende; it.increment(ec)) {
        const std::string name = it->path().filename().native();
        if (name.ends_with(kEndung) || (name.starts_with('.') && name.ends_with(".neu")))
            aufzeichnungen.push_back(it->path());
    }
    if (ec) return fehler(ec.value());
    std::size_t entfernt = 0;
    for (const auto& r : aufzeichnungen) entfernt += aufzeichnung_abschliessen(r);
    return entfernt;
}

std::expected<void, IoFehler> schreibreste_aufzeichnen(const fs::path& ordner) {
    auto& a = aufzeichnung();
    std::lock_guard sperre(a.mutex);
    if (a.fd >= 0) return {};
    std::error_code ec;
    fs::create_directories(ordner, ec);
    if (ec) return fehler(ec.value());
    auto fd = eigene_aufzeichnung(ordner);
    if (!fd) return std::unexpected(fd.error());
    a.fd = *fd;
    return {};
}

std::optional<Schreibrest> schreibrest_oeffnen(int ordner_fd, int fd, std::string_view name) {
    auto& a = aufzeichnung();
    {
        std::lock_guard sperre(a.mutex);
        if (a.fd < 0) return std::nullopt;
    }
    char ziel[PATH_MAX];
    const std::string verweis = "/proc/self/fd/" + std::to_string(ordner_fd);
    // readlink adds no terminating null, so the length comes from n. A result that fills the
    // buffer may be cut short and is refused.
    const ssize_t n = ::readlink(verweis.c_str(), ziel, sizeof ziel);
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof ziel || ziel[0] != '/') return std::nullopt;
    // Identifies the open file itself through its descriptor, not whatever the name may refer to
    // by now.
    auto r = kennzeichen(fd, "", AT_EMPTY_PATH);
    if (!r) return std::nullopt;
    r->pfad = (fs::path(std::string(ziel, static_cast<std::size_t>(n))) / name).string();
    std::lock_guard sperre(a.mutex);
    anhaengen(a.fd, zeile_auf(*r));
    ++a.offen;
    return r;
}

void schreibrest_schliessen(const Schreibrest& rest) {
    auto& a = aufzeichnung();
    std::lock_guard sperre(a.mutex);
    if (a.fd < 0) return;
    // With two saves open, closing the first leaves 1 and appends a "-" line; closing the second
    // reaches 0 and empties the record. Should emptying fail, the "-" line is written instead.
    if (a.offen > 0) --a.offen;
    // Nothing open any more: the record starts over, so it never grows past the saves at once.
    if (a.offen == 0 && ::ftruncate(a.fd, 0) == 0) return;
    anhaengen(a.fd, zeile_zu(rest));
}

}  // namespace kelvo::platform
