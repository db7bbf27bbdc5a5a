/*
 * Provides the sockets on which a browser sign-in comes back to the program. `Lauscher` binds a
 * loopback port and hands out each accepted socket as a `Verbindung`, which buffers what it reads
 * and returns it line by line. Both own their descriptor, with -1 meaning none. Waiting is done
 * with `poll` under the limits set on the connection, so `grenzen_setzen` belongs before the first
 * read.
 */
#include "auth/loopback.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

namespace kelvo::auth {
namespace {

// The shorter of one wait and the time left, never negative, because `poll` takes a negative value
// as endless. Rounding up matters: with 0.4 ms left, 0 would end the wait before the deadline,
// while 1 reaches it.
int warte_ms(std::chrono::milliseconds je, Uhr::time_point frist) {
    const auto jetzt = Uhr::now();
    if (jetzt >= frist) return 0;
    const auto rest = std::chrono::ceil<std::chrono::milliseconds>(frist - jetzt);
    return static_cast<int>(std::max<std::int64_t>(0, std::min(je, rest).count()));
}

}  // namespace

// The source is left with -1, so its destructor does not close the descriptor that now belongs
// here.
Verbindung::Verbindung(Verbindung&& o) noexcept
    : fd_(std::exchange(o.fd_, -1)),
      puffer_(std::move(o.puffer_)),
      gelesen_(o.gelesen_),
      je_lesen_(o.je_lesen_),
      frist_(o.frist_),
      hoechst_bytes_(o.hoechst_bytes_) {}

Verbindung& Verbindung::operator=(Verbindung&& o) noexcept {
    if (this != &o) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(o.fd_, -1);
        puffer_ = std::move(o.puffer_);
        gelesen_ = o.gelesen_;
        je_lesen_ = o.je_lesen_;
        frist_ = o.frist_;
        hoechst_bytes_ = o.hoechst_bytes_;
    }
    return *this;
}

Verbindung::~Verbindung() {
    if (fd_ >= 0) ::close(fd_);
}

// `gelesen_` is not reset, so bytes read earlier count towards a new limit.
void Verbindung::grenzen_setzen(std::chrono::milliseconds je_lesen, Uhr::time_point frist,
                                std::size_t hoechst_bytes) {
    je_lesen_ = je_lesen;
    frist_ = frist;
    hoechst_bytes_ = hoechst_bytes;
}

// False covers the limit, a timeout, an error and a closed peer alike; `zeile_lesen` gives up on
// each.
bool Verbindung::nachladen() {
    if (gelesen_ >= hoechst_bytes_) return false;
    pollfd p{fd_, POLLIN, 0};
    int r = 0;
    do {
        r = ::poll(&p, 1, warte_ms(je_lesen_, frist_));
    } while (r < 0 && errno == EINTR);
    if (r <= 0) return false;
    char block[8192];
    // Asks for no more than the allowance left: with a limit of 10,000, a full first block of
    // 8,192 leaves 1,808.
    const std::size_t moeglich = std::min(sizeof block, hoechst_bytes_ - gelesen_);
    ssize_t n = 0;
    do {
        n = ::recv(fd_, block, moeglich, 0);
    } while (n < 0 && errno == EINTR);
    if (n <= 0) return false;
    puffer_.append(block, static_cast<std::size_t>(n));
    gelesen_ += static_cast<std::size_t>(n);
    return true;
}

std::optional<std::string> Verbindung::zeile_lesen(std::size_t hoechst) {
    for (;;) {
        const auto lf = puffer_.find('\n');
        if (lf != std::string::npos) {
            if (lf + 1 > hoechst) return std::nullopt;
            std::string zeile = puffer_.substr(0, lf + 1);
            // Bytes after the line feed stay buffered for the next call.
            puffer_.erase(0, lf + 1);
            return zeile;
        }
        // Without a line feed so far, even one in the next byte would make the line `hoechst` + 1
        // long.
        if (puffer_.size() >= hoechst) return std::nullopt;
        if (!nachladen()) return std::nullopt;
    }
}

void Verbindung::alles_schreiben(std::string_view daten, std::chrono::milliseconds zeitlimit) {
    // One deadline for all rounds, so a peer that reads slowly cannot extend the wait with each
    // partial send.
    const auto frist = Uhr::now() + zeitlimit;
    while (!daten.empty()) {
        pollfd p{fd_, POLLOUT, 0};
        const int r = ::poll(&p, 1, warte_ms(zeitlimit, frist));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return;
        // `MSG_NOSIGNAL` turns a closed peer into an error instead of a SIGPIPE that could end the
        // process. `MSG_DONTWAIT` keeps a large rest from blocking past the deadline.
        const ssize_t n = ::send(fd_, daten.data(), daten.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) return;
        daten.remove_prefix(static_cast<std::size_t>(n));
    }
}

std::expected<Lauscher, int> Lauscher::binden() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return std::unexpected(errno);
    // Takes ownership at once, so the error return below closes the socket; `errno` is copied
    // before that happens.
    Lauscher l(fd);
    sockaddr_in adresse{};
    adresse.sin_family = AF_INET;
    adresse.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    adresse.sin_port = 0;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&adresse), sizeof adresse) != 0 ||
        ::listen(fd, 16) != 0)
        return std::unexpected(errno);
    return l;
}

Lauscher::Lauscher(Lauscher&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}

Lauscher& Lauscher::operator=(Lauscher&& o) noexcept {
    if (this != &o) {
        schliessen();
        fd_ = std::exchange(o.fd_, -1);
    }
    return *this;
}

Lauscher::~Lauscher() { schliessen(); }

void Lauscher::schliessen() {
    if (fd_ >= 0) ::close(std::exchange(fd_, -1));
}

std::uint16_t Lauscher::port() const {
    sockaddr_in adresse{};
    socklen_t laenge = sizeof adresse;
    if (fd_ < 0 || ::getsockname(fd_, reinterpret_cast<sockaddr*>(&adresse), &laenge) != 0)
        return 0;
    return ntohs(adresse.sin_port);
}

std::expected<void, int> Lauscher::nicht_blockierend() {
    const int flags = fd_ < 0 ? -1 : ::fcntl(fd_, F_GETFL);
    if (flags < 0 || ::fcntl(fd_, F_SETFL, flags | O_NONBLOCK) != 0)
        return std::unexpected(fd_ < 0 ? EBADF : errno);
    return {};
}

// Returns at once only after `nicht_blockierend`; otherwise `accept4` waits for a peer.
std::expected<std::optional<Verbindung>, int> Lauscher::annehmen() {
    for (;;) {
        const int fd = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) return std::optional<Verbindung>(Verbindung(fd));
        if (errno == EINTR) continue;
        // A peer that gave up before we took it is no failure of the listener.
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == ECONNABORTED)
            return std::optional<Verbindung>();
        return std::unexpected(errno);
    }
}

}  // namespace kelvo::auth
