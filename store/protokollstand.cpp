#include "store/protokollstand.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <mutex>
#include <system_error>

#include "platform/datenverzeichnis.hpp"
#include "store/dauergriff.hpp"
#include "store/store.hpp"

namespace kelvo::store {

namespace {

constexpr std::uint32_t kLogMagie = 0x377f0682;  // the last bit names the checksums' byte order
constexpr std::size_t kLogKopf = 32;

std::uint32_t gross(const unsigned char* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           std::uint32_t{p[3]};
}

// Whether a connection has the database's log open: SQLite's unix VFS holds a shared lock
// on byte 128 of the -shm file while a connection uses it. An exclusive lock of an open file
// description conflicts with it, this process's own included. The descriptor is the kept one:
// closing it would drop the locks SQLite's connections of this process hold on the file.
bool in_gebrauch(const std::filesystem::path& shm) {
    static std::mutex m;
    const std::lock_guard l(m);
    struct stat st {};
    if (::stat(shm.c_str(), &st) != 0) return errno != ENOENT;
    const int fd = dauergriff(shm, O_RDWR);
    if (fd < 0) return true;  // nothing can be known: nothing is decided
    struct flock f {};
    f.l_type = F_WRLCK;
    f.l_whence = SEEK_SET;
    f.l_start = 128;
    f.l_len = 1;
    if (::fcntl(fd, F_OFD_SETLK, &f) != 0) return true;
    f.l_type = F_UNLCK;
    (void)::fcntl(fd, F_OFD_SETLK, &f);
    return false;
}

// The mark as the file shows it, with its log or alone; none when it cannot be read.
std::optional<std::optional<Protokollstand>> stand_der_datei(const std::filesystem::path& datei,
                                                             bool mit_log,
                                                             const Protokollstandort& ort) {
    auto v = Verbindung::oeffnen(store_datei_uri(datei) + (mit_log ? "?mode=ro" : "?immutable=1"),
                                 Oeffnungsart{.nur_lesen = true, .nur_blick = true});
    if (!v) return std::nullopt;
    auto a = v->vorbereiten_einmalig(ort.lesen);
    if (!a) return std::nullopt;
    auto w = a->erste([](const Zeile& z) { return z.text(0); });
    if (!w) return std::nullopt;
    if (!*w) return std::optional<Protokollstand>{};
    return std::optional<Protokollstand>{protokollstand_lesen(**w)};
}

}  // namespace

std::optional<std::string> log_generation(const std::filesystem::path& log) {
    const int fd = ::open(log.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::array<unsigned char, kLogKopf> kopf{};
    const auto n = ::pread(fd, kopf.data(), kopf.size(), 0);
    ::close(fd);
    if (n != static_cast<ssize_t>(kopf.size()) || (gross(kopf.data()) & ~1u) != kLogMagie)
        return std::nullopt;
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    // Checkpoint sequence number, salt-1, salt-2: a new generation draws a new salt-2.
    for (std::size_t i = 12; i < 24; ++i) {
        hex += kHex[kopf[i] >> 4];
        hex += kHex[kopf[i] & 15];
    }
    return hex;
}

Protokollstand protokollstand_lesen(std::string_view wert) {
    const auto trenner = wert.find(':');
    Protokollstand stand{std::string(wert.substr(0, trenner)), {}};
    if (trenner == std::string_view::npos) return stand;
    for (auto rest = wert.substr(trenner + 1); !rest.empty();) {
        const auto komma = rest.find(',');
        if (const auto teil = rest.substr(0, komma); !teil.empty()) stand.vorher.emplace_back(teil);
        if (komma == std::string_view::npos) break;
        rest = rest.substr(komma + 1);
    }
    return stand;
}

std::string protokollstand_text(const Protokollstand& stand) {
    std::string text = stand.generation + ":";
    for (std::size_t i = 0; i < stand.vorher.size(); ++i) text += (i ? "," : "") + stand.vorher[i];
    return text;
}

Logbefund log_befund(const std::filesystem::path& datei, const Protokollstandort& ort) {
    const std::filesystem::path log = datei.string() + "-wal";
    std::error_code f;
    const auto groesse = std::filesystem::file_size(log, f);
    if (f || groesse == 0) return Logbefund::keiner;
    if (in_gebrauch(datei.string() + "-shm")) return Logbefund::in_gebrauch;
    const auto generation = log_generation(log);
    // A log without SQLite's header is not replayed.
    if (!generation) return Logbefund::ungeprueft;
    const auto mit = stand_der_datei(datei, true, ort);
    if (!mit || !*mit || (*mit)->generation != *generation) return Logbefund::ungeprueft;
    const auto ohne = stand_der_datei(datei, false, ort);
    if (!ohne) return Logbefund::ungeprueft;
    // The file alone holds the mark from before the log began, or the log's own once a
    // checkpoint copied it in. A file without any mark fits only a log marked first.
    const auto& vorher = (*mit)->vorher;
    if (!*ohne) return vorher.empty() ? Logbefund::gehoert : Logbefund::datei_aelter;
    const auto& eigen = (*ohne)->generation;
    return eigen == *generation || std::ranges::find(vorher, eigen) != vorher.end()
               ? Logbefund::gehoert
               : Logbefund::datei_aelter;
}

bool log_beiseitelegen(const std::filesystem::path& datei, const std::filesystem::path& ziel) {
    if (!platform::datenverzeichnis_anlegen(ziel.parent_path())) return false;
    std::error_code f;
    std::filesystem::rename(datei.string() + "-wal", ziel.string() + "-wal", f);
    if (f) return false;
    // The index describes the log; without it SQLite builds a new one.
    std::filesystem::rename(datei.string() + "-shm", ziel.string() + "-shm", f);
    return true;
}

}  // namespace kelvo::store
