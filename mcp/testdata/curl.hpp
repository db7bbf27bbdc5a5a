#pragma once

// Test helper: one request with the curl program, as an outside client
// sends it; the answer's status, headers (names lower-cased) and body.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

namespace kelvo::mcp::test {

struct CurlAntwort {
    int status = 0;
    std::vector<std::pair<std::string, std::string>> kopf;
    std::string koerper;

    [[nodiscard]] std::string feld(std::string_view name) const {
        for (const auto& [n, w] : kopf) {
            if (n == name) return w;
        }
        return {};
    }
    [[nodiscard]] bool hat(std::string_view name) const {
        return std::any_of(kopf.begin(), kopf.end(),
                           [&](const auto& e) { return e.first == name; });
    }
};

// `argumente` follow "curl -s -i --http1.1"; the body (-d) may be given as
// "@<file>".
inline CurlAntwort curl(std::vector<std::string> argumente) {
    std::vector<std::string> alle = {"curl", "-s", "-i", "--http1.1", "--max-time", "30"};
    alle.insert(alle.end(), argumente.begin(), argumente.end());
    // Built before the fork: tests call this from several threads, and the
    // child may only make system calls until it runs curl.
    std::vector<char*> argv;
    for (auto& a : alle) argv.push_back(a.data());
    argv.push_back(nullptr);
    int rohr[2];
    if (::pipe2(rohr, O_CLOEXEC) != 0) return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(rohr[1], 1);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(rohr[1]);
    std::string aus;
    char puffer[65536];
    ssize_t n;
    while ((n = ::read(rohr[0], puffer, sizeof puffer)) > 0) aus.append(puffer, std::size_t(n));
    ::close(rohr[0]);
    ::waitpid(pid, nullptr, 0);

    CurlAntwort a;
    auto ende = aus.find("\r\n\r\n");
    if (ende == std::string::npos) return a;
    std::string kopf = aus.substr(0, ende);
    a.koerper = aus.substr(ende + 4);
    std::size_t pos = kopf.find("\r\n");
    std::string zeile = kopf.substr(0, pos);
    if (zeile.size() >= 12) a.status = std::stoi(zeile.substr(9, 3));
    while (pos != std::string::npos) {
        auto naechste = kopf.find("\r\n", pos + 2);
        std::string f =
            kopf.substr(pos + 2, naechste == std::string::npos ? naechste : naechste - pos - 2);
        pos = naechste;
        auto doppel = f.find(':');
        if (doppel == std::string::npos) continue;
        std::string name = f.substr(0, doppel);
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return std::tolower(c); });
        std::string wert = f.substr(doppel + 1);
        while (!wert.empty() && wert.front() == ' ') wert.erase(0, 1);
        a.kopf.emplace_back(std::move(name), std::move(wert));
    }
    return a;
}

}  // namespace kelvo::mcp::test
