#pragma once

// Test helper: raw connections to a loopback listener, the way a browser or
// a stray local program would talk to it.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace kelvo::auth::test {

class RoheVerbindung {
  public:
    explicit RoheVerbindung(std::uint16_t port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(port);
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            ::close(fd_);
            // Marks the object as unconnected, so the destructor does not close the same number
            // twice.
            fd_ = -1;
        }
    }
    ~RoheVerbindung() {
        if (fd_ >= 0) ::close(fd_);
    }
    // A copy would close the same descriptor a second time.
    RoheVerbindung(const RoheVerbindung&) = delete;
    RoheVerbindung& operator=(const RoheVerbindung&) = delete;

    void senden(std::string_view daten) {
        while (fd_ >= 0 && !daten.empty()) {
            // send may take only part of the data, hence the loop; MSG_NOSIGNAL turns a closed
            // peer into an error instead of a fatal SIGPIPE.
            const auto n = ::send(fd_, daten.data(), daten.size(), MSG_NOSIGNAL);
            if (n <= 0) return;
            daten.remove_prefix(static_cast<std::size_t>(n));
        }
    }

    // Everything the peer sends until it closes (or `frist` passes).
    std::string alles_lesen(std::chrono::milliseconds frist = std::chrono::seconds(15)) {
        std::string aus;
        // One deadline for the whole read, so a peer that trickles bytes cannot extend it.
        const auto ende = std::chrono::steady_clock::now() + frist;
        while (fd_ >= 0) {
            const auto rest = std::chrono::duration_cast<std::chrono::milliseconds>(
                ende - std::chrono::steady_clock::now());
            if (rest.count() <= 0) break;
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(rest.count())) <= 0) break;
            char puffer[4096];
            const auto n = ::recv(fd_, puffer, sizeof puffer, 0);
            if (n <= 0) break;
            aus.append(puffer, static_cast<std::size_t>(n));
        }
        return aus;
    }

  private:
    int fd_ = -1;
};

// Sends one request and returns the whole answer.
inline std::string anfrage(std::uint16_t port, std::string_view daten) {
    RoheVerbindung v(port);
    v.senden(daten);
    // A peer that keeps the connection open costs the full 15 seconds before the text so far is
    // returned.
    return v.alles_lesen();
}

inline std::string get(std::string_view ziel) {
    return "GET " + std::string(ziel) + " HTTP/1.1\r\nHost: localhost\r\n\r\n";
}

}  // namespace kelvo::auth::test
