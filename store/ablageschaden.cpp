/*
 * Keeps a process-wide list of damaged files, matched by device and inode, behind one mutex; an
 * atomic flag in front lets queries skip the lock while nothing is marked. A report enters the
 * file and then tells the watcher, and a watcher set later is given the paths already listed. Both
 * take what they need under the lock and call the watcher after releasing it, since the mutex is
 * not recursive and a watcher that asks back here would deadlock.
 */
#include "store/ablageschaden.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace kelvo::store {

namespace {

struct Beschaedigt {
    Dateikennung kennung;
    std::filesystem::path datei;
    // Held open for the process's life: while it is, no new file can get this inode, even
    // when the damaged one is deleted, so a mark never falls on a fresh file.
    int halter = -1;
};

struct Schadensbuch {
    std::mutex m;
    std::vector<Beschaedigt> dateien;
    std::shared_ptr<const Schadenswaechter> waechter;
};

Schadensbuch& buch() {
    static Schadensbuch b;
    return b;
}

std::atomic<bool> g_gemeldet{false};

}  // namespace

void ablageschaden_melden(const std::filesystem::path& datei, Dateikennung kennung) {
    std::shared_ptr<const Schadenswaechter> waechter;
    {
        auto& b = buch();
        std::lock_guard l(b.m);
        if (std::ranges::any_of(b.dateien, [&](const auto& e) { return e.kennung == kennung; }))
            return;
        // A failed open leaves halter at -1: the mark still counts, and there is nothing to close
        // later.
        b.dateien.push_back({kennung, datei, ::open(datei.c_str(), O_RDONLY | O_CLOEXEC)});
        g_gemeldet.store(true);
        waechter = b.waechter;
    }
    // The pointer copied under the lock keeps this function alive even if another thread replaces
    // the watcher meanwhile.
    if (waechter && *waechter) (*waechter)(datei);
}

bool ablageschaden_je_gemeldet() { return g_gemeldet.load(std::memory_order_relaxed); }

bool ablageschaden_bekannt(Dateikennung kennung) {
    if (!ablageschaden_je_gemeldet()) return false;
    auto& b = buch();
    std::lock_guard l(b.m);
    return std::ranges::any_of(b.dateien, [&](const auto& e) { return e.kennung == kennung; });
}

std::optional<Dateikennung> dateikennung(const std::filesystem::path& datei) {
    struct stat st {};
    if (datei.empty() || ::stat(datei.c_str(), &st) != 0) return std::nullopt;
    return Dateikennung{static_cast<std::uint64_t>(st.st_dev),
                        static_cast<std::uint64_t>(st.st_ino)};
}

bool ablageschaden_bekannt(const std::filesystem::path& datei) {
    if (!ablageschaden_je_gemeldet()) return false;
    const auto k = dateikennung(datei);
    return k && ablageschaden_bekannt(*k);
}

void ablageschaden_beobachten(Schadenswaechter waechter) {
    std::vector<std::filesystem::path> bekannt;
    auto neu = waechter ? std::make_shared<const Schadenswaechter>(std::move(waechter)) : nullptr;
    {
        auto& b = buch();
        std::lock_guard l(b.m);
        // Setting the watcher and copying the list under one lock means a file reported at the
        // same moment reaches the new watcher once, by the copy or by its own report.
        b.waechter = neu;
        for (const auto& e : b.dateien) bekannt.push_back(e.datei);
    }
    if (neu)
        for (const auto& datei : bekannt) (*neu)(datei);
}

void ablageschaden_vergessen() {
    auto& b = buch();
    std::lock_guard l(b.m);
    for (const auto& e : b.dateien)
        if (e.halter >= 0) ::close(e.halter);
    b.dateien.clear();
    g_gemeldet.store(false);
}

}  // namespace kelvo::store
