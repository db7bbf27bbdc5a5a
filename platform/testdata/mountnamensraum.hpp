#pragma once

// Test helper: a step run in a child process of its own mount namespace,
// where the test mounts what even root cannot write (a read-only tmpfs or
// bind mount) without touching the machine. The child's answer comes back
// as text; none where no mount namespace can be had here.

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <string>

namespace kelvo::platform::test {

// `einrichten` mounts inside the new namespace (true when it could); `tun`
// then runs there and answers.
inline std::optional<std::string> im_mountnamensraum(const std::function<bool()>& einrichten,
                                                     const std::function<std::string()>& tun) {
    int rohr[2];
    if (::pipe(rohr) != 0) return std::nullopt;
    const pid_t kind = ::fork();
    if (kind < 0) return std::nullopt;
    if (kind == 0) {
        ::close(rohr[0]);
        // A leading byte tells a namespace that could not be had from any answer.
        std::string antwort = "-";
        if (::unshare(CLONE_NEWNS) == 0 &&
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 && einrichten())
            antwort = "+" + tun();
        (void)!::write(rohr[1], antwort.data(), antwort.size());
        ::_exit(0);
    }
    ::close(rohr[1]);
    std::string antwort;
    char puffer[1024];
    for (ssize_t n; (n = ::read(rohr[0], puffer, sizeof puffer)) > 0;) antwort.append(puffer, n);
    ::close(rohr[0]);
    int status = 0;
    ::waitpid(kind, &status, 0);
    if (antwort == "-") return std::nullopt;
    // A child that died on the way answers that, so the test fails instead of skipping.
    if (antwort.empty()) return "Kind endete ohne Antwort (Status " + std::to_string(status) + ")";
    return antwort.substr(1);
}

// A read-only bind mount of `ordner` over itself, for `einrichten`.
inline bool nur_lesend_einbinden(const std::string& ordner) {
    return ::mount(ordner.c_str(), ordner.c_str(), nullptr, MS_BIND, nullptr) == 0 &&
           ::mount(nullptr, ordner.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) ==
               0;
}

}  // namespace kelvo::platform::test
