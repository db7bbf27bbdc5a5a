#include "platform/testdata/dateiprotokoll.hpp"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <mutex>
#include <optional>

namespace kelvo::platform::test {

namespace {

struct Aufnahme {
    std::mutex mutex;
    // The folder as given and with its links resolved (fsync reports the latter).
    std::vector<std::string> ordner;
    std::vector<std::string> schritte;
};

Aufnahme& aufnahme() {
    static Aufnahme a;
    return a;
}

// The path relative to the recorded folder; none outside it.
std::optional<std::string> innen(const std::vector<std::string>& ordner, std::string pfad) {
    if (!pfad.empty() && pfad.front() != '/') {
        std::error_code ec;
        pfad = std::filesystem::absolute(pfad, ec).lexically_normal().string();
    }
    for (const auto& o : ordner) {
        if (pfad == o) return ".";
        if (pfad.starts_with(o + "/")) return pfad.substr(o.size() + 1);
    }
    return std::nullopt;
}

void notieren(const std::string& art, const std::string& a, const std::string* b = nullptr) {
    auto& r = aufnahme();
    std::lock_guard sperre(r.mutex);
    if (r.ordner.empty()) return;
    auto erster = innen(r.ordner, a);
    if (!erster) return;
    std::string eintrag = art + " " + *erster;
    if (b != nullptr) {
        auto zweiter = innen(r.ordner, *b);
        if (!zweiter) return;
        eintrag += " " + *zweiter;
    }
    r.schritte.push_back(std::move(eintrag));
}

template <class F>
F echt(const char* name) {
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

Dateiprotokoll::Dateiprotokoll(std::filesystem::path ordner) {
    auto& r = aufnahme();
    std::lock_guard sperre(r.mutex);
    std::error_code ec;
    r.ordner = {std::filesystem::absolute(ordner, ec).lexically_normal().string(),
                std::filesystem::weakly_canonical(ordner, ec).string()};
    r.schritte.clear();
}

Dateiprotokoll::~Dateiprotokoll() {
    auto& r = aufnahme();
    std::lock_guard sperre(r.mutex);
    r.ordner.clear();
}

std::vector<std::string> Dateiprotokoll::schritte() const {
    auto& r = aufnahme();
    std::lock_guard sperre(r.mutex);
    return r.schritte;
}

}  // namespace kelvo::platform::test

using kelvo::platform::test::notieren;

extern "C" int fsync(int fd) {
    static const auto weiter = kelvo::platform::test::echt<int (*)(int)>("fsync");
    const int r = weiter(fd);
    if (r == 0) {
        char pfad[PATH_MAX];
        const std::string link = "/proc/self/fd/" + std::to_string(fd);
        const ssize_t n = ::readlink(link.c_str(), pfad, sizeof pfad);
        if (n > 0) notieren("fsync", std::string(pfad, static_cast<std::size_t>(n)));
    }
    return r;
}

extern "C" int rename(const char* von, const char* nach) {
    static const auto weiter =
        kelvo::platform::test::echt<int (*)(const char*, const char*)>("rename");
    const int r = weiter(von, nach);
    if (r == 0) {
        const std::string n = nach;
        notieren("rename", von, &n);
    }
    return r;
}

extern "C" int unlink(const char* pfad) {
    static const auto weiter = kelvo::platform::test::echt<int (*)(const char*)>("unlink");
    const int r = weiter(pfad);
    if (r == 0) notieren("unlink", pfad);
    return r;
}
