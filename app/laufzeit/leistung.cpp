/*
 * Appends timed event lines to a log file and keeps two process-wide numbers, the entries
 * requested and the longest stall. The functions share one state object, in which the descriptor
 * and the path have a mutex each and the numbers are atomics. Lines reach the disk only after
 * perf_log_open has succeeded; without an open file perf_log_entry counts and returns.
 */
#include "app/laufzeit/leistung.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <system_error>

#include <fmt/format.h>

namespace kelvo::app {

namespace {

// datei_sperre guards `fd` and pfad_sperre guards `pfad`, so asking for the path does not wait for
// a write in progress. An `fd` of -1 means no open file.
struct LogZustand {
    std::mutex datei_sperre;
    int fd = -1;
    std::mutex pfad_sperre;
    std::optional<std::filesystem::path> pfad;
    std::atomic<std::uint64_t> eintraege{0};
    std::atomic<std::uint64_t> laengste_blockade{0};
};

// Created on first use and never destroyed, so that threads still running
// at process exit can write safely.
LogZustand& zustand() {
    static auto* z = new LogZustand;
    return *z;
}

std::int64_t uhr_ms() {
    const auto d = std::chrono::system_clock::now().time_since_epoch();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
    return ms < 0 ? 0 : ms;
}

}  // namespace

std::string perf_log_zeile(std::int64_t unix_ms, std::string_view art, std::uint64_t ms,
                           std::string_view detail) {
    const std::uint64_t t = unix_ms < 0 ? 0 : static_cast<std::uint64_t>(unix_ms);
    const std::uint64_t sekunden = t / 1000;
    // 25'509'042 ms are 25'509 s and 42 ms: hour 7, minute 425 % 60 = 5, second 9, hence
    // 07:05:09.042. The modulo 24 drops the date.
    return fmt::format("{:02}:{:02}:{:02}.{:03}\t{}\t{}\t{}\n", (sekunden / 3600) % 24,
                       (sekunden / 60) % 60, sekunden % 60, t % 1000, art, ms, detail);
}

void perf_log_open(const std::filesystem::path& datenordner) {
    auto& z = zustand();
    const auto pfad = datenordner / "leistung.log";

    std::error_code ec;
    // With `ec` this does not throw; a missing file sets it and skips the rotation.
    const auto groesse = std::filesystem::file_size(pfad, ec);
    if (!ec && groesse >= kLogRotationBytes) {
        auto alt = pfad;
        alt += ".alt";
        std::filesystem::rename(pfad, alt, ec);  // a failure keeps appending to the big file
    }

    const int fd = ::open(pfad.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    {
        std::lock_guard lock(z.datei_sperre);
        // Closing under the lock keeps a writer from using a descriptor that is already closed. A
        // failed open stores -1.
        if (z.fd >= 0) ::close(z.fd);
        z.fd = fd;
    }
    {
        std::lock_guard lock(z.pfad_sperre);
        z.pfad = pfad;
    }
    // Both locks must be released by now, because perf_log_entry takes datei_sperre itself and
    // std::mutex is not recursive.
    perf_log_entry("start", 0, kProduktFassung);
}

void perf_log_entry(std::string_view art, std::uint64_t ms, std::string_view detail) {
    auto& z = zustand();
    const std::string zeile = perf_log_zeile(uhr_ms(), art, ms, detail);
    z.eintraege.fetch_add(1, std::memory_order_relaxed);

    std::lock_guard lock(z.datei_sperre);
    if (z.fd < 0) return;
    // One write per line under the lock keeps lines whole; a short or failed
    // write only loses (part of) this line.
    [[maybe_unused]] const auto geschrieben = ::write(z.fd, zeile.data(), zeile.size());
}

std::optional<std::filesystem::path> perf_log_pfad() {
    auto& z = zustand();
    std::lock_guard lock(z.pfad_sperre);
    return z.pfad;
}

std::uint64_t perf_log_eintraege() { return zustand().eintraege.load(std::memory_order_relaxed); }

std::uint64_t perf_log_laengste_blockade() {
    return zustand().laengste_blockade.load(std::memory_order_relaxed);
}

void perf_log_blockade_melden(std::uint64_t ms) {
    auto& maximum = zustand().laengste_blockade;
    auto bisher = maximum.load(std::memory_order_relaxed);
    // A failed exchange loads the current maximum into `bisher`, so the loop ends once another
    // thread has stored a value at least as large.
    while (ms > bisher && !maximum.compare_exchange_weak(bisher, ms, std::memory_order_relaxed)) {
    }
}

namespace detail {
void perf_log_schliessen() {
    auto& z = zustand();
    {
        std::lock_guard lock(z.datei_sperre);
        if (z.fd >= 0) ::close(z.fd);
        z.fd = -1;
    }
    std::lock_guard lock(z.pfad_sperre);
    z.pfad.reset();
}
}  // namespace detail

}  // namespace kelvo::app
