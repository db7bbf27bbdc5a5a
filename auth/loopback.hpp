#pragma once

// The loopback side of a browser sign-in: a TCP listener on 127.0.0.1 with a
// port the system chooses, polled accept, and one connection at a time read
// line by line under a deadline and a byte limit. Small on purpose: the
// receivers must answer byte-exact and decide every limit themselves.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace kelvo::auth {

using Uhr = std::chrono::steady_clock;

// One accepted connection; closed when dropped.
class Verbindung {
  public:
    explicit Verbindung(int fd) : fd_(fd) {}
    Verbindung(Verbindung&& o) noexcept;
    Verbindung& operator=(Verbindung&& o) noexcept;
    Verbindung(const Verbindung&) = delete;
    Verbindung& operator=(const Verbindung&) = delete;
    ~Verbindung();

    // Limits for every following read: each wait for bytes lasts at most
    // `je_lesen` and ends at `frist`; no more than `hoechst_bytes` are read
    // from the connection in all.
    void grenzen_setzen(std::chrono::milliseconds je_lesen, Uhr::time_point frist,
                        std::size_t hoechst_bytes);

    // One line up to and including its line feed, at most `hoechst` bytes
    // with the line feed. None when the peer closes first, a wait runs out,
    // the line is longer or a limit is reached.
    [[nodiscard]] std::optional<std::string> zeile_lesen(std::size_t hoechst);

    // Writes everything, waiting at most `zeitlimit` in all; failures ignored.
    void alles_schreiben(std::string_view daten,
                         std::chrono::milliseconds zeitlimit = std::chrono::seconds(2));

  private:
    bool nachladen();

    int fd_ = -1;
    std::string puffer_;
    std::size_t gelesen_ = 0;
    std::chrono::milliseconds je_lesen_{5000};
    Uhr::time_point frist_ = Uhr::time_point::max();
    std::size_t hoechst_bytes_ = SIZE_MAX;
};

// A TCP listener bound to 127.0.0.1; closed when dropped.
class Lauscher {
  public:
    // Binds to 127.0.0.1:0; the error is the system's error number.
    [[nodiscard]] static std::expected<Lauscher, int> binden();

    Lauscher(Lauscher&& o) noexcept;
    Lauscher& operator=(Lauscher&& o) noexcept;
    Lauscher(const Lauscher&) = delete;
    Lauscher& operator=(const Lauscher&) = delete;
    ~Lauscher();

    // The bound port; 0 when the socket's address cannot be read.
    [[nodiscard]] std::uint16_t port() const;

    [[nodiscard]] std::expected<void, int> nicht_blockierend();

    // One accept without waiting: a connection, none when nobody is waiting,
    // or the system's error number.
    [[nodiscard]] std::expected<std::optional<Verbindung>, int> annehmen();

    void schliessen();

  private:
    explicit Lauscher(int fd) : fd_(fd) {}
    int fd_ = -1;
};

}  // namespace kelvo::auth
