#include "platform/pfadwache.hpp"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/epoll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <map>
#include <mutex>
#include <unordered_map>
#include <utility>

namespace kelvo::platform {

namespace {

// A folder above the files: only its own move, deletion or attributes concern them; a folder
// on the way cannot be replaced without its own move or deletion (a non-empty folder is never
// renamed over, an exchange moves both).
constexpr std::uint32_t kOben = IN_MOVE_SELF | IN_DELETE_SELF | IN_ATTRIB | IN_ONLYDIR;
// The folder holding a file: any entry that comes or goes.
constexpr std::uint32_t kOrdner = kOben | IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;
// A write through a shared mapping makes no event: every open is one, so a writer that comes
// later is seen, and arming refuses a file open for writing (or mapped so) already.
constexpr std::uint32_t kDatei =
    IN_MODIFY | IN_ATTRIB | IN_OPEN | IN_CLOSE_WRITE | IN_MOVE_SELF | IN_DELETE_SELF;

// A rearm costs a watch per folder on the way; a group that keeps being touched is checked by
// path for this many calls before the next one.
constexpr int kPause = 64;

// File systems whose every change passes this kernel: a network, FUSE or overlay one can change
// beneath it without an event.
bool lokal(const char* pfad) {
    struct statfs fs {};
    if (::statfs(pfad, &fs) != 0) return false;
    switch (static_cast<unsigned long>(fs.f_type)) {
        case EXT4_SUPER_MAGIC:
        case XFS_SUPER_MAGIC:
        case BTRFS_SUPER_MAGIC:
        case F2FS_SUPER_MAGIC:
        case TMPFS_MAGIC:
        case RAMFS_MAGIC:
            return true;
        default:
            return false;
    }
}

// A read lease is granted only while nobody holds the file open for writing, a shared writable
// mapping included; 0 then, else the error (EAGAIN: a writer). It is let go at once; a writer
// opening meanwhile waits for that, and the notice goes to a signal ignored by default instead of
// SIGIO, which would end the process.
int schreibender(int fd) {
    if (::fcntl(fd, F_SETSIG, SIGURG) != 0 || ::fcntl(fd, F_SETLEASE, F_RDLCK) != 0) return errno;
    ::fcntl(fd, F_SETLEASE, F_UNLCK);
    return 0;
}

struct Lesend {
    int fd;
    explicit Lesend(int f) : fd(f) {}
    Lesend(Lesend&& o) noexcept : fd(std::exchange(o.fd, -1)) {}
    Lesend(const Lesend&) = delete;
    ~Lesend() {
        if (fd >= 0) ::close(fd);
    }
};

struct Rolle {
    std::size_t gruppe;
    bool eintraege;  // events about entries of the folder concern it too
};

enum class Art { Oben, Ordner, Datei };

struct Gruppe {
    std::vector<std::string> dateien;
    std::vector<int> wds;
    bool scharf = false;
    bool nie = false;  // the way cannot be watched: by path only
    int warten = 0;    // calls by path before the next rearm
    int seit_scharf = 0;

    void entschaerfen() {
        if (scharf) warten = seit_scharf < kPause ? kPause : 0;
        scharf = false;
    }
};

}  // namespace

struct Pfadwache::Innen {
    std::mutex m;
    bool offen = false, kaputt = false;
    int inotify = -1, epoll = -1, einhaengungen = -1;
    std::vector<Gruppe> gruppen;
    std::unordered_map<int, std::vector<Rolle>> rollen;

    ~Innen() {
        for (int fd : {inotify, epoll, einhaengungen})
            if (fd >= 0) ::close(fd);
    }

    // The mount table is watched before any folder: a mount while they are set is seen.
    bool oeffnen() {
        if (offen || kaputt) return offen;
        inotify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        epoll = ::epoll_create1(EPOLL_CLOEXEC);
        einhaengungen = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
        epoll_event e{};
        e.events = EPOLLIN;
        e.data.fd = inotify;
        bool gut = inotify >= 0 && epoll >= 0 && einhaengungen >= 0 &&
                   ::epoll_ctl(epoll, EPOLL_CTL_ADD, inotify, &e) == 0;
        e.events = EPOLLPRI;
        e.data.fd = einhaengungen;
        gut = gut && ::epoll_ctl(epoll, EPOLL_CTL_ADD, einhaengungen, &e) == 0;
        (gut ? offen : kaputt) = true;
        return offen;
    }

    void alle_entschaerfen() {
        for (auto& g : gruppen) g.entschaerfen();
    }

    void ereignisse_lesen() {
        alignas(inotify_event) char puffer[4096];
        for (;;) {
            const auto n = ::read(inotify, puffer, sizeof puffer);
            if (n <= 0) {
                // A queue that cannot be read vouches for nothing.
                if (n < 0 && errno != EAGAIN && errno != EINTR) alle_entschaerfen();
                if (n < 0 && errno == EINTR) continue;
                return;
            }
            for (auto* p = puffer; p < puffer + n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(p);
                p += sizeof(inotify_event) + e->len;
                if (e->mask & IN_Q_OVERFLOW) {
                    alle_entschaerfen();
                    continue;
                }
                const auto it = rollen.find(e->wd);
                if (it == rollen.end()) continue;
                for (const auto& r : it->second)
                    if (e->len == 0 || r.eintraege) gruppen[r.gruppe].entschaerfen();
            }
        }
    }

    // One call without waiting; only when both queues are empty is nothing pending.
    void abholen() {
        epoll_event bereit[2];
        const int n = ::epoll_wait(epoll, bereit, 2, 0);
        if (n < 0) alle_entschaerfen();
        for (int i = 0; i < n; ++i) {
            if (bereit[i].data.fd == inotify)
                ereignisse_lesen();
            else
                alle_entschaerfen();
        }
    }

    // The group's part of these watches; a watch nobody holds any more is removed.
    void rollen_abgeben(std::size_t nummer, const std::vector<int>& alte) {
        for (int wd : alte) {
            const auto it = rollen.find(wd);
            if (it == rollen.end()) continue;
            std::erase_if(it->second, [&](const Rolle& r) { return r.gruppe == nummer; });
            if (it->second.empty()) {
                ::inotify_rm_watch(inotify, wd);
                rollen.erase(it);
            }
        }
    }

    // Watches from "/" downwards, then the way checked as it stands: each folder a folder and
    // each file a file (never a link), all on local file systems. False with `nie` set when this
    // way can never be watched.
    bool scharf_machen(std::size_t nummer) {
        auto& g = gruppen[nummer];
        std::map<std::string, Art> weg;  // by path: a parent sorts before its children
        for (const auto& d : g.dateien) {
            const std::filesystem::path p(d);
            if (!p.is_absolute() || p.lexically_normal() != p || !p.has_filename()) {
                g.nie = true;
                return false;
            }
            weg[d] = Art::Datei;
            for (auto o = p.parent_path();; o = o.parent_path()) {
                auto& art = weg.try_emplace(o.string(), Art::Oben).first->second;
                if (o == p.parent_path() && art == Art::Oben) art = Art::Ordner;
                if (o == o.root_path()) break;
            }
        }
        // The files are opened between the old watches and the new ones, so that our own open
        // is no event of either.
        rollen_abgeben(nummer, std::exchange(g.wds, {}));
        std::vector<Lesend> lesend;
        for (const auto& d : g.dateien) {
            lesend.emplace_back(
                ::open(d.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
            if (lesend.back().fd < 0) return false;
        }
        if (!watches_setzen(nummer, weg)) return false;
        for (const auto& [pfad, art] : weg) {
            struct stat st {};
            if (::lstat(pfad.c_str(), &st) != 0) return false;
            const bool passt = art == Art::Datei ? S_ISREG(st.st_mode) : S_ISDIR(st.st_mode);
            if (!passt || !lokal(pfad.c_str())) {
                g.nie = true;
                return false;
            }
        }
        for (std::size_t i = 0; i < lesend.size(); ++i) {
            struct stat da {};
            struct stat hier {};
            if (::fstat(lesend[i].fd, &hier) != 0 || ::lstat(g.dateien[i].c_str(), &da) != 0 ||
                da.st_dev != hier.st_dev || da.st_ino != hier.st_ino)
                return false;
            // Without a lease (not the owner, say) a writer cannot be ruled out.
            if (const int fehler = schreibender(lesend[i].fd); fehler != 0) {
                g.nie = fehler != EAGAIN;
                return false;
            }
        }
        return true;
    }

    bool watches_setzen(std::size_t nummer, const std::map<std::string, Art>& weg) {
        auto& g = gruppen[nummer];
        for (const auto& [pfad, art] : weg) {
            const std::uint32_t maske = (art == Art::Datei    ? kDatei
                                         : art == Art::Ordner ? kOrdner
                                                              : kOben) |
                                        IN_DONT_FOLLOW | IN_MASK_ADD;
            const int wd = ::inotify_add_watch(inotify, pfad.c_str(), maske);
            if (wd < 0) {
                // Out of watches or memory, or a folder we may pass but not read: that stays so.
                g.nie = errno == ENOSPC || errno == ENOMEM || errno == EACCES || errno == EPERM;
                return false;
            }
            auto& r = rollen[wd];
            if (std::none_of(r.begin(), r.end(),
                             [&](const Rolle& x) { return x.gruppe == nummer; }))
                r.push_back({nummer, art != Art::Oben});
            else if (art != Art::Oben)
                for (auto& x : r)
                    if (x.gruppe == nummer) x.eintraege = true;
            g.wds.push_back(wd);
        }
        return true;
    }
};

Pfadwache::Pfadwache() : innen_(std::make_unique<Innen>()) {}
Pfadwache::~Pfadwache() = default;

std::size_t Pfadwache::gruppe(std::vector<std::string> dateien) {
    std::lock_guard sperre(innen_->m);
    auto& g = innen_->gruppen.emplace_back();
    g.dateien = std::move(dateien);
    return innen_->gruppen.size() - 1;
}

bool Pfadwache::unveraendert(std::size_t nummer, const std::function<bool()>& pruefen) {
    auto& in = *innen_;
    std::lock_guard sperre(in.m);
    if (nummer >= in.gruppen.size() || !in.oeffnen()) return pruefen();
    in.abholen();
    auto& g = in.gruppen[nummer];
    if (g.scharf) {
        if (g.seit_scharf < kPause) ++g.seit_scharf;
        return true;
    }
    if (!pruefen()) return false;
    if (g.nie || g.warten-- > 0) return true;
    // What happened while the watches were set is in the queue: the next call finds it.
    if (!in.scharf_machen(nummer)) {
        g.warten = kPause;
        return true;
    }
    g.seit_scharf = 0;
    g.scharf = pruefen();
    return g.scharf;
}

}  // namespace kelvo::platform
