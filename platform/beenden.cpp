/*
 * Turns SIGTERM and SIGINT into work on an ordinary thread. The handler writes the signal's number
 * into a pipe; wachen reads it, notes the time, calls the owner's function and then waits for the
 * destructor or the end of the grace period. The write end lives in one process-wide atomic, so it
 * serves one watch at a time.
 */
#include "platform/beenden.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace kelvo::platform {

namespace {

std::atomic<int> signal_rohr{-1};
std::atomic<std::int64_t> angefordert_ns{0};

// Only async-signal-safe calls here: the byte names the signal.
void behandeln(int nummer) {
    const int fd = signal_rohr.load();
    if (fd < 0) return;
    // The interrupted code may still need its errno, which write can change.
    const int alt = errno;
    const auto byte = static_cast<unsigned char>(nummer);
    (void)!::write(fd, &byte, 1);
    errno = alt;
}

void einrichten(void (*handler)(int)) {
    struct sigaction sa {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGINT, &sa, nullptr);
}

}  // namespace

Signalwache::Signalwache(std::function<void()> bei_signal, std::chrono::milliseconds frist)
    : bei_signal_(std::move(bei_signal)), frist_(frist) {
    int rohr[2];
    if (::pipe2(rohr, O_CLOEXEC) != 0) {
        std::fprintf(stderr, "Signalwache: keine Leitung, Signale beenden sofort\n");
        return;
    }
    lesen_ = rohr[0];
    schreiben_ = rohr[1];
    // Stored before the handlers are installed, since a signal that finds -1 is dropped.
    signal_rohr.store(schreiben_);
    einrichten(&behandeln);
    faden_ = std::thread([this] { wachen(); });
}

Signalwache::~Signalwache() {
    // Without a pipe the constructor installed no handler and started no thread.
    if (lesen_ < 0) return;
    einrichten(SIG_DFL);
    signal_rohr.store(-1);
    {
        std::lock_guard l(m_);
        fertig_ = true;
    }
    fertig_cv_.notify_all();
    // Byte 0 is no signal: it only ends the watch.
    const unsigned char ende = 0;
    (void)!::write(schreiben_, &ende, 1);
    faden_.join();
    ::close(lesen_);
    ::close(schreiben_);
}

void Signalwache::wachen() {
    unsigned char byte = 0;
    for (;;) {
        const ssize_t n = ::read(lesen_, &byte, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n != 1 || byte == 0) return;
        break;
    }
    // Noted first, so that the owner's function already sees the end as asked for.
    angefordert_ns.store(std::chrono::steady_clock::now().time_since_epoch().count());
    if (bei_signal_) bei_signal_();
    std::unique_lock l(m_);
    if (fertig_cv_.wait_for(l, frist_, [this] { return fertig_; })) return;
    std::fprintf(stderr, "Das Beenden dauert zu lange; Kelvo endet jetzt.\n");
    // SIGTERM, 15, gives the status 143. No destructors or exit handlers run, as those could wait
    // for the stuck work.
    std::_Exit(128 + byte);
}

bool beenden_angefordert() { return angefordert_ns.load() != 0; }

std::optional<std::chrono::steady_clock::time_point> beenden_seit() {
    const std::int64_t ns = angefordert_ns.load();
    if (ns == 0) return std::nullopt;
    return std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(ns));
}

}  // namespace kelvo::platform
